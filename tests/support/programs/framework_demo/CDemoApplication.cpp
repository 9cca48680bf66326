/*
 * Runs the framework's demo application and logs what its commands, menus and dialogs do, so that
 * a driver can follow it from outside. InitializeApp puts the preferences in place before the
 * framework starts, and Exit takes them away after the framework has ended. SetUpMenus builds the
 * demo's items from one table. DoCommand answers the application's own commands and hands the
 * others to CApplication, while UpdateMenus enables the ones answered here.
 */
#include "CDemoApplication.h"

#include "CDemoDocument.h"
#include "CDemoPrefsDialog.h"
#include "DemoLog.h"

#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/dialogs/CIntegerText.h"
#include "framework/views/CClipboard.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int16_t kFileMenuID = 2;
constexpr int16_t kSettingsDialogID = 1100;
constexpr int32_t kCopiesField = 4;
constexpr int16_t kEditMenuID = 3;

// One row for each added menu item. The text is read as UTF-8, which the ellipses need, and an
// empty shortcut leaves the item without a key.
struct DemoCommand {
    int32_t command;
    const char* text;
    const char* shortcut;
    int16_t menu;
};
// SetUpMenus appends the rows one after another, so their order here is their order within each
// menu.
constexpr DemoCommand kDemoCommands[] = {
    {cmdDemoNewText, "New Text", "Ctrl+E", kFileMenuID},
    {cmdDemoSettings, "Settings…", "Ctrl+D", kEditMenuID},
    {cmdDemoCacheSettings, "Cache Settings…", "Ctrl+L", kEditMenuID},
    {cmdDemoFail, "Fail", "Ctrl+K", kEditMenuID},
    {cmdDemoFailInWorker, "Fail in Worker", "Ctrl+J", kEditMenuID},
    // Clear Marks stays the Edit menu's last item.
    {cmdDemoStamp, "Stamp", "Ctrl+T", kEditMenuID},
    {cmdDemoClearMarks, "Clear Marks", "", kEditMenuID},
};

// A worker of the thread layer whose body throws, as a failing job would.
class FailingWorker : public LXThread::Runner {
public:
    FailingWorker() : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr) {}

    void Run() override
    {
        try {
            Log(QStringLiteral("worker runs"));
            throw LException(-36, TCFString(QStringLiteral("The worker could not read its input.")));
        } catch (const LException& failure) {
            // Shown from the main thread while this one waits; the thread layer then records the
            // failure as the thread's end.
            ErrorAlert(failure, 0);
            Log(QStringLiteral("worker failure shown"));
            throw;
        }
    }
};

// "Save=on Close=off": the items of a menu as the command chain left them.
QString ItemStates(const QMenu& menu)
{
    QStringList states;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            states << QStringLiteral("%1=%2").arg(action->text(), action->isEnabled() ? "on" : "off");
    // Item texts may hold spaces themselves, as in "Stamp=on Clear Marks=off", so a space alone
    // does not end an item.
    return states.join(u' ');
}

}  // namespace

void CDemoApplication::InitializeApp()
{
    // The settings first: the preferences window and the menus read them.
    fPrefs = std::make_unique<CVeskoPrefs>(true);
    // gPrefs only borrows the object that fPrefs owns; Exit clears it before the object goes.
    gPrefs = fPrefs.get();
    CVeskoPrefs::SetServices(&fPrefsServices);
    IApplication(0, 0, 0, 0);
}

void CDemoApplication::SetUpMenus()
{
    // The base class goes first: the loop looks up the File and Edit menus and uses them without a
    // null check, so they must exist by then.
    CApplication::SetUpMenus();
    int16_t menuID = 0;
    int16_t item = 0;
    for (const DemoCommand& each : kDemoCommands) {
        // The number of actions already in the menu, separators included, is the position after
        // its last item. It is counted anew for each row because the row before may have
        // lengthened the same menu.
        const int16_t after = int16_t(gBartender->FindMacMenu(each.menu)->actions().size());
        gBartender->InsertMenuCmd(each.command, TCFString(QString::fromUtf8(each.text)), each.menu, after);
        if (*each.shortcut != '\0' && gBartender->FindMenuItem(each.command, &menuID, &item)) {
            QAction* action = gBartender->FindAction(menuID, item);
            action->setShortcut(QKeySequence(QString::fromUtf8(each.shortcut)));
            // With this context Qt triggers the action by its key only while a widget the action
            // belongs to has the focus, not from anywhere in the window.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
    }
    gBartender->AddStandardWindowMenu(0);
    // Last, because it connects only to the menus that are in the bar at this moment; the Window
    // menu added just above is to be among them.
    LogMenusWhenShown();
}

void CDemoApplication::MakeClipboard()
{
    auto* clipboard = new CClipboard(true);
    clipboard->IDirector(this);
    gClipboard = clipboard;
}

void CDemoApplication::LogMenusWhenShown()
{
    // Connected after the bartender's own handler, so this runs once the chain has been asked.
    for (QAction* title : gBartender->GetMenuBar()->actions()) {
        QMenu* menu = title->menu();
        if (menu == nullptr)
            continue;
        // Logged by the name the user reads, without the keyboard mnemonic's mark.
        const QString name = QString(menu->title()).remove(u'&');
        // The menu is both sender and context, so the connection ends with it and the captured
        // pointer is not used after the menu is gone.
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu, name] { Log(QStringLiteral("menu %1: %2").arg(name, ItemStates(*menu))); });
        QObject::connect(menu, &QMenu::aboutToHide, menu,
                         [name] { Log(QStringLiteral("menu %1 closed").arg(name)); });
    }
}

void CDemoApplication::CreateDocument()
{
    // Both kinds of document draw on this one counter: the first is number 1, and a closed
    // document's number is not given out again.
    auto* document = new CDemoDocument(++fDocuments);
    document->NewFile();
}

void CDemoApplication::DoCommand(int32_t command)
{
    // Logged before the switch, so commands that are passed on to CApplication, and the one that
    // throws, leave a line too.
    Log(QStringLiteral("command %1 application").arg(command));
    switch (command) {
    case cmdDemoNewText: {
        auto* document = new CDemoDocument(++fDocuments, true);
        document->NewFile();
        return;
    }
    case cmdDemoFail:
        throw LException(-50, TCFString(QStringLiteral("The Fail command failed, as it always does.")));
    case cmdDemoFailInWorker: StartFailingWorker(); return;
    case cmdDemoSettings: RunSettingsDialog(); return;
    case cmdPreferences: ZivaCommonPrefsDialog::ShowPrefsDialog<CDemoPrefsDialog>(); return;
    case cmdDemoCacheSettings: {
        Log(QStringLiteral("cache settings open"));
        const int32_t ended = CVeskoPrefsDLOG::Run(*gPrefs);
        Log(QStringLiteral("cache settings ended %1").arg(ended));
        return;
    }
    default: CApplication::DoCommand(command); return;
    }
}

void CDemoApplication::UpdateMenus()
{
    // Stamp and Clear Marks are missing from the list below because they act on a document:
    // CDemoDocument::UpdateMenus enables them.
    CApplication::UpdateMenus();
    for (const int32_t command : {cmdDemoNewText, cmdDemoFail, cmdDemoFailInWorker, cmdDemoSettings,
                                  cmdDemoCacheSettings, cmdPreferences})
        gBartender->EnableCmd(command);
}

void CDemoApplication::DoShowPreferencesEvent()
{
    ZivaCommonPrefsDialog::ShowPrefsDialog<CDemoPrefsDialog>();
}

void CDemoApplication::RunSettingsDialog()
{
    auto* director = new CDLOGDirector;
    director->IDLOGDirector(kSettingsDialogID, this, false);
    auto* copies = dynamic_cast<CIntegerText*>(director->GetDLOGDialog()->FindViewByID(kCopiesField));
    // The cast gives null both when the dialog has no such view and when the view is of another
    // class. The director is deleted before the throw, as nothing else here would do it.
    if (copies == nullptr) {
        delete director;
        throw LException(-192, TCFString(QStringLiteral("The settings dialog has no number of copies.")));
    }
    copies->SetFieldName(TCFString(QStringLiteral("Copies to make")));
    copies->SetTextString(TCFString(QString::number(fCopies)));
    Log(QStringLiteral("settings dialog open"));
    const int32_t dismissed = director->DoModalDialog(cmdOK);
    // The field is read while the director still exists, since it came from the director's dialog.
    // Only OK changes fCopies: from the initial 1, entering 3 and pressing OK logs "settings ok
    // copies=3" and the next dialog starts at 3, while cancelling keeps the 1.
    if (dismissed == cmdOK)
        fCopies = copies->GetIntValue();
    Log(dismissed == cmdOK ? QStringLiteral("settings ok copies=%1").arg(fCopies)
                           : QStringLiteral("settings cancelled"));
    delete director;
}

void CDemoApplication::StartFailingWorker()
{
    auto* worker = new FailingWorker;
    // Nothing here waits for the worker. Its alert is shown from the main thread, which a wait
    // would block while the worker in turn waits for the alert.
    worker->GetThread()->Resume();
}

void CDemoApplication::Exit()
{
    // The framework shuts down while the preferences are still there. Then the two global uses are
    // withdrawn before fPrefs frees the object, so no pointer to it is left in gPrefs.
    CApplication::Exit();
    CVeskoPrefs::SetServices(nullptr);
    gPrefs = nullptr;
    fPrefs.reset();
    Log(QStringLiteral("exit"));
}
