#pragma once

#include "core/types/TFSSpec.h"

#include <QFrame>

#include <functional>

class QLineEdit;

// Shows one item of a compare and takes a file or folder dropped on it or its path typed into it (taken
// on Return or when the field loses the keyboard; a path that names nothing is refused there, in red,
// and leaves no item). It stands in for the toolkit's file-system drop target until that exists; the
// compare window only uses what is declared here.
class CCompareDropTarget : public QFrame {
public:
    explicit CCompareDropTarget(QWidget* parent);

    const TFSSpec& GetItem() const { return fItem; }
    // True when the item differs from the one shown before. The change is heard in both cases of a
    // change, by a drop or by the program. A name, when given, is shown in place of the item's path (a
    // disc is known by its name, not by the folder it is mounted at); the path stays in the tip.
    bool SetItem(const TFSSpec& item, const QString& shownName = QString());
    void Clear() { SetItem(TFSSpec()); }
    void SetChangeHandler(std::function<void()> handler) { fChanged = std::move(handler); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowItem();
    void TakeTypedPath();

    TFSSpec fItem;
    QString fShownName;
    QLineEdit* fText = nullptr;
    std::function<void()> fChanged;
};
