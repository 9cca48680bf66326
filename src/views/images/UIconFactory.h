#pragma once

#include "core/types/TFSSpec.h"
#include "framework/controls/TIconRef.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

// Icon families: a big-endian header of the type 'icns' and the total length, then elements, each a
// four-character type, its length with its 8-byte header, and its data. Our families hold PNG
// renderings ('icp4' 16, 'icp5' 32, 'ic07' 128, 'ic08' 256 pixels) and may hold a picture element
// ('PICT', PNG bytes).
namespace icns {
constexpr uint32_t kFamily = uint32_t(platform::FourCharCode("icns"));
constexpr uint32_t kPicture = uint32_t(platform::FourCharCode("PICT"));
constexpr uint32_t kHeaderSize = 8;
}  // namespace icns

// One element of a family.
struct IconFamilyElement {
    uint32_t type = 0;
    QByteArray data;
};

// Whole icon families between icons, the clipboard, byte buffers and files.
class UIconFactory {
public:
    // The clipboard holds an icon family.
    static bool HavePasteableIcon();
    // Replaces the clipboard with the icon's family; nothing for a null icon.
    static void IconToScrap(const TIconRef& icon);
    // Null when the clipboard holds no valid family.
    static TIconRef IconFromScrap();
    // The byte size of the icon's complete family; 0 when none can be made.
    static int32_t GetIconSizeOnDisk(const TIconRef& icon);
    // The family's bytes into the buffer: 0, or -108 (and nothing written) when it does not fit, or
    // -50 for a null icon.
    static int32_t Dump(const TIconRef& icon, std::span<uint8_t> buffer);
    // Null for no bytes or bytes that are not a valid family.
    static TIconRef IconFromBuffer(std::span<const uint8_t> family);
    // The file's picture made into an icon, or else the icon the desktop shows for the file.
    static TIconRef IconFromFileOrContents(const TFSSpec& file);

    // The complete family of an icon; empty for a null icon.
    static QByteArray FamilyOf(const TIconRef& icon);
    // The elements of a family in order; none for bytes that are not one whole family.
    static std::vector<IconFamilyElement> ReadFamily(std::span<const uint8_t> bytes);
    // A family holding only the picture element.
    static QByteArray FamilyWithPicture(const QByteArray& picture);
};
