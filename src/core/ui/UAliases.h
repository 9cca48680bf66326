#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QListWidget>

#include <cstdint>
#include <vector>

// The message that names one alias that could not be resolved, and the dialog that lists several.
constexpr int16_t kAliasMessagesListID = 202;
constexpr int16_t kUnresolvableAliasMessage = 42;
constexpr int16_t kUnresolvableAliasesDialogID = 1047;
constexpr int32_t kAliasPathWidth = 400;  // pixels of the system font a path may take in the message

struct UAliases {
    // Posts the message with the item's path, cut in the middle to fit, as parameter 1. From any thread.
    static void ReportUnresolvableAlias(const TFSSpec& item);
    // Nothing for none; one as above; several in a dialog that lists them and waits for OK (a test
    // answers it through the modal answerer). Main thread for several.
    static void ReportUnresolvableAliases(const std::vector<TFSSpec>& items);
};

// The list of the dialog: one row per item, its path, a blank and its name, cut in the middle to the
// row's width, with the whole text as the row's tip.
class CFSpecList : public QListWidget {
public:
    explicit CFSpecList(QWidget* parent = nullptr);
    void SetItems(const std::vector<TFSSpec>& items);
    const std::vector<TFSSpec>& Items() const { return fItems; }
    // The text row `row` shows in `width` pixels of the list's font.
    TCFString RowText(int row, int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refill();

    std::vector<TFSSpec> fItems;
};
