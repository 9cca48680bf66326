/*
 * Shows a page of credits in a modal dialog and rolls it upward one scroll step per timer tick.
 * ShowSecretAboutBox loads the HTML and shows the dialog first, since the margins set afterwards
 * are taken from the height of the shown viewport. While dialog.exec() runs its event loop, a
 * QTimer hands the scroller the current tick count and the state of the Alt key. An event filter
 * on both the dialog and the text's viewport ends the box on a click or key.
 */
#include "core/ui/UCarbon.h"

#include "core/Failure.h"
#include "core/threads/EventRecord.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/windowing/Answering.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTimer>

namespace {

constexpr uint32_t kStillTicks = 120;
constexpr int kStepMilliseconds = 50;

// Any click or key ends the box.
class CloseOnInput : public QObject {
public:
    explicit CloseOnInput(QDialog& dialog) : fDialog(dialog) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            fDialog.accept();
            // The event stops here, so the click or key that closes the box has no other effect.
            return true;
        }
        return false;
    }

private:
    QDialog& fDialog;
};

}  // namespace

void CSecretScroller::SpendTime(uint32_t now, bool optionDown)
{
    // The signed difference keeps the comparison right when the tick counter wraps: a start of
    // 0xFFFFFFF0 and a `now` of 5 give 21, so the scrolling goes on.
    if (optionDown || static_cast<int32_t>(now - fStartTick) < 0)
        return;
    const int before = fScrollBar->value();
    // A scroll bar holds setValue to its range, so a value that does not change means the end is
    // reached and the text starts over. With a range of 0 to 900, 899 goes to 900, and the next
    // step goes to 0.
    fScrollBar->setValue(before + 1);
    if (fScrollBar->value() == before)
        fScrollBar->setValue(fScrollBar->minimum());
}

void ShowSecretAboutBox()
{
    const auto credits = platform::GetCompiledFile("credits/998.html");
    if (!credits)
        Fail(kErrResourceNotFound);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("credits");
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    dialog.resize(420, 300);
    auto* const layout = new QVBoxLayout(&dialog);
    auto* const text = new QTextBrowser(&dialog);
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without focus the browser takes no keys, which leaves them to the dialog and its filter.
    text->setFocusPolicy(Qt::NoFocus);
    text->viewport()->setCursor(Qt::ArrowCursor);
    text->setHtml(
        QString::fromUtf8(reinterpret_cast<const char*>(credits->data()), qsizetype(credits->size())));
    layout->addWidget(text);
    dialog.show();
    // Room of one view above and below the text: it scrolls in from below and out at the top, and it
    // starts where its top is at the view's top.
    QTextFrameFormat room = text->document()->rootFrame()->frameFormat();
    room.setTopMargin(text->viewport()->height());
    room.setBottomMargin(text->viewport()->height());
    text->document()->rootFrame()->setFrameFormat(room);
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(format);
    }
    QScrollBar* const bar = text->verticalScrollBar();
    bar->setValue(text->viewport()->height());
    // Declared before the timer, whose lambda holds it by reference, so the timer is destroyed
    // first.
    CSecretScroller scroller(bar, TickCount() + kStillTicks);
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&scroller] {
        scroller.SpendTime(TickCount(), QApplication::queryKeyboardModifiers() & Qt::AltModifier);
    });
    steps.start(kStepMilliseconds);
    CloseOnInput closer(dialog);
    dialog.installEventFilter(&closer);
    text->viewport()->installEventFilter(&closer);
    ModalRequest request;
    request.kind = ModalKind::kDialog;
    request.title = dialog.windowTitle();
    request.parent = dialog.parentWidget();
    OfferToAnswerer(&dialog, request);
    dialog.exec();
}
