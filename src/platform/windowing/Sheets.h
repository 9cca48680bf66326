#pragma once

#include "core/types/LongRect.h"
#include "core/types/TCFString.h"
#include "platform/windowing/Windows.h"

#include <array>
#include <cstdint>
#include <vector>

// One item of an alert's item list.
struct tAlertItemInfo {
    int16_t type = 0;  // 4 button, 8 static text, 32 icon
    int16_t itemNumber = 0;
    Rect bounds;
    TCFString text;
    int16_t iconID = 0;
};

// Letters that click sheet items: bytes 1, 2 and 3 for items 1 (default), 2 (cancel) and 3 (other).
using tKeyMapping = std::array<uint8_t, 8>;

// Button i + 1 that is neither default nor cancel and has a title gets its upper-cased first letter.
tKeyMapping CreateKeyMapping(const std::vector<tAlertItemInfo>& buttons, int16_t defaultItem,
                             int16_t cancelItem);

constexpr int16_t kAlertStopAlert = 0;
constexpr int16_t kAlertNoteAlert = 1;
constexpr int16_t kAlertCautionAlert = 2;
constexpr int16_t kAlertPlainAlert = 3;

// What the framework does around a sheet: its window layer implements it (the parent's view goes
// inactive and the menu bar is dimmed while a sheet runs). Without one, only the window layer's part
// is done.
class ISheetHost {
public:
    virtual ~ISheetHost() = default;
    virtual void DeactivateWindow(WindowRef parent) = 0;
    virtual void ActivateWindow(WindowRef parent) = 0;
    virtual void DisableMenuBar() = 0;
    virtual void RestoreMenuBar() = 0;
};
ISheetHost* SetSheetHost(ISheetHost* host);

// Sheet answers.
constexpr int16_t kSheetDefault = 1;
constexpr int16_t kSheetCancel = 2;
constexpr int16_t kSheetOther = 3;

class USheets {
public:
    static bool UsingSheets() { return true; }
    // Runs `sheet` (a widget whose buttons send kHICommandOK, kHICommandCancel or kHICommandOther, see
    // SetControlCommand) modally on `parent` (null: the front window) until one of those commands:
    // 1 for OK, 2 for Cancel, 3 for Other. The parent cannot be closed meanwhile. A letter key equal to
    // byte 1, 2 or 3 of `keys` clicks that item. Throws LException -50 for a null sheet.
    static int16_t RunModalSheetWindow(QWidget* sheet, const tKeyMapping* keys, WindowRef parent = nullptr);
    // A standard sheet with the message, the explanation when given and an OK button, run on `window`.
    static void PostMessage(const TCFString& message, WindowRef window, int16_t alertType,
                            const TCFString* explanation);
    static bool DoesWindowHaveSheetAttached(WindowRef window);
    // The sheet a window shows, or null.
    static QWidget* GetAttachedSheet(WindowRef window);
};
