#pragma once

#include "core/types/LongRect.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <string>
#include <vector>

// A dialog resource, readable text, one file per id ("dialogs/<id>.txt"), lines of "key: value":
//   bounds: top left bottom right   (global)       proc: 1 (0 and 8 give scroll bars and a size box)
//   goAway: 0 or 1                                  title: the window title
//   items: the item list's id                       position: a position code, such as 0x280A
//   theme: 1 for the themed dialog background
struct DialogResource {
    Rect bounds{80, 80, 260, 440};
    int16_t procID = 1;
    bool goAway = false;
    int16_t itemsID = 0;
    TCFString title;
    uint16_t position = 0;
    bool theme = false;
};

// One item of an item list. Lines of "ditl/<id>.txt":
//   <kind> <top> <left> <bottom> <right> [<number>] [text]
// kinds: button, check, radio, static, edit, icon (number: the icon id), picture (number: its id; the
// place is kept as a plain pane), user, popup (number: the menu id), control (number: the 'CNTL' id),
// class (text: the name of a pane class, made by the installed pane maker). A
// leading "-" on the kind ("-static") makes an item that takes no clicks. "#" starts a comment line.
struct DialogItem {
    enum class Kind {
        kUser,
        kButton,
        kCheckBox,
        kRadio,
        kControl,
        kPopup,
        kStaticText,
        kEditText,
        kIcon,
        kPicture,
        kClass
    };
    Kind kind = Kind::kUser;
    Rect bounds;
    bool enabled = true;
    int16_t resourceID = 0;
    TCFString text;
};

// -192 when missing, -50 when a line cannot be read.
DialogResource LoadDialogResource(int16_t id);
DialogResource ParseDialogResource(const std::string& text);
std::vector<DialogItem> LoadDialogItems(int16_t id);
std::vector<DialogItem> ParseDialogItems(const std::string& text);

// The window positioning method of a position code (1 ... 9), 0 for none: the decorator centres.
int16_t PositionMethod(uint16_t code);
