#pragma once

#include <cstdint>

// The command numbers that climb the command chain. A menu item carries its number behind "#" at
// the end of its text.
constexpr int32_t cmdNull = 0;
constexpr int32_t cmdQuit = 1;
constexpr int32_t cmdNew = 2;
constexpr int32_t cmdOpen = 3;
constexpr int32_t cmdClose = 4;
constexpr int32_t cmdSave = 5;
constexpr int32_t cmdSaveAs = 6;
constexpr int32_t cmdRevert = 7;
constexpr int32_t cmdPageSetup = 8;
constexpr int32_t cmdPrint = 9;
constexpr int32_t cmdUndo = 16;
constexpr int32_t cmdCut = 18;
constexpr int32_t cmdCopy = 19;
constexpr int32_t cmdPaste = 20;
constexpr int32_t cmdClear = 21;
constexpr int32_t cmdToggleClip = 22;
constexpr int32_t cmdSelectAll = 23;
// Text styles 30 to 37.
constexpr int32_t cmdPlain = 30;
constexpr int32_t cmdBold = 31;
constexpr int32_t cmdItalic = 32;
constexpr int32_t cmdUnderline = 33;
constexpr int32_t cmdOutline = 34;
constexpr int32_t cmdShadow = 35;
constexpr int32_t cmdCondense = 36;
constexpr int32_t cmdExtend = 37;
// Alignments 40 to 42 and line spacings 50 to 52.
constexpr int32_t cmdAlignLeft = 40;
constexpr int32_t cmdAlignCenter = 41;
constexpr int32_t cmdAlignRight = 42;
constexpr int32_t cmdSingleSpace = 50;
constexpr int32_t cmdOneHalfSpace = 51;
constexpr int32_t cmdDoubleSpace = 52;
constexpr int32_t cmdOK = 100;
constexpr int32_t cmdCancel = 101;

// Item k of the Help menu is 'Hela' + k.
constexpr int32_t cmdHelpBase = int32_t(0x48656C61);  // 'Hela'
constexpr int16_t kHelpMenuID = -16490;
// The menu-item text delimiter before its command number.
constexpr char kDelimiterString[] = "#";

// The number of an item that has no command of its own: -(menuID * 65536 + item).
constexpr int32_t MenuItemCommand(int16_t menuID, int16_t item)
{
    return -(int32_t(menuID) * 65536 + item);
}

// The Preferences item, which the bartender enables with the Quit item and the Help menu.
constexpr int32_t cmdPreferences = int32_t(0x70726566);  // 'pref'
