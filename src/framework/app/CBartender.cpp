/*
 * Builds menus from text resources as Qt menus and actions, and keeps a table that ties each
 * item's position in a menu to a command number. Before a menu opens or an item's command is sent,
 * the items are dimmed and gGopher is asked to enable those that apply; the chosen item's number
 * then goes to gGopher->DoCommand. One menu bar held here sets the order of titles, and the bars
 * made for windows copy its actions. Changes to the bar set a flag and queue one chore, which
 * repaints the bars later. Menus are counted by use, so a menu needed in several places goes away
 * with its last use.
 */
#include "framework/app/CBartender.h"

#include "core/Log.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBureaucrat.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include "core/Failure.h"
#include "platform/Resources.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <algorithm>

namespace {

// Returned for item text that carries no usable number; SendChosen and ChooseItem both drop 0, so
// such an item does nothing when chosen.
constexpr int32_t kNoDigitsCommand = 0;

// Gives nullopt when the file does not exist, and an empty list when it holds just blank lines.
std::optional<QStringList> ReadLines(const std::string& path)
{
    const auto bytes = platform::GetCompiledFile(path);
    if (!bytes)
        return std::nullopt;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    QStringList lines = text.split(u'\n');
    // A final newline would otherwise become one more, nameless item: "A\nB\n" splits into "A",
    // "B" and "", and is cut back to two lines. Blank lines in the middle stay.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// A missing file and an empty one fail alike, so callers may take the first line without testing
// for it.
QStringList LoadResourceLines(const char* folder, int16_t id)
{
    auto lines = ReadLines(std::string(folder) + "/" + std::to_string(id) + ".txt");
    if (!lines || lines->isEmpty())
        Fail(-192);
    return *lines;
}

// A chosen item's command goes to the gopher; a failure is shown here, since it must not cross Qt.
void SendChosen(int32_t command)
{
    if (command == 0 || gGopher == nullptr)
        return;
    try {
        gGopher->DoCommand(command);
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
}

}  // namespace

// One loaded menu. Items and commands run in parallel and must be changed together at the same
// index, because item numbers are looked up in both.
struct CBartender::MenuEntry {
    int16_t menuID = 0;
    int16_t markChar = 0;
    std::unique_ptr<QMenu> macMenu;
    DimOption dimOption = kDimAll;
    // When set, UpdateAllMenus takes the marks off the items first, so the chain has to mark again
    // what still applies.
    bool unchecking = false;
    bool hasHier = false;
    // Also set for a hierarchical menu, which gets no title of its own in the bar; code that deals
    // with titles must test hierarchical as well.
    bool inBar = false;
    // The enabled state UpdateMenuBar last saw, kept so that it can tell whether the title needs
    // painting again.
    bool titleEnabled = true;
    bool hierarchical = false;
    // Loading counts as the first use; AddMenu adds one for each further request and RemoveMenu
    // takes one off.
    int16_t useCount = 1;
    std::vector<int32_t> commands;
    std::vector<QAction*> items;  // item i is items[i - 1]; separators included
    // Menus attached below this one. Each holds one use, which RemoveMenu gives back when this
    // menu goes.
    std::vector<int16_t> submenus;
};

// A bar number of 0 starts with no menus, to be added later. Otherwise the menus are added at the
// end of the bar in the order of the file.
CBartender::CBartender(int16_t mbarID, int32_t number, bool flag) : fNumber(number), fFlag(flag)
{
    if (mbarID == 0)
        return;
    const QStringList ids = LoadResourceLines("menubars", mbarID);
    for (const QString& line : ids) {
        bool ok = false;
        const int id = line.trimmed().toInt(&ok);
        if (!ok)
            Fail(-192);
        AddMenu(int16_t(id), true, 0);
    }
    // Recorded once all menus are in, since SwitchMenuBars reads this bar's list again to know
    // which menus to take out.
    fMbarID = mbarID;
    fRedrawPending = false;
    fMenuBarChanged = false;
}

CBartender::~CBartender() = default;

// Cuts the command number off the item text. With | standing for the delimiter, "Open|20" leaves
// "Open" and returns 20, while "Open|x" also leaves "Open" but returns 0. Text without a delimiter
// stays as it is.
int32_t CBartender::ParseItemString(TCFString* text)
{
    const QString& whole = text->Ref();
    const qsizetype at = whole.indexOf(QLatin1String(kDelimiterString));
    if (at < 0)
        return kNoDigitsCommand;
    bool ok = false;
    // The number is read before the text is replaced, because whole may refer to the string held
    // inside it.
    const int32_t command = whole.mid(at + 1).trimmed().toInt(&ok, 10);
    *text = TCFString(whole.left(at));
    return ok ? command : kNoDigitsCommand;
}

// Null for a menu that is not loaded. The pointer survives growth of fEntries, since the vector
// holds owning pointers and the entries themselves stay put; it ends when RemoveMenu erases the
// entry.
CBartender::MenuEntry* CBartender::Entry(int16_t menuID) const
{
    for (const auto& entry : fEntries)
        if (entry->menuID == menuID)
            return entry.get();
    return nullptr;
}

// Reads the title from the first line and one item from each further line: "-" is a separator, "@"
// with a number is a submenu, and the rest is text with an optional command and, after a tab, a
// shortcut. The menu is filed under menuID, which may differ from resourceID, as for the Help
// menu.
void CBartender::LoadMenu(int16_t resourceID, bool hierarchical, int16_t menuID)
{
    const QStringList lines = LoadResourceLines("menus", resourceID);
    auto entry = std::make_unique<MenuEntry>();
    entry->menuID = menuID;
    entry->hierarchical = hierarchical;
    entry->macMenu = std::make_unique<QMenu>(lines.front().trimmed());
    QMenu* menu = entry->macMenu.get();
    // Enabling by asking: the chain decides before the user sees the items.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] {
        // Nothing may be thrown through Qt's signal code, so a failure ends in the log and the
        // menu still opens.
        try {
            UpdateAllMenus();
        } catch (...) {
            LogCaught();
        }
    });
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (line.trimmed() == QLatin1String("-")) {
            // Separators take a place in both lists, so item numbers count them: in "A", "-", "B"
            // the item B is number 3.
            entry->items.push_back(menu->addSeparator());
            entry->commands.push_back(0);
            continue;
        }
        if (line.startsWith(u'@')) {
            const int16_t sub = int16_t(line.mid(1).trimmed().toInt());
            entry->hasHier = true;
            entry->submenus.push_back(sub);
            // The -1 marks the menu as hierarchical, which keeps its title out of the bar. A
            // submenu that is already loaded just gains a use.
            AddMenu(sub, true, -1);
            MenuEntry* subEntry = Entry(sub);
            // Qt does not take ownership here: the submenu belongs to its own entry, and the
            // action added is the submenu's own menu action.
            QAction* action = menu->addMenu(subEntry->macMenu.get());
            entry->items.push_back(action);
            entry->commands.push_back(0);
            continue;
        }
        // The tab is split off first, so the shortcut text does not end up in the command number.
        const qsizetype tab = line.indexOf(u'\t');
        TCFString text(tab < 0 ? line : line.left(tab));
        const int32_t command = ParseItemString(&text);
        QAction* action = menu->addAction(text.Ref());
        if (tab >= 0) {
            action->setShortcut(QKeySequence(line.mid(tab + 1).trimmed()));
            // The switchboard matches shortcuts itself, after asking the chain; Qt only shows them.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        ConnectChosen(action, menuID);
        entry->items.push_back(action);
        entry->commands.push_back(command);
    }
    // The entry joins the table after its submenus, so these stand before it, and searches through
    // fEntries meet their items first.
    fEntries.push_back(std::move(entry));
}

// Loads the menu on first request and counts a use on later ones. With inBar set, its title goes
// before the menu beforeID; 0 names no place and puts it at the end, and -1 makes a newly loaded
// menu hierarchical.
void CBartender::AddMenu(int16_t menuID, bool inBar, int16_t beforeID)
{
    MenuEntry* entry = Entry(menuID);
    if (entry != nullptr)
        ++entry->useCount;
    else {
        LoadMenu(menuID, beforeID == -1, menuID);
        entry = Entry(menuID);
    }
    // A menu already in the bar keeps its place, even if another beforeID is given now.
    if (!inBar || entry->inBar)
        return;
    entry->inBar = true;
    if (entry->hierarchical)
        return;
    QMenuBar* bar = GetMenuBar();
    QAction* before = nullptr;
    // A menu that is not loaded, not in the bar or hierarchical has no title to stand before; the
    // null action then makes Qt append.
    if (MenuEntry* next = Entry(beforeID); next != nullptr && next->inBar && !next->hierarchical)
        before = next->macMenu->menuAction();
    bar->insertMenu(before, entry->macMenu.get());
    fMenuBarChanged = true;
    SyncHostedMenuBars();
    ScheduleRedraw();
}

// Returns how many items the Help menu already has, or 0 when it had to be loaded now. If one
// exists, menuID is not read at all.
int16_t CBartender::AddHelpMenu(int16_t menuID)
{
    if (MenuEntry* help = Entry(kHelpMenuID))
        return int16_t(help->items.size());
    LoadMenu(menuID, false, kHelpMenuID);
    MenuEntry* entry = Entry(kHelpMenuID);
    // UpdateAllMenus does not dim these items one by one; SetSpecialMenuItemsEnabled switches the
    // menu as a whole.
    entry->dimOption = kDimNone;
    entry->inBar = true;
    GetMenuBar()->addMenu(entry->macMenu.get());
    fMenuBarChanged = true;
    SyncHostedMenuBars();
    ScheduleRedraw();
    return 0;
}

void CBartender::InsertInBar(int16_t menuID, int16_t beforeID)
{
    AddMenu(menuID, true, beforeID);
}

// Takes the title out of the bar but keeps the menu loaded with its use count, so its commands can
// still be found and it can be put back. A menuID of 0 just asks for a redraw.
void CBartender::DeleteFromBar(int16_t menuID)
{
    if (menuID != 0) {
        MenuEntry* entry = Entry(menuID);
        if (entry == nullptr)
            return;
        if (entry->inBar && !entry->hierarchical && fMenuBar)
            fMenuBar->removeAction(entry->macMenu->menuAction());
        entry->inBar = false;
        fMenuBarChanged = true;
        SyncHostedMenuBars();
    }
    ScheduleRedraw();
}

// Hangs a menu below an item of another menu. With afterItem 2 it becomes item 3; 0 or less puts
// it on top, and a number past the end puts it last.
void CBartender::InsertHierMenu(int16_t menuID, int32_t command, int16_t parentMenuID, int16_t afterItem)
{
    MenuEntry* parent = Entry(parentMenuID);
    if (parent == nullptr)
        return;
    // This may load a menu and grow fEntries; parent stays valid because the entries do not move.
    AddMenu(menuID, true, -1);
    QMenu* submenu = Entry(menuID)->macMenu.get();
    const size_t at = afterItem < 0 ? 0 : std::min(size_t(afterItem), parent->items.size());
    QAction* before = at < parent->items.size() ? parent->items[at] : nullptr;
    QAction* item = submenu->menuAction();
    parent->macMenu->insertAction(before, item);
    parent->items.insert(parent->items.begin() + ptrdiff_t(at), item);
    // Same index as in items, to keep both lists in step.
    parent->commands.insert(parent->commands.begin() + ptrdiff_t(at), command);
    parent->submenus.push_back(menuID);
    parent->hasHier = true;
}

// Replaces the menus of the present bar by those of another, leaving the application menu where it
// is. A menu named by both lists is removed first, so when that was its last use it is read afresh
// and loses changes made to its items.
void CBartender::SwitchMenuBars(int16_t mbarID)
{
    constexpr int16_t kApplicationMenuID = 1;
    // Read first: a missing resource leaves the bar as it was.
    const QStringList ids = LoadResourceLines("menubars", mbarID);
    std::vector<int16_t> incoming;
    for (const QString& line : ids) {
        bool ok = false;
        const int id = line.trimmed().toInt(&ok);
        if (!ok)
            Fail(-192);
        incoming.push_back(int16_t(id));
    }
    if (fMbarID != 0) {
        for (const QString& line : LoadResourceLines("menubars", fMbarID))
            if (const int16_t id = int16_t(line.trimmed().toInt()); id != kApplicationMenuID)
                RemoveMenu(id);
    }
    // The new menus go before the first one left in the bar besides the application menu (the Help
    // menu, when there is one), else at the end.
    int16_t before = 0;
    for (const auto& entry : fEntries)
        if (entry->inBar && !entry->hierarchical && entry->menuID != kApplicationMenuID &&
            entry->menuID != kHelpMenuID) {
            before = entry->menuID;
            break;
        }
    if (before == 0 && Entry(kHelpMenuID) != nullptr)
        before = kHelpMenuID;
    // All go before the same menu, which keeps the order of the file: A and then B before Help
    // gives A, B, Help.
    for (const int16_t id : incoming)
        if (id != kApplicationMenuID)
            InsertInBar(id, before);
    fMbarID = mbarID;
    // Repaints now instead of waiting for the chore; one that was queued meanwhile finds nothing
    // left to do unless something changes again.
    UpdateMenuBar();
}

// Gives back one use. With the last one the menu leaves the bar, its submenus lose a use each, and
// the entry is erased along with its QMenu.
void CBartender::RemoveMenu(int16_t menuID)
{
    MenuEntry* entry = Entry(menuID);
    if (entry == nullptr)
        return;
    if (--entry->useCount >= 1)
        return;
    // Must come before the erase, since the title's action belongs to the QMenu that dies with the
    // entry.
    DeleteFromBar(menuID);
    // Runs over a copy, as the nested calls change the table while the loop is going.
    for (int16_t sub : std::vector<int16_t>(entry->submenus))
        RemoveMenu(sub);
    std::erase_if(fEntries, [menuID](const auto& each) { return each->menuID == menuID; });
}

// Finds the item for a command and gives its menu and its number counted from 1; both outputs are
// 0 when there is none. If several items share a command, the first in table order is taken.
bool CBartender::FindMenuItem(int32_t command, int16_t* menuID, int16_t* item) const
{
    *menuID = 0;
    *item = 0;
    if (command < 0) {
        // A negative command names a place directly, as menu times 65536 plus item: -8519683 is
        // menu 130, item 3, because 130 * 65536 is 8519680.
        const int16_t id = int16_t((-command) / 65536);
        const int16_t index = int16_t((-command) % 65536);
        const MenuEntry* entry = Entry(id);
        if (entry == nullptr || index < 1 || index > int16_t(entry->items.size()))
            return false;
        *menuID = id;
        *item = index;
        return true;
    }
    for (const auto& entry : fEntries)
        for (size_t i = 0; i < entry->commands.size(); ++i)
            if (entry->commands[i] == command && !entry->items[i]->isSeparator()) {
                *menuID = entry->menuID;
                *item = int16_t(i + 1);
                return true;
            }
    return false;
}

// Item numbers start at 1, so item 1 is items[0]; a number out of range gives null.
QAction* CBartender::FindAction(int16_t menuID, int16_t item) const
{
    const MenuEntry* entry = Entry(menuID);
    if (entry == nullptr || item < 1 || item > int16_t(entry->items.size()))
        return nullptr;
    return entry->items[size_t(item - 1)];
}

QMenu* CBartender::FindMacMenu(int16_t menuID) const
{
    const MenuEntry* entry = Entry(menuID);
    return entry ? entry->macMenu.get() : nullptr;
}

namespace {

// Applies the action to the first item carrying the command and does nothing if none does. The
// callers' defaults then stand: not enabled, not checked, empty text.
template <class Action>
void ForCommand(const CBartender& bartender, int32_t command, Action&& action)
{
    int16_t menuID = 0;
    int16_t item = 0;
    if (bartender.FindMenuItem(command, &menuID, &item))
        action(bartender.FindAction(menuID, item));
}

}  // namespace

void CBartender::EnableCmd(int32_t command)
{
    ForCommand(*this, command, [](QAction* action) { action->setEnabled(true); });
}

void CBartender::DisableCmd(int32_t command)
{
    ForCommand(*this, command, [](QAction* action) { action->setEnabled(false); });
}

bool CBartender::IsCmdEnabled(int32_t command) const
{
    bool enabled = false;
    ForCommand(*this, command, [&enabled](QAction* action) { enabled = action->isEnabled(); });
    return enabled;
}

bool CBartender::IsCmdChecked(int32_t command) const
{
    bool checked = false;
    ForCommand(*this, command, [&checked](QAction* action) { checked = action->isChecked(); });
    return checked;
}

void CBartender::CheckMarkCmd(int32_t command, bool check)
{
    // Only a checked item shows a mark; an unchecked one shows no empty box.
    ForCommand(*this, command, [check](QAction* action) {
        action->setCheckable(check);
        action->setChecked(check);
    });
}

void CBartender::SetCmdText(int32_t command, const TCFString& text)
{
    ForCommand(*this, command, [&text](QAction* action) { action->setText(text.Ref()); });
}

TCFString CBartender::GetCmdText(int32_t command)
{
    TCFString text;
    ForCommand(*this, command, [&text](QAction* action) { text = TCFString(action->text()); });
    return text;
}

// Compares the whole text as stored in the action, so an ampersand marking a mnemonic counts too.
// Returns the item number, or 0 when nothing matches.
int16_t CBartender::FindItemText(int16_t menuID, const TCFString& text) const
{
    const MenuEntry* entry = Entry(menuID);
    if (entry == nullptr)
        return 0;
    for (size_t i = 0; i < entry->items.size(); ++i)
        if (!entry->items[i]->isSeparator() && entry->items[i]->text() == text.Ref())
            return int16_t(i + 1);
    return 0;
}

// Turns a place in a menu into the command to send. Help items get a number from their position,
// so the third is cmdHelpBase + 3 whatever its line says.
int32_t CBartender::FindCmdNumber(int16_t menuID, int16_t item) const
{
    if (menuID == kHelpMenuID)
        return cmdHelpBase + item;
    const MenuEntry* entry = Entry(menuID);
    if (entry == nullptr || item < 1)
        return 0;
    // A stored 0 is returned as it is, so separators and submenu titles send nothing. A negative
    // stored command, or an item past the list, gets a number made from its place instead.
    if (item <= int16_t(entry->commands.size()) && entry->commands[size_t(item - 1)] >= 0)
        return entry->commands[size_t(item - 1)];
    return MenuItemCommand(menuID, item);
}

// Searches all loaded menus, including those outside the bar, and does not look at whether the
// item is enabled; that is for the caller to settle. The outputs are left untouched when nothing
// matches.
bool CBartender::MatchShortcut(int keyCombination, int16_t* menuID, int16_t* item) const
{
    const QKeySequence pressed(keyCombination);
    for (const auto& entry : fEntries)
        for (size_t i = 0; i < entry->items.size(); ++i)
            if (!entry->items[i]->shortcut().isEmpty() &&
                entry->items[i]->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                *menuID = entry->menuID;
                *item = int16_t(i + 1);
                return true;
            }
    return false;
}

void CBartender::EnableMenu(int16_t menuID)
{
    MenuEntry* entry = Entry(menuID);
    // A menu already in the wanted state asks for no redraw. fMenuBarChanged need not be set here,
    // because UpdateMenuBar notices the change through titleEnabled.
    if (entry == nullptr || entry->macMenu->isEnabled())
        return;
    entry->macMenu->setEnabled(true);
    ScheduleRedraw();
}

void CBartender::DisableMenu(int16_t menuID)
{
    MenuEntry* entry = Entry(menuID);
    if (entry == nullptr || !entry->macMenu->isEnabled())
        return;
    entry->macMenu->setEnabled(false);
    ScheduleRedraw();
}

void CBartender::EnableMenuBar()
{
    for (const auto& entry : fEntries)
        if (entry->inBar)
            EnableMenu(entry->menuID);
}

void CBartender::DisableMenuBar()
{
    for (const auto& entry : fEntries)
        if (entry->inBar)
            DisableMenu(entry->menuID);
}

void CBartender::EnableAllItemsOfMenu(QMenu* menu)
{
    if (menu == nullptr)
        return;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            action->setEnabled(true);
}

TCFString CBartender::GetItemText(QMenu* menu, int16_t item) const
{
    // Counts the actions present in the QMenu itself and not the entry's list, so this works for a
    // menu that has no entry.
    if (menu == nullptr || item < 1 || item > menu->actions().size())
        return TCFString();
    return TCFString(menu->actions().at(item - 1)->text());
}

void CBartender::SetItemText(QMenu* menu, int16_t item, const TCFString& text)
{
    if (menu == nullptr || item < 1 || item > menu->actions().size())
        return;
    menu->actions().at(item - 1)->setText(text.Ref());
}

int16_t CBartender::GetMenuMarkChar(int16_t menuID) const
{
    const MenuEntry* entry = Entry(menuID);
    return entry != nullptr ? entry->markChar : 0;
}

void CBartender::SetMenuMarkChar(int16_t menuID, int16_t mark)
{
    if (MenuEntry* entry = Entry(menuID))
        entry->markChar = mark;
}

// The position in the table, counted from 1, which follows the order of loading and includes
// submenus and menus outside the bar. It need not be the position seen on screen.
int16_t CBartender::FindMenuIndex(int16_t menuID) const
{
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i]->menuID == menuID)
            return int16_t(i + 1);
    return 0;
}

void CBartender::EnablePreferencesItem()
{
    EnableCmd(cmdPreferences);
}

void CBartender::DisablePreferencesItem()
{
    DisableCmd(cmdPreferences);
}

void CBartender::EnableHelpMenu()
{
    QMenu* help = FindMacMenu(kHelpMenuID);
    if (help == nullptr)
        return;
    EnableAllItemsOfMenu(help);
    ScheduleRedraw();
}

void CBartender::DisableHelpMenu()
{
    QMenu* help = FindMacMenu(kHelpMenuID);
    if (help == nullptr)
        return;
    for (QAction* action : help->actions())
        action->setEnabled(false);
    ScheduleRedraw();
}

// Bits are handed out in table order, so a mask fits the menus just as long as none is added to or
// taken from the bar.
void CBartender::ForEachBarMenu(const std::function<void(QMenu*, uint32_t bit)>& action) const
{
    // The state mask counts the menus of the bar, hierarchical ones not, at most 32.
    int bit = 0;
    for (const auto& entry : fEntries) {
        if (!entry->inBar || entry->hierarchical)
            continue;
        // Shifting a 32-bit value by 32 or more is undefined, so menus past the 32nd are left
        // alone.
        if (bit >= 32)
            break;
        action(entry->macMenu.get(), 1u << bit);
        ++bit;
    }
}

uint32_t CBartender::GetMenuBarState() const
{
    uint32_t state = 0;
    ForEachBarMenu([&state](QMenu* menu, uint32_t bit) {
        if (menu->isEnabled())
            state |= bit;
    });
    return state;
}

// Returns the old mask so that the caller can restore it: with three enabled menus, passing 0
// disables them and returns 7, and passing 7 later enables them again. A mask of 5 enables the
// first and the third.
uint32_t CBartender::SetMenuBarState(uint32_t state)
{
    const uint32_t previous = GetMenuBarState();
    ForEachBarMenu([state](QMenu* menu, uint32_t bit) { menu->setEnabled((state & bit) != 0); });
    fMenuBarChanged = true;
    ScheduleRedraw();
    // Comes after the mask is applied, so the Help menu follows the bar as a whole and not its own
    // bit.
    SetSpecialMenuItemsEnabled(state != 0);
    return previous;
}

void CBartender::SetSpecialMenuItemsEnabled(bool enabled)
{
    for (const int32_t command : {cmdPreferences, cmdQuit})
        ForCommand(*this, command, [enabled](QAction* action) { action->setEnabled(enabled); });
    if (QMenu* help = FindMacMenu(kHelpMenuID))
        help->setEnabled(enabled);
}

void CBartender::InsertMenuCmd(int32_t command, const TCFString& text, int16_t menuID, int16_t afterItem)
{
    MenuEntry* entry = Entry(menuID);
    if (entry == nullptr)
        return;
    const size_t at = afterItem < 0 ? 0 : std::min(size_t(afterItem), entry->items.size());
    QMenu* menu = entry->macMenu.get();
    QAction* before = at < entry->items.size() ? entry->items[at] : nullptr;
    // The menu is the action's parent, which is how RemoveMenuCommand knows it may delete it.
    auto* action = new QAction(text.Ref(), menu);
    menu->insertAction(before, action);
    entry->items.insert(entry->items.begin() + ptrdiff_t(at), action);
    entry->commands.insert(entry->commands.begin() + ptrdiff_t(at), command);
    ConnectChosen(action, menuID);
}

void CBartender::ConnectChosen(QAction* action, int16_t menuID)
{
    // The item is looked up when it is chosen: a submenu or item inserted above it since the menu was
    // read moves it down, and the number it had then is another item's now.
    QObject::connect(action, &QAction::triggered, action, [this, menuID, action] {
        // Looked up again by number, since the entry may have been removed since the connection
        // was made.
        const MenuEntry* owner = Entry(menuID);
        if (owner == nullptr)
            return;
        const auto found = std::find(owner->items.begin(), owner->items.end(), action);
        if (found == owner->items.end())
            return;
        const int16_t item = int16_t(found - owner->items.begin() + 1);
        // Qt may match an item's shortcut itself while its menu bar has the focus: the chain is asked
        // then too, as for any key.
        UpdateAllMenus();
        // The update has just dimmed the item and let the chain enable it again, so an item that
        // no longer applies sends nothing.
        if (action->isEnabled())
            SendChosen(FindCmdNumber(menuID, item));
    });
}

void CBartender::RemoveMenuCommand(int32_t command, bool withPreceding)
{
    int16_t menuID = 0;
    int16_t item = 0;
    if (!FindMenuItem(command, &menuID, &item))
        return;
    MenuEntry* entry = Entry(menuID);
    // withPreceding takes the item above as well, such as a separator; for item 1 there is none,
    // and just that item goes.
    const int16_t first = (withPreceding && item > 1) ? int16_t(item - 1) : item;
    // Runs from the back, because erasing an item moves the later ones up: for items 4 and 5,
    // removing 5 first leaves 4 in place.
    for (int16_t index = item; index >= first; --index) {
        QAction* action = entry->items[size_t(index - 1)];
        entry->macMenu->removeAction(action);
        entry->items.erase(entry->items.begin() + (index - 1));
        entry->commands.erase(entry->commands.begin() + (index - 1));
        // A submenu's action has the submenu as its parent, so it is taken out of this menu but
        // not deleted; the submenu's entry still owns it.
        if (action->parent() == entry->macMenu.get())
            delete action;
    }
}

void CBartender::RemoveMenuCmd(int32_t command)
{
    RemoveMenuCommand(command, false);
}

void CBartender::RemoveAllMenuCmd(int16_t menuID, int32_t command)
{
    const MenuEntry* entry = Entry(menuID);
    const size_t count = entry != nullptr ? entry->items.size() : 0;
    for (size_t i = 0; i < count; ++i)
        RemoveMenuCmd(command);
}

void CBartender::SetDimOption(int16_t menuID, DimOption option)
{
    if (MenuEntry* entry = Entry(menuID))
        entry->dimOption = option;
}

void CBartender::SetUnchecking(int16_t menuID, bool uncheck)
{
    if (MenuEntry* entry = Entry(menuID))
        entry->unchecking = uncheck;
}

void CBartender::UpdateAllMenus()
{
    // A menu opened from inside an update must not start another.
    if (fUpdating)
        return;
    // Set before the chain is asked and cleared at the end. The catch below makes sure the end is
    // reached; otherwise later updates would return at once.
    fUpdating = true;
    for (const auto& entry : fEntries)
        for (QAction* action : entry->items) {
            // Submenu titles carry no command by which the chain could enable them again, so they
            // are not dimmed.
            if (action->isSeparator() || action->menu() != nullptr)
                continue;
            if (entry->dimOption == kDimAll)
                action->setEnabled(false);
            if (entry->unchecking) {
                action->setChecked(false);
                action->setCheckable(false);
            }
        }
    try {
        if (gGopher != nullptr)
            gGopher->UpdateMenus();
    } catch (...) {
        LogCaught();
        // A failing chain leaves the items dimmed, which sends nothing.
    }
    // Comes after the chain has answered, so Preferences and Quit end up enabled while at least
    // one counted menu of the bar is, whatever the chain left them as.
    SetSpecialMenuItemsEnabled(GetMenuBarState() != 0);
    fUpdating = false;
}

void CBartender::UpdateMenuBar()
{
    bool needed = fMenuBarChanged;
    fMenuBarChanged = false;
    // Goes through the whole table even when a repaint is already due, so that each titleEnabled
    // is brought up to date.
    for (const auto& entry : fEntries) {
        const bool enabled = entry->macMenu->isEnabled();
        if (enabled != entry->titleEnabled) {
            entry->titleEnabled = enabled;
            needed = true;
        }
    }
    if (!needed)
        return;
    if (fMenuBar)
        fMenuBar->update();
    // A bar deleted together with its window reads as null here and is skipped.
    for (const QPointer<QMenuBar>& bar : fHostedBars)
        if (bar)
            bar->update();
}

void CBartender::ScheduleRedraw()
{
    // One queued chore serves for many changes. Without an application nothing is queued, but
    // fMenuBarChanged stays set for the next UpdateMenuBar.
    if (fRedrawPending || gApplication == nullptr)
        return;
    fRedrawPending = true;
    gApplication->AssignUrgentChore(new CMBarChore);
}

// Made on first use and kept without a parent widget. Its list of actions is the model that the
// windows' bars are matched to.
QMenuBar* CBartender::GetMenuBar()
{
    if (!fMenuBar)
        fMenuBar = std::make_unique<QMenuBar>();
    return fMenuBar.get();
}

QMenuBar* CBartender::MakeHostedMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    // A shortcut is matched by the switchboard after the chain was asked, never by the bar itself.
    bar->setNativeMenuBar(false);
    // Bars whose windows are gone are dropped here, so the list does not grow with each window
    // opened and closed.
    std::erase_if(fHostedBars, [](const QPointer<QMenuBar>& each) { return each.isNull(); });
    fHostedBars.emplace_back(bar);
    // The actions are shared and not copied, so enabling or renaming a menu shows in all the bars
    // at once.
    bar->addActions(GetMenuBar()->actions());
    // F10 opens the first menu, as on the desktops' own programs; the arrow keys go on from there.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    // The bar is the context object, so the connection ends when the bar is deleted.
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        for (QAction* menu : bar->actions())
            if (menu->isVisible() && menu->isEnabled() && menu->menu() != nullptr) {
                bar->setActiveAction(menu);
                return;
            }
    });
    return bar;
}

void CBartender::SyncHostedMenuBars()
{
    // A menu's action may sit in several bars at once; each shows the bar's menus in its order.
    const QList<QAction*> menus = GetMenuBar()->actions();
    for (const QPointer<QMenuBar>& bar : fHostedBars) {
        if (!bar || bar->actions() == menus)
            continue;
        // actions() returns a list of its own, so removing from the bar does not disturb the loop.
        for (QAction* action : bar->actions())
            bar->removeAction(action);
        bar->addActions(menus);
    }
}

// Carries out an item as if the user had chosen it, and returns true if its command was sent.
// Unlike SendChosen it lets a failure of DoCommand reach the caller.
bool CBartender::ChooseItem(int16_t menuID, int16_t item)
{
    UpdateAllMenus();
    QAction* action = FindAction(menuID, item);
    if (action == nullptr || !action->isEnabled())
        return false;
    const int32_t command = FindCmdNumber(menuID, item);
    if (command == 0 || gGopher == nullptr)
        return false;
    gGopher->DoCommand(command);
    return true;
}

void CMBarChore::Perform(int32_t*)
{
    if (gBartender == nullptr)
        return;
    gBartender->UpdateMenuBar();
    // Cleared after the update, so a redraw asked for while painting is being arranged does not
    // queue a second chore.
    gBartender->fRedrawPending = false;
}

// ---- The Window menu ---------------------------------------------------------------------------------

void CBartender::AddStandardWindowMenu(uint32_t attributes)
{
    // Stored even when the menu exists already; a second call changes nothing else.
    fWindowMenuAttributes = attributes;
    if (Entry(kWindowMenuID) != nullptr)
        return;
    // The item and command lists stay empty here: FillWindowMenu puts actions straight into the
    // QMenu, each with its own handler, so UpdateAllMenus has nothing to dim.
    auto entry = std::make_unique<MenuEntry>();
    entry->menuID = kWindowMenuID;
    entry->macMenu = std::make_unique<QMenu>(QObject::tr("&Window"));
    // The chain does not dim it: its items are answered by the desktop when it is shown.
    entry->dimOption = kDimNone;
    entry->inBar = true;
    fWindowMenu = entry->macMenu.get();
    QObject::connect(fWindowMenu, &QMenu::aboutToShow, fWindowMenu, [this] { FillWindowMenu(); });
    QMenuBar* bar = GetMenuBar();
    QAction* before = nullptr;
    if (MenuEntry* help = Entry(kHelpMenuID); help != nullptr && help->inBar && !help->hierarchical)
        before = help->macMenu->menuAction();
    bar->insertMenu(before, fWindowMenu);
    fEntries.push_back(std::move(entry));
    // Filled now as well as on each opening, so the menu has its items before it is first shown.
    FillWindowMenu();
    fMenuBarChanged = true;
    SyncHostedMenuBars();
    ScheduleRedraw();
}

// Rebuilds the menu from scratch: Minimize, then the added commands, then a separator and the open
// windows. Before AddStandardWindowMenu has run it does nothing.
void CBartender::FillWindowMenu()
{
    if (fWindowMenu == nullptr)
        return;
    fWindowMenu->clear();
    CWindow* top = gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr;
    auto windowAction = [](QAction* action, CWindow* window) {
        QObject::connect(action, &QAction::triggered, action, [window] {
            // The window may have gone while the menu was open.
            if (gDesktop != nullptr && gDesktop->GetWindowIndex(window) > 0)
                window->Select();
        });
    };
    QAction* minimize = fWindowMenu->addAction(QObject::tr("Minimize"));
    minimize->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    minimize->setShortcutContext(Qt::WidgetShortcut);
    minimize->setEnabled(top != nullptr && top->GetMacWindow() != nullptr && !top->IsModal());
    QObject::connect(minimize, &QAction::triggered, minimize, [] {
        // The top window is asked for again when the item is chosen, as another one may have come
        // forward since the menu was filled.
        CWindow* front = gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr;
        if (front != nullptr && front->GetMacWindow() != nullptr)
            front->GetMacWindow()->showMinimized();
    });
    for (const WindowMenuCommand& command : fWindowMenuCommands) {
        QAction* action = fWindowMenu->addAction(command.text.Ref());
        // A command without a status function counts as enabled and unchecked.
        const auto [enabled, checked] = command.status ? command.status() : std::pair{true, false};
        action->setCheckable(true);
        action->setChecked(checked);
        action->setEnabled(enabled);
        // The number is copied into the handler, because command refers into a vector that may
        // move its elements when another command is added.
        QObject::connect(action, &QAction::triggered, action,
                         [number = command.command] { SendChosen(number); });
    }
    // Windows that already have a command of their own are collected here, so that they are not
    // listed a second time below.
    std::vector<CWindow*> named;
    for (const WindowMenuCommand& command : fWindowMenuCommands)
        if (command.window)
            named.push_back(command.window());
    bool separated = false;
    const int32_t count = gDesktop != nullptr ? gDesktop->GetNumWindows() : 0;
    for (int32_t index = 1; index <= count; ++index) {
        CWindow* window = gDesktop->NthWindow(index);
        if (window == nullptr || !window->IsVisible() || window->IsSheet() || window->IsFloating() ||
            std::find(named.begin(), named.end(), window) != named.end())
            continue;
        // The separator waits for the first window to be listed, so a menu without any does not
        // end in a bare line.
        if (!separated) {
            fWindowMenu->addSeparator();
            separated = true;
        }
        QAction* action = fWindowMenu->addAction(window->GetTitle().Ref());
        action->setCheckable(true);
        action->setChecked(window == top);
        // While a modal window runs, only it may come forward.
        action->setEnabled(top == nullptr || !top->IsModal() || window == top);
        windowAction(action, window);
    }
}

// May be called before the Window menu exists: the command is kept, and shows up once the menu is
// made.
void CBartender::AddWindowMenuCommand(WindowMenuCommand command)
{
    fWindowMenuCommands.push_back(std::move(command));
    FillWindowMenu();
}

QStringList CBartender::WindowMenuTitles() const
{
    QStringList titles;
    if (fWindowMenu == nullptr)
        return titles;
    // The menu may be stale, since it is otherwise filled on opening or when a command is added.
    // The cast is needed because refilling changes the QMenu's actions.
    const_cast<CBartender*>(this)->FillWindowMenu();
    // Window titles are what follows the separator: Minimize, separator, "Untitled" gives just
    // "Untitled".
    bool afterSeparator = false;
    for (const QAction* action : fWindowMenu->actions()) {
        if (action->isSeparator())
            afterSeparator = true;
        else if (afterSeparator)
            titles << action->text();
    }
    return titles;
}
