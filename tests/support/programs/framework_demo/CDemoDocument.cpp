/*
 * Gives the demo its documents, each a window holding either a pane for marks or a text editor,
 * and logs what happens to them. The constructor attaches the document to gApplication, and
 * NewFile then builds the window, selects it and reports its place. The content pane made on the
 * way is kept in fContent, and its class decides later what saving, stamping and clearing do.
 * Commands not answered here go on to CDocument.
 */
#include "CDemoDocument.h"

#include "CDemoPane.h"
#include "DemoLog.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/text/CEditText.h"
#include "framework/views/CWindow.h"

#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QTextEdit>
#include <QTimer>

namespace {

constexpr int16_t kWidth = 420;
constexpr int16_t kHeight = 300;
constexpr int16_t kStagger = 40;

// Where a document window's content lies on the screen, for a driver that clicks into it.
QString PlaceOf(CWindow* window)
{
    Rect bounds;
    window->GetBounds(&bounds);
    // Written as left, top, width and height. A first document whose window stays where it was put
    // gives "60 80 420 300".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(bounds.left)
        .arg(bounds.top)
        .arg(bounds.right - bounds.left)
        .arg(bounds.bottom - bounds.top);
}

}  // namespace

CDemoDocument::CDemoDocument(int32_t number, bool text) : CDocument(true), fNumber(number), fText(text)
{
    // Needs gApplication to be set already; the window comes only with NewFile.
    IDocument(gApplication, true);
}

CDemoDocument::~CDemoDocument()
{
    Log(QStringLiteral("closed document %1").arg(fNumber));
}

void CDemoDocument::NewFile()
{
    MakeNewWindow();
    GetWindow()->Select();
    Log(QStringLiteral("opened document %1").arg(fNumber));
    LogWindowPlace();
}

void CDemoDocument::OpenFile(const TFSSpec&)
{
    // The demo's documents have no files: one named on the command line opens as a new one.
    NewFile();
}

void CDemoDocument::MakeNewWindow()
{
    // Windows step down and to the right by 40 and start over after five: document 1 has offset 0,
    // document 5 has 160 and document 6 has 0 again. The Rect below takes top, left, bottom and
    // right in that order.
    const int16_t offset = int16_t(kStagger * ((fNumber - 1) % 5));
    const Rect bounds{int16_t(80 + offset), int16_t(60 + offset), int16_t(80 + offset + kHeight),
                      int16_t(60 + offset + kWidth)};
    auto* window = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, this);
    // The window is set before the content is made, and the pane is then registered both as the
    // main pane and as the gopher.
    SetWindow(window);
    window->SetTitle(TCFString(QStringLiteral("Demo %1").arg(fNumber)));
    fContent = MakeContentPane(window);
    SetMainPane(fContent);
    SetItsGopher(fContent);
}

CPane* CDemoDocument::MakeContentPane(CWindow* window)
{
    if (!fText)
        return new CDemoPane(window, this);
    // The editor starts at the full size of the window's content, with its top left corner at 0,
    // 0, and is set to stretch both ways.
    Rect bounds;
    window->GetBounds(&bounds);
    auto* text = new CEditText(window, this, int16_t(bounds.right - bounds.left),
                               int16_t(bounds.bottom - bounds.top), 0, 0, kSizingStretch, kSizingStretch, 0);
    text->GetWidget();
    const int32_t number = fNumber;
    // The editor is sender and context, so the connection ends with it. The number is copied so
    // that the handler need not reach back into the document.
    QObject::connect(text->GetEditor(), &QTextEdit::textChanged, text->GetEditor(),
                     [text, number] { Log(QStringLiteral("text %1: %2").arg(number).arg(text->GetText())); });
    return text;
}

void CDemoDocument::SetupPrinter()
{
    MakePrinter();
}

void CDemoDocument::LogWindowPlace()
{
    // Once the window manager has placed the window, the driver learns where it and its menus are.
    QPointer<QWidget> widget(GetWindow()->GetMacWindow());
    const int32_t number = fNumber;
    // With the widget as context, Qt drops the call if the widget is destroyed before the 400
    // milliseconds are over. The document may be gone by then as well, which is why its number is
    // captured and not the document itself.
    QTimer::singleShot(400, widget, [widget, number] {
        // A window closed in the meantime has let go of its widget, which goes only later.
        CWindow* window = CWindow::FromWidget(widget);
        if (window == nullptr)
            return;
        Log(QStringLiteral("window %1 %2 %3").arg(number).arg(widget->winId()).arg(PlaceOf(window)));
        if (QMenuBar* bar = window->GetHostedMenuBar()) {
            for (QAction* menu : bar->actions()) {
                // actionGeometry is relative to the menu bar, so the centre is mapped to screen
                // coordinates, where a driver can click.
                const QPoint center = bar->mapToGlobal(bar->actionGeometry(menu).center());
                Log(QStringLiteral("menutitle %1 %2 %3")
                        .arg(QString(menu->text()).remove(u'&'))
                        .arg(center.x())
                        .arg(center.y()));
            }
        }
    });
}

bool CDemoDocument::ConfirmClose(bool quitting)
{
    // The changed mark is logged before the base class is asked, because a save during the closing
    // clears it. The base class's answer is returned as it is.
    Log(QStringLiteral("confirm close document %1 changed=%2").arg(fNumber).arg(GetChanged() ? 1 : 0));
    const bool closes = CDocument::ConfirmClose(quitting);
    Log(QStringLiteral("document %1 %2").arg(fNumber).arg(closes ? "closes" : "stays"));
    return closes;
}

bool CDemoDocument::DoSave()
{
    // Nothing is kept; saving only marks the contents as saved.
    SetChanged(false);
    Log(QStringLiteral("saved document %1").arg(fNumber));
    return true;
}

bool CDemoDocument::DoSaveAs(const TFSSpec& spec)
{
    auto* text = dynamic_cast<CEditText*>(fContent);
    // A text document writes its text; one with a marks pane writes just its title, such as "Demo
    // 3".
    const QString contents = text != nullptr ? text->GetText() : QStringLiteral("Demo %1").arg(fNumber);
    const QString path = spec.GetFullPath().Ref();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
    // failure leaves an existing file as it was. The changed mark then stays too, since it is
    // cleared only further down.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0 || !file.commit()) {
        Log(QStringLiteral("save of document %1 failed").arg(fNumber));
        return false;
    }
    SetChanged(false);
    Log(QStringLiteral("saved document %1 to %2").arg(fNumber).arg(path));
    return true;
}

void CDemoDocument::DoCommand(int32_t command)
{
    Log(QStringLiteral("command %1 document %2").arg(command).arg(fNumber));
    // Null for a text document. Stamp and Clear Marks then do nothing, but they still end here and
    // are not passed on to CDocument.
    auto* pane = dynamic_cast<CDemoPane*>(fContent);
    switch (command) {
    case cmdDemoStamp:
        if (pane != nullptr) {
            pane->AddStamp();
            SetChanged(true);
        }
        return;
    case cmdDemoClearMarks:
        if (pane != nullptr)
            pane->ClearMarks();
        return;
    case cmdPrint: {
        CPrinter* printer = GetPrinter();
        if (printer == nullptr)
            return;
        const bool printed = printer->DoPrint();
        Log(printed ? QStringLiteral("printed document %1 to %2")
                          .arg(fNumber)
                          .arg(QString::fromStdString(printer->GetPrintSettings().destination.GetPOSIXPath()))
                    : QStringLiteral("print cancelled"));
        return;
    }
    default: CDocument::DoCommand(command); return;
    }
}

void CDemoDocument::Activate()
{
    // The state is compared before and after the base call, so activating an already active
    // document logs nothing, nor does a call that leaves it inactive.
    const bool wasActive = IsActive();
    CDocument::Activate();
    if (!wasActive && IsActive())
        Log(QStringLiteral("active document %1").arg(fNumber));
}

void CDemoDocument::UpdateMenus()
{
    CDocument::UpdateMenus();
    if (gBartender == nullptr)
        return;
    auto* pane = dynamic_cast<CDemoPane*>(fContent);
    gBartender->EnableCmd(cmdDemoStamp);
    // Clear Marks is offered only while there are marks to clear, so a text document does not
    // enable it.
    if (pane != nullptr && pane->HasMarks())
        gBartender->EnableCmd(cmdDemoClearMarks);
}
