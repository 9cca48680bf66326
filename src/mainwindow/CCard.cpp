/*
 * Builds Qt check boxes, buttons and captions for a card and puts them into the enclosing widget's
 * layout. Buttons and check boxes come from control resources whose titles may carry a command;
 * MakeButtonLike separates the two, and the public methods decide whether a click sends that
 * command to the supervisor. The remaining functions run work with its exceptions reported, set a
 * small font and show a busy cursor for the life of an object.
 */
#include "mainwindow/CCard.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CBureaucrat.h"
#include "framework/controls/CControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace {

constexpr int kSmallFontPoints = 10;

// A pane that keeps to an edge keeps its size along that axis; a stretching one takes what is free.
QSizePolicy::Policy PolicyOf(SizingOption sizing)
{
    return sizing == kSizingStretch ? QSizePolicy::Expanding : QSizePolicy::Fixed;
}

// The enclosure must not be null. If it has no layout, the control is still its child but nothing
// positions it.
void Place(QWidget* control, QWidget* enclosure, SizingOption hSizing, SizingOption vSizing)
{
    control->setSizePolicy(PolicyOf(hSizing), PolicyOf(vSizing));
    if (QLayout* layout = enclosure->layout())
        layout->addWidget(control);
}

// The resource's title less its command, and the command (0 for none).
int32_t SplitTitle(const ControlResource& resource, QString& title)
{
    TCFString text = resource.title;
    // ParseItemString takes the command out of the text in place, so the title must be read after
    // it.
    const int32_t command = CBartender::ParseItemString(&text);
    title = text.Ref();
    return command;
}

void SendOnClick(QAbstractButton* control, CBureaucrat* supervisor, int32_t command)
{
    // Without a command or a supervisor the control is left unconnected. The supervisor is
    // captured as a plain pointer and must live as long as the control can be clicked.
    if (command == 0 || supervisor == nullptr)
        return;
    ConnectClicks(control, [supervisor, command] { supervisor->DoCommand(command); });
}

// Returns a control owned by its enclosure and passes the command back without connecting it. A
// check box gets its starting value here, before any caller connects its clicks.
template <class Control>
Control* MakeButtonLike(int16_t cntlID, QWidget* enclosure, SizingOption hSizing, SizingOption vSizing,
                        int32_t& command)
{
    const ControlResource resource = LoadControlResource(cntlID);
    QString title;
    command = SplitTitle(resource, title);
    auto* control = new Control(title, enclosure);
    control->setObjectName(CCard::ControlName(cntlID));
    control->setVisible(resource.visible);
    if constexpr (std::is_same_v<Control, QCheckBox>)
        control->setChecked(resource.value != 0);
    Place(control, enclosure, hSizing, vSizing);
    return control;
}

}  // namespace

QString CCard::ControlName(int16_t cntlID)
{
    // The decimal ID serves as the object name, so ID 128 can be looked up as "128".
    return QString::number(cntlID);
}

QCheckBox* CCard::AddOneCheckBox(int16_t cntlID, QWidget* enclosure, CBureaucrat* /*supervisor*/,
                                 SizingOption hSizing, SizingOption vSizing)
{
    // The command is read but dropped: this box only holds a state, whereas AddUsableCheckBox also
    // sends the command.
    int32_t command = 0;
    return MakeButtonLike<QCheckBox>(cntlID, enclosure, hSizing, vSizing, command);
}

QLabel* CCard::AddOneCaption(QWidget* enclosure, CBureaucrat* /*supervisor*/, int16_t width, int16_t height,
                             int16_t /*hEncl*/, int16_t /*vEncl*/, SizingOption hSizing, SizingOption vSizing,
                             const TCFString& text, uint16_t themeFont)
{
    auto* caption = new QLabel(text.Ref(), enclosure);
    // The given size is a lower limit, so a longer text can still make the caption larger.
    caption->setMinimumSize(width, height);
    if (themeFont == kThemeSmallSystemFont)
        UseSmallSystemFont(caption);
    Place(caption, enclosure, hSizing, vSizing);
    return caption;
}

QPushButton* CCard::AddOneButton(int16_t cntlID, QWidget* enclosure, CBureaucrat* supervisor,
                                 SizingOption hSizing, SizingOption vSizing)
{
    int32_t command = 0;
    auto* button = MakeButtonLike<QPushButton>(cntlID, enclosure, hSizing, vSizing, command);
    // Return belongs to the dialog's OK button.
    button->setAutoDefault(false);
    SendOnClick(button, supervisor, command);
    return button;
}

QCheckBox* CCard::AddUsableCheckBox(int16_t cntlID, QWidget* enclosure, CBureaucrat* supervisor,
                                    SizingOption hSizing, SizingOption vSizing, RGBColor& /*color*/)
{
    int32_t command = 0;
    auto* box = MakeButtonLike<QCheckBox>(cntlID, enclosure, hSizing, vSizing, command);
    SendOnClick(box, supervisor, command);
    return box;
}

void RunReporting(const std::function<void()>& work)
{
    // Qt does not support exceptions thrown through its event loop, so everything is caught here.
    // The exception is fetched inside the handler, the only place where it is current.
    try {
        work();
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
}

void SendCommandReporting(CBureaucrat* supervisor, int32_t command)
{
    // There is no null test here, unlike in SendOnClick, so the supervisor must exist.
    RunReporting([supervisor, command] { supervisor->DoCommand(command); });
}

void UseSmallSystemFont(QWidget* control)
{
    // Starts from the application's font, so a font set on the control earlier is replaced, not
    // just resized.
    QFont font = QApplication::font();
    font.setPointSize(kSmallFontPoints);
    control->setFont(font);
}

StBusyCursor::StBusyCursor()
{
    // Qt keeps override cursors on a stack, so busy cursors may be nested.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

StBusyCursor::~StBusyCursor()
{
    // Takes off one cursor for the one the constructor added, also when the scope is left by an
    // exception or an early return.
    QGuiApplication::restoreOverrideCursor();
}
