#include "CDemoApplication.h"

#include "CDemoDocument.h"
#include "DemoLog.h"

#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int16_t kEditMenuID = 3;

struct DemoCommand {
    int32_t command;
    const char* text;
    const char* shortcut;
};
constexpr DemoCommand kDemoCommands[] = {
    {cmdDemoStamp, "Stamp", "Ctrl+T"},
    {cmdDemoClearMarks, "Clear Marks", ""},
};

// "Save=on Close=off": the items of a menu as the command chain left them.
QString ItemStates(const QMenu& menu)
{
    QStringList states;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            states << QStringLiteral("%1=%2").arg(action->text(), action->isEnabled() ? "on" : "off");
    return states.join(u' ');
}

}  // namespace

void CDemoApplication::InitializeApp()
{
    IApplication(0, 0, 0, 0);
}

void CDemoApplication::SetUpMenus()
{
    CApplication::SetUpMenus();
    int16_t menuID = 0;
    int16_t item = 0;
    for (const DemoCommand& each : kDemoCommands) {
        const int16_t after = int16_t(gBartender->FindMacMenu(kEditMenuID)->actions().size());
        gBartender->InsertMenuCmd(each.command, TCFString(QString::fromUtf8(each.text)), kEditMenuID, after);
        if (*each.shortcut != '\0' && gBartender->FindMenuItem(each.command, &menuID, &item)) {
            QAction* action = gBartender->FindAction(menuID, item);
            action->setShortcut(QKeySequence(QString::fromUtf8(each.shortcut)));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
    }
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
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            Log(QStringLiteral("menu %1: %2").arg(menu->title(), ItemStates(*menu)));
        });
        QObject::connect(menu, &QMenu::aboutToHide, menu,
                         [menu] { Log(QStringLiteral("menu %1 closed").arg(menu->title())); });
    }
}

void CDemoApplication::CreateDocument()
{
    auto* document = new CDemoDocument(++fDocuments);
    document->NewFile();
}

void CDemoApplication::DoCommand(int32_t command)
{
    Log(QStringLiteral("command %1 application").arg(command));
    CApplication::DoCommand(command);
}

void CDemoApplication::Exit()
{
    CApplication::Exit();
    Log(QStringLiteral("exit"));
}
