/*
 * Passes text and style bytes between the text panes and the system clipboard, with line ends made
 * uniform on reading.
 */
#include "framework/text/TextClipboard.h"

#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"

#include "platform/windowing/Clipboard.h"

namespace text_clipboard {

std::optional<QString> Text()
{
    // Line ends of other systems become the panes' own.
    std::optional<QString> text = platform::GetClipboardText();
    if (text) {
        // Pairs go first; otherwise "a\r\nb" would end up with two line ends instead of one.
        text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text->replace(u'\r', u'\n');
    }
    return text;
}

std::optional<std::vector<uint8_t>> Styles()
{
    return platform::GetClipboardFlavor(CClipboard::kStyleType);
}

void Put(const std::optional<QString>& text, const std::optional<std::vector<uint8_t>>& styles)
{
    if (!text) {
        platform::ClearClipboard();
    } else {
        std::vector<platform::ClipboardFlavor> own;
        if (styles)
            own.push_back(platform::ClipboardFlavor{CClipboard::kStyleType, *styles});
        platform::SetClipboard(*text, own);
    }
    // The write goes straight to the platform, so the clipboard window has to be refreshed here.
    if (gClipboard != nullptr)
        gClipboard->UpdateDisplay();
}

}  // namespace text_clipboard
