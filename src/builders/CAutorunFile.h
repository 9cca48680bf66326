#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <vector>

// One extra verb of the disc's context menu on Windows.
struct CAutorunMenuItemEntry {
    TCFString verb;     // the key under "shell\"
    TCFString text;     // what the menu shows
    TCFString command;  // the command line it runs

    // The entry's two lines, without the line break that follows the second.
    TCFString GetAsString() const;
};

// The text of a disc's AUTORUN.INF: the program Windows starts, the icon and the label it shows.
class CAutorunFile {
public:
    void SetAppFilePath(const TCFString& path);
    void SetIcon(const TCFString& icon) { fIcon = icon; }
    void SetLabel(const TCFString& label) { fLabel = label; }
    void AddMenuItem(CAutorunMenuItemEntry entry) { fMenu.push_back(std::move(entry)); }

    // Every line ends with CR LF.
    TCFString GetAsString() const;
    // The text in Windows-1252 when every character fits, else in UTF-16 little-endian without a
    // byte-order mark; no terminating zero.
    std::vector<uint8_t> GetAsBytes() const;

private:
    TCFString fOpenLine;
    TCFString fIcon;
    TCFString fLabel;
    std::vector<CAutorunMenuItemEntry> fMenu;
};

// Windows-1252 bytes of the text, or false when a character has no place in that code page.
bool EncodeWindows1252(const TCFString& text, std::vector<uint8_t>& out);
