#pragma once

#include "builders/CISOBuilder.h"
#include "mainwindow/CV5ContentPane.h"

#include <QPointer>

#include <cstdint>

class CISOBuilderPane;
class IDataDiscDocument;
class QLabel;
class QWidget;

// The content pane of a data disc: a title naming the disc's kind, a summary of how many items the disc
// holds and how large it is, and under them the contents list with its column header.
class CV5DataPane : public CV5ContentPane {
public:
    static constexpr int16_t kTitleStrings = 8119;
    static constexpr int16_t kFallbackStrings = 8100;
    static constexpr int16_t kSummaryStrings = 8117;
    static constexpr int16_t kOneItemSummary = 44;
    static constexpr int16_t kItemsSummary = 43;
    static constexpr int16_t kHybridSubtype = 1;

    CV5DataPane();
    ~CV5DataPane() override;

    void IV5DataPane(CV5Document* document, IDataDiscDocument* disc, CView* enclosure,
                     CBureaucrat* supervisor, int16_t width, int16_t height, int16_t left, int16_t top,
                     SizingOption hSizing, SizingOption vSizing);

    // The title for the subtype (if 0 or more) and the summary of `info` (when given and valid).
    virtual void UpdateTitleBar(const tISOTreeInfo* info, int32_t subtype);
    virtual TCFString GetDiscSubtypeOptionName(int32_t subtype);
    // The summary text for a tree.
    static TCFString SummaryText(const tISOTreeInfo& info);

    void Show() override;
    CISOBuilder* GetBuilder() const;
    CISOBuilderPane* GetISOBuilderPane() const { return fContents; }
    QLabel* GetTitleCaption() const { return fTitle.data(); }
    QLabel* GetSummaryCaption() const { return fSummary.data(); }
    // A click on a column title of the header sorts by that column; again, the other way.
    virtual void SortByColumn(uint32_t column, bool ascending);

protected:
    QWidget* MakeWidget(QWidget* parent) override;

private:
    IDataDiscDocument* fDisc = nullptr;
    QPointer<QLabel> fTitle;
    QPointer<QLabel> fSummary;
    CISOBuilderPane* fContents = nullptr;
    uint8_t fNaming = 0;
};
