/*
 * Tells the user about aliases that could not be resolved, with a message for a single one and a
 * modal list for several. ReportUnresolvableAliases picks the form by the number of items. The
 * list keeps its own copy of the items and rebuilds its rows from them at each resize, because the
 * text of a row is cut to the width at hand.
 */
#include "core/ui/UAliases.h"

#include "core/types/TCFString.h"
#include "core/ui/CFDraw.h"
#include "core/ui/UMessenger.h"
#include "platform/windowing/Answering.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr int16_t kListIntroduction = 43;  // the text above the list of several
constexpr int kRowMargin = 8;

// The uncut text of a row, also used as its tip: the path "/home/x/doc" and the name "doc" give
// "/home/x/doc doc".
TCFString PathAndName(const TFSSpec& item)
{
    return TCFString(item.GetPOSIXPath(), kCFStringEncodingUTF8) + TCFString(" ") + item.GetName();
}

}  // namespace

void UAliases::ReportUnresolvableAlias(const TFSSpec& item)
{
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive);
    // Cutting in the middle keeps both the start of the path and the name at its end in sight.
    const TCFString path = CFDraw::TruncateString(TCFString(item.GetPOSIXPath(), kCFStringEncodingUTF8),
                                                  context, kTruncMiddle, kAliasPathWidth);
    // The path goes with this message only: another thread's parameter texts are not touched, and a
    // path that holds "^2" stays as it is.
    UMessenger::PostMessage(kAliasMessagesListID, kUnresolvableAliasMessage,
                            AlertParams{TCFString(), path, TCFString(), TCFString()});
}

void UAliases::ReportUnresolvableAliases(const std::vector<TFSSpec>& items)
{
    if (items.empty())
        return;
    if (items.size() == 1) {
        ReportUnresolvableAlias(items.front());
        return;
    }
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("unresolvable-aliases");
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    auto* const layout = new QVBoxLayout(&dialog);
    auto* const introduction =
        new QLabel(TCFString::Res(kAliasMessagesListID, kListIntroduction).Ref(), &dialog);
    introduction->setWordWrap(true);
    layout->addWidget(introduction);
    auto* const list = new CFSpecList(&dialog);
    list->SetItems(items);
    layout->addWidget(list, 1);
    auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    dialog.resize(560, 300);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Shown before it is offered, so the answerer is handed a dialog that is already visible;
    // exec() then waits for its end.
    dialog.show();
    ModalRequest request;
    request.kind = ModalKind::kDialog;
    request.title = dialog.windowTitle();
    request.message = introduction->text();
    request.parent = dialog.parentWidget();
    OfferToAnswerer(&dialog, request);
    dialog.exec();
}

// ---- The list --------------------------------------------------------------------------------------------

CFSpecList::CFSpecList(QWidget* parent) : QListWidget(parent)
{
    setObjectName("aliases");
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);  // the rows are cut in the middle by RowText
}

void CFSpecList::SetItems(const std::vector<TFSSpec>& items)
{
    fItems = items;
    Refill();
}

TCFString CFSpecList::RowText(int row, int width) const
{
    // A row outside the list gives an empty text, so the index below is within fItems.
    if (row < 0 || size_t(row) >= fItems.size())
        return TCFString();
    const QString text = PathAndName(fItems[size_t(row)]).Ref();
    // The margin comes off the width first: 300 pixels leave 292 for the text. A width below 8 is
    // held at 0 instead of going negative.
    return TCFString(QFontMetrics(font()).elidedText(text, Qt::ElideMiddle, std::max(width - kRowMargin, 0)));
}

void CFSpecList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // Rows cut for the old width would be too long or needlessly short, so they are made anew.
    Refill();
}

void CFSpecList::Refill()
{
    const int width = viewport()->width();
    // clear() deletes the old items, and a selection goes with them.
    clear();
    for (size_t row = 0; row < fItems.size(); ++row) {
        // Giving the list as parent appends the item and makes the list its owner, so no addItem
        // call follows.
        auto* const item = new QListWidgetItem(RowText(int(row), width).Ref(), this);
        item->setToolTip(PathAndName(fItems[row]).Ref());
    }
}
