/*
 * Exercises the menu object on its own, with no application or director: how item texts carry
 * command numbers, how items and menus are found, inserted, renamed and removed, and how the bar
 * is switched. The tests that need menus each build a CBartender of their own from menu bar 1, so
 * changes do not carry over. Menus go by ID and items by position from 1. An insertion or removal
 * shifts the items below it, which is why positions are looked up again after a change.
 */
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"

#include "core/LException.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

TEST(Bartender, ItemTextsGiveTheirCommandNumbers)
{
    struct Case {
        const char* resource;
        const char* shown;
        int32_t command;
    };
    for (const Case& each : {Case{"Save#5", "Save", 5}, Case{"Print…#6", "Print…", 6},
                             Case{"Plain", "Plain", 0}, Case{"Odd#x", "Odd", 0}, Case{"Two#3#4", "Two", 0}}) {
        // The text is shortened in place and the number returned. It is cut at the first "#" even
        // when what follows is no number: "Two#3#4" leaves "Two" and gives 0.
        TCFString text(QString::fromUtf8(each.resource));
        EXPECT_EQ(CBartender::ParseItemString(&text), each.command) << each.resource;
        EXPECT_EQ(text.Ref(), QString::fromUtf8(each.shown));
    }
}

TEST(Bartender, MenusComeFromTheResources)
{
    CBartender bartender(1, 0, false);
    int16_t menu = 0;
    int16_t item = 0;
    ASSERT_TRUE(bartender.FindMenuItem(cmdSave, &menu, &item));
    EXPECT_EQ(menu, 2);
    EXPECT_EQ(bartender.FindCmdNumber(menu, item), cmdSave);
    EXPECT_EQ(bartender.FindAction(menu, item)->text(), QStringLiteral("Save"));
    // An item without a number and one beyond the menu's items.
    EXPECT_EQ(bartender.FindCmdNumber(1, 1), 0);
    // A position past the end still gets a number, worked out from menu and item, while an unknown
    // menu such as 99 gives 0.
    EXPECT_EQ(bartender.FindCmdNumber(1, 40), MenuItemCommand(1, 40));
    EXPECT_EQ(bartender.FindCmdNumber(kHelpMenuID, 2), cmdHelpBase + 2);
    EXPECT_EQ(bartender.FindCmdNumber(99, 1), 0);
    // One bit for each menu of the bar: three menus give binary 111, which is 7.
    EXPECT_EQ(bartender.GetMenuBarState(), 0x7u);
}

TEST(Bartender, CommandsAreFoundRenamedAndRemoved)
{
    CBartender bartender(1, 0, false);
    // Position 0 inserts at the top. Position 30 lies past the end of the menu, so the second item
    // lands at the bottom.
    bartender.InsertMenuCmd(500, TCFString(QStringLiteral("Extra")), 3, 0);
    bartender.InsertMenuCmd(500, TCFString(QStringLiteral("Second")), 3, 30);
    int16_t menu = 0;
    int16_t item = 0;
    ASSERT_TRUE(bartender.FindMenuItem(500, &menu, &item));
    EXPECT_EQ(item, 1);  // the first of two with the number
    bartender.SetCmdText(500, TCFString(QStringLiteral("Renamed")));
    EXPECT_EQ(bartender.FindItemText(3, TCFString(QStringLiteral("Renamed"))), 1);
    // Removes only the first item with the number, so the lookup now finds the one at the bottom.
    bartender.RemoveMenuCmd(500);
    ASSERT_TRUE(bartender.FindMenuItem(500, &menu, &item));
    EXPECT_GT(item, 5);
    // With its separator: only when it is not the first item.
    ASSERT_TRUE(bartender.FindMenuItem(cmdToggleClip, &menu, &item));
    const int16_t before = item;
    bartender.RemoveMenuCommand(cmdToggleClip, true);
    EXPECT_FALSE(bartender.FindMenuItem(cmdToggleClip, &menu, &item));
    ASSERT_TRUE(bartender.FindMenuItem(500, &menu, &item));
    // Two lines must have gone. Say the command stood at 9, its separator at 8 and "Second" at 10:
    // removing both moves "Second" to 8, one less than 9, while removing the command alone would
    // leave it at 9.
    EXPECT_EQ(item, before - 1);
}

TEST(Bartender, MenuAddedTwiceLeavesAfterTwoRemovals)
{
    CBartender bartender(1, 0, false);
    // Menu 2 is already in the bar, so this add only raises its use count to two. The first
    // removal takes that back, and the second takes the menu and its commands away.
    bartender.AddMenu(2, true, 0);
    bartender.RemoveMenu(2);
    EXPECT_NE(bartender.FindMacMenu(2), nullptr);
    bartender.RemoveMenu(2);
    EXPECT_EQ(bartender.FindMacMenu(2), nullptr);
    int16_t menu = 0;
    int16_t item = 0;
    EXPECT_FALSE(bartender.FindMenuItem(cmdSave, &menu, &item));
}

TEST(Bartender, HelpMenuItemsCarryHelpCommands)
{
    CBartender bartender(1, 0, false);
    EXPECT_EQ(bartender.AddHelpMenu(16), 0);
    ASSERT_NE(bartender.FindMacMenu(kHelpMenuID), nullptr);
    EXPECT_EQ(bartender.FindCmdNumber(kHelpMenuID, 1), cmdHelpBase + 1);
    EXPECT_EQ(bartender.AddHelpMenu(16), 1);  // a second call appends nothing
    // The help menu adds a fourth bit: 7 + 8 = 15.
    EXPECT_EQ(bartender.GetMenuBarState(), 0xFu);
}

TEST(Bartender, SubmenusItemTextsAndSwitchingTheBar)
{
    CBartender bartender(1, 0, false);
    QMenuBar* bar = bartender.GetMenuBar();
    // Reads the bar afresh at each call through the one pointer taken above, so the same QMenuBar
    // object has to survive the switches further down.
    const auto titles = [bar] {
        QStringList shown;
        for (QAction* menu : bar->actions())
            shown << menu->text();
        return shown;
    };

    // Menu 16 as a submenu at the top of the Edit menu, carrying its own command number.
    bartender.InsertHierMenu(16, 777, 3, -1);
    QMenu* edit = bartender.FindMacMenu(3);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->actions().front()->menu(), bartender.FindMacMenu(16));
    EXPECT_EQ(bartender.GetItemText(edit, 1).Ref(), QStringLiteral("&Help"));
    EXPECT_EQ(bartender.FindCmdNumber(3, 1), 777);
    EXPECT_EQ(titles(), (QStringList{"Application", "&File", "&Edit"}));  // not a menu of the bar
    bartender.InsertHierMenu(16, 778, 99, 0);                             // no such parent
    // The insertion under an unknown parent is ignored, and no menu 99 comes into being.
    EXPECT_EQ(bartender.FindMenuIndex(99), 0);

    // Item 2 is the former first item, pushed down by the submenu. The position 99 and the null
    // menu below are accepted: the one changes nothing, the other gives an empty text.
    bartender.SetItemText(edit, 2, TCFString(QStringLiteral("Undo Typing")));
    EXPECT_EQ(bartender.GetItemText(edit, 2).Ref(), QStringLiteral("Undo Typing"));
    bartender.SetItemText(edit, 99, TCFString(QStringLiteral("nowhere")));
    EXPECT_TRUE(bartender.GetItemText(nullptr, 1).IsEmpty());
    bartender.SetMenuMarkChar(3, '*');
    EXPECT_EQ(bartender.GetMenuMarkChar(3), '*');
    EXPECT_EQ(bartender.GetMenuMarkChar(99), 0);
    bartender.EnableAllItemsOfMenu(edit);
    EXPECT_TRUE(bartender.IsCmdEnabled(cmdPaste));

    // Every item with the command goes, however many there are.
    bartender.InsertMenuCmd(900, TCFString(QStringLiteral("One")), 2, 0);
    // Both go in at the top, so the two items lie side by side. A removal that stepped on after
    // each deletion would skip the second.
    bartender.InsertMenuCmd(900, TCFString(QStringLiteral("Two")), 2, 0);
    bartender.RemoveAllMenuCmd(2, 900);
    int16_t menu = 0;
    int16_t item = 0;
    EXPECT_FALSE(bartender.FindMenuItem(900, &menu, &item));

    // Switching to a bar that cannot be read leaves the bar; switching brings its menus back after
    // the application menu.
    EXPECT_THROW(bartender.SwitchMenuBars(77), LException);
    EXPECT_EQ(titles(), (QStringList{"Application", "&File", "&Edit"}));
    // File is taken out first, so the titles can match again only if switching to the bar already
    // in use really rebuilds it.
    bartender.DeleteFromBar(2);
    bartender.SwitchMenuBars(1);
    EXPECT_EQ(titles(), (QStringList{"Application", "&File", "&Edit"}));
}
