#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The system side of the clipboard. Our own kinds of data go as "application/x-quilvar-<type>"
// with the four-character type in hex, beside the text or image others read. Main thread only.
namespace platform {

// Replaces the clipboard with the given flavours; the first with text or an image is what other
// programs see.
struct ClipboardFlavor {
    uint32_t type = 0;  // 'TEXT' text, 'PICT' image, others our own
    std::vector<uint8_t> data;
};
void SetClipboard(const QString& text, const std::vector<ClipboardFlavor>& own = {},
                  const QImage& image = QImage());
std::optional<QString> GetClipboardText();
std::optional<QImage> GetClipboardImage();
std::optional<std::vector<uint8_t>> GetClipboardFlavor(uint32_t type);
bool ClipboardHasFlavor(uint32_t type);
void ClearClipboard();
// Grows each time the clipboard changes, also by another program.
uint32_t ClipboardChangeCount();

}  // namespace platform
