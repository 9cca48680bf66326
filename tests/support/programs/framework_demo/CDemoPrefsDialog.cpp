/*
 * Reports the preferences window to the demo's log: where a click hits certain controls and tabs,
 * and which value a command left in the preferences. IPrefsDialog starts the reports, and
 * LogPlaces repeats them after a change of tab. ProcessHICommand lets the inherited dialog act,
 * logs the outcome and looks for a password sheet, whose two fields are then followed until
 * PasswordChanged ends the watch.
 */
#include "CDemoPrefsDialog.h"

#include "DemoLog.h"

#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// The array of five is four characters and the terminator, so a literal of another length does not
// compile.
uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// Packs the first four characters, the first one highest: "iSQu" gives 0x69535175. The text must
// have at least four. The casts to uint8_t keep a negative char from spreading its sign over the
// higher bytes.
uint32_t SigOf(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return uint32_t(uint8_t(bytes[0])) << 24 | uint32_t(uint8_t(bytes[1])) << 16 |
           uint32_t(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]);
}

QString Text(uint32_t code)
{
    const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return QString::fromLatin1(text);
}

// "control SIG X Y": where a click hits the control, inside its window's client area: the middle, or
// a check box's box, as the rest of its width takes no clicks.
void LogPlace(const QString& what, QWidget* widget, const QRect& rect)
{
    const QPoint hit = qobject_cast<QCheckBox*>(widget) != nullptr
                           ? QPoint(rect.left() + 8, rect.center().y())
                           : rect.center();
    const QPoint middle = widget->mapTo(widget->window(), hit);
    Log(QStringLiteral("%1 %2 %3").arg(what).arg(middle.x()).arg(middle.y()));
}

}  // namespace

void CDemoPrefsDialog::IPrefsDialog()
{
    // The inherited set-up comes first, as the lines below look up the dialog's window and
    // controls.
    VeskoPrefsDialog::IPrefsDialog();
    Log(QStringLiteral("preferences open"));
    // Once the window manager has placed the window, and again when another tab lays out its page.
    QTimer::singleShot(300, GetNibDialog()->GetMacWindow(), [this] { LogPlaces(); });
    // The tab widget is the context of both the connection and the timer, so neither calls
    // LogPlaces once it is destroyed.
    auto* tabs = qobject_cast<QTabWidget*>(GetNibDialog()->FindHIView({Sig("Tabs"), 0}, true).Get());
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                     [this, tabs] { QTimer::singleShot(100, tabs, [this] { LogPlaces(); }); });
}

void CDemoPrefsDialog::LogPlaces()
{
    CNibDialog* dialog = GetNibDialog();
    for (const QString& signature :
         {QStringLiteral("iSQu"), QStringLiteral("ShR1"), QStringLiteral("ReqP")}) {
        QWidget* control = dialog->FindHIView({SigOf(signature), 0}, true).Get();
        LogPlace(QStringLiteral("control %1").arg(signature), control, control->rect());
    }
    auto* tabs = qobject_cast<QTabWidget*>(dialog->FindHIView({Sig("Tabs"), 0}, true).Get());
    // tabRect answers in the tab bar's coordinates, so the bar, not the tab widget, is what
    // LogPlace maps to the window.
    for (int index = 0; index < tabs->count(); ++index)
        LogPlace(QStringLiteral("tab %1").arg(tabs->tabText(index)), tabs->tabBar(),
                 tabs->tabBar()->tabRect(index));
}

int32_t CDemoPrefsDialog::ProcessHICommand(uint32_t command)
{
    // Run before the logging, so that the values read from gPrefs are those after the command.
    const int32_t result = VeskoPrefsDialog::ProcessHICommand(command);
    if (command == Sig("iSQu"))
        Log(QStringLiteral("setting iSQu=%1").arg(gPrefs->GetAlwaysSaveAtQuit() ? 1 : 0));
    else if (command == Sig("ShR1") || command == Sig("ShR0"))
        Log(QStringLiteral("sharing=%1").arg(gPrefs->GetTindrelwaveEnabled() ? 1 : 0));
    else if (command == Sig("ReqP"))
        Log(QStringLiteral("requires password=%1").arg(gPrefs->GetTindrelwaveRequiresPassword() ? 1 : 0));
    else
        Log(QStringLiteral("preferences command %1").arg(Text(command)));
    // Checked after whatever command came, since handling it may have opened the sheet.
    WatchPasswordSheet();
    return result;
}

void CDemoPrefsDialog::WatchPasswordSheet()
{
    CSetPasswordDialog* sheet = GetPasswordSheet();
    // A sheet already followed is skipped; connecting its fields again would log every edit twice.
    if (sheet == nullptr || sheet == fWatched)
        return;
    fWatched = sheet;
    Log(QStringLiteral("password sheet open"));
    CNibDialog* window = sheet->GetNibDialog();
    for (const uint32_t field : {CSetPasswordDialog::kPasswordField, CSetPasswordDialog::kVerifyField}) {
        auto* edit = qobject_cast<QLineEdit*>(window->FindHIView({field, 0}, true).Get());
        // After the sheet's own reaction, which enables OK or not.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [sheet] {
            Log(QStringLiteral("password ok=%1").arg(sheet->FieldsAgree() ? "on" : "off"));
        });
    }
}

void CDemoPrefsDialog::PasswordChanged(const TCFString& password, void* tag, bool cancelled)
{
    // Forgotten so that the next sheet is followed even if it is allocated at the same address.
    fWatched = nullptr;
    VeskoPrefsDialog::PasswordChanged(password, tag, cancelled);
    Log(QStringLiteral("password changed cancelled=%1 requires=%2")
            .arg(cancelled ? 1 : 0)
            .arg(gPrefs->GetTindrelwaveRequiresPassword() ? 1 : 0));
}
