/*
 * Turns icons into icon families and back, with the family as plain bytes in between. Writing
 * renders the icon at each size of a table, packs each rendering as an element and adds the family
 * header last, when the total length is known. Reading checks the whole structure first, then
 * picks one element to make the icon. No state is kept, so asking for a family's size and then for
 * its bytes renders the icon twice.
 */
#include "views/images/UIconFactory.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "platform/Errors.h"
#include "platform/windowing/Clipboard.h"
#include "platform/windowing/EventHandlers.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <array>
#include <cstring>

namespace {

using platform::FourCharCode;

struct Element {
    uint32_t type = 0;
    int side = 0;
};

// The renderings a family holds, smallest first.
constexpr std::array<Element, 4> kRenderings{{{uint32_t(FourCharCode("icp4")), 16},
                                              {uint32_t(FourCharCode("icp5")), 32},
                                              {uint32_t(FourCharCode("ic07")), 128},
                                              {uint32_t(FourCharCode("ic08")), 256}}};

// Most significant byte first, whatever the machine's own order: 0x00000108 is appended as 00 00
// 01 08.
void AppendU32(QByteArray& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

void AppendElement(QByteArray& family, uint32_t type, const QByteArray& data)
{
    AppendU32(family, type);
    // The stored length includes the element's own header, so 100 bytes of data are recorded as
    // 108.
    AppendU32(family, uint32_t(data.size()) + icns::kHeaderSize);
    family.append(data);
}

QByteArray Finished(QByteArray elements)
{
    QByteArray family;
    AppendU32(family, icns::kFamily);
    // The total counts the family header as well: a single element of 108 bytes gives 116.
    AppendU32(family, uint32_t(elements.size()) + icns::kHeaderSize);
    family.append(elements);
    return family;
}

}  // namespace

std::vector<IconFamilyElement> UIconFactory::ReadFamily(std::span<const uint8_t> bytes)
{
    std::vector<IconFamilyElement> elements;
    BitIO in = BitIO::ForReading(bytes);
    // The size test comes first so that the type is read only when a whole header is there.
    if (bytes.size() < icns::kHeaderSize || in.GetUInt32() != icns::kFamily)
        return {};
    const uint32_t total = in.GetUInt32();
    // The buffer may be longer than the family; bytes past the total are ignored.
    if (total < icns::kHeaderSize || total > bytes.size())
        return {};
    while (in.GetBytePosition() + int64_t(icns::kHeaderSize) <= int64_t(total)) {
        const uint32_t type = in.GetUInt32();
        const uint32_t length = in.GetUInt32();
        // The lower bound is tested first, because a length under 8 would wrap round in the
        // unsigned subtraction. The sum is taken in 64 bits so that a huge length cannot overflow
        // it.
        if (length < icns::kHeaderSize || in.GetBytePosition() + int64_t(length - icns::kHeaderSize) > total)
            return {};
        QByteArray data(qsizetype(length - icns::kHeaderSize), Qt::Uninitialized);
        if (in.GetBytes(data.data(), data.size()) != data.size())
            return {};
        elements.push_back(IconFamilyElement{type, std::move(data)});
    }
    // Elements must fill the total exactly. With a total of 120 and one element of 108, reading
    // stops at 116, and the 4 bytes left over make the family invalid.
    if (in.GetBytePosition() != int64_t(total))
        return {};
    return elements;
}

QByteArray UIconFactory::FamilyOf(const TIconRef& icon)
{
    if (icon.IsNull())
        return QByteArray();
    QByteArray elements;
    for (const Element& element : kRenderings) {
        const QPixmap picture = icon.Icon().pixmap(QSize(element.side, element.side));
        // A size the icon cannot supply is left out, so a family may hold fewer elements than the
        // table.
        if (picture.isNull())
            continue;
        QImage square(element.side, element.side, QImage::Format_ARGB32);
        // Clears the border that a smaller rendering leaves: 48 pixels on the 128 square leave 40
        // on each side.
        square.fill(Qt::transparent);
        const QImage drawn = picture.toImage();
        // A smaller rendering is centred on its square.
        for (int y = 0; y < drawn.height() && y < element.side; ++y)
            for (int x = 0; x < drawn.width() && x < element.side; ++x)
                square.setPixel(x + (element.side - drawn.width()) / 2,
                                y + (element.side - drawn.height()) / 2, drawn.pixel(x, y));
        const QByteArray png = UQTUtilsPictures::GWorldToPicture(square, nullptr);
        if (!png.isEmpty())
            AppendElement(elements, element.type, png);
    }
    if (elements.isEmpty())
        return QByteArray();
    return Finished(elements);
}

QByteArray UIconFactory::FamilyWithPicture(const QByteArray& picture)
{
    QByteArray elements;
    AppendElement(elements, icns::kPicture, picture);
    return Finished(elements);
}

bool UIconFactory::HavePasteableIcon()
{
    // Tests only that bytes are present, not that they parse, so IconFromScrap may still answer
    // null after a true here.
    const auto data = platform::GetClipboardFlavor(icns::kFamily);
    return data && !data->empty();
}

void UIconFactory::IconToScrap(const TIconRef& icon)
{
    const QByteArray family = FamilyOf(icon);
    // Leaves the clipboard's present contents alone when there is nothing to put there.
    if (family.isEmpty())
        return;
    platform::ClipboardFlavor flavour;
    flavour.type = icns::kFamily;
    flavour.data.assign(family.begin(), family.end());
    platform::SetClipboard(QString(), {flavour});
}

TIconRef UIconFactory::IconFromScrap()
{
    const auto data = platform::GetClipboardFlavor(icns::kFamily);
    if (!data)
        return TIconRef();
    return IconFromBuffer(*data);
}

int32_t UIconFactory::GetIconSizeOnDisk(const TIconRef& icon)
{
    return int32_t(FamilyOf(icon).size());
}

int32_t UIconFactory::Dump(const TIconRef& icon, std::span<uint8_t> buffer)
{
    const QByteArray family = FamilyOf(icon);
    if (family.isEmpty())
        return kErrParam;
    // Tested against the family rendered by this call, before any byte is copied.
    if (buffer.size() < size_t(family.size()))
        return kErrNotEnoughMemory;
    std::memcpy(buffer.data(), family.constData(), size_t(family.size()));
    return noErr;
}

TIconRef UIconFactory::IconFromBuffer(std::span<const uint8_t> family)
{
    if (family.empty())
        return TIconRef();
    const auto elements = ReadFamily(family);
    // The largest rendering makes the icon; a family of a picture alone takes the picture.
    const QByteArray* best = nullptr;
    // Starting at 0 lets any known rendering replace a picture, even one that came earlier in the
    // family. Among renderings of equal size the first stays, since the comparison is strict.
    int bestSide = 0;
    for (const auto& [type, data] : elements) {
        for (const Element& element : kRenderings)
            if (element.type == type && element.side > bestSide) {
                // Points into `elements`, which must stay unchanged until the icon has been built.
                best = &data;
                bestSide = element.side;
            }
        if (type == icns::kPicture && best == nullptr)
            best = &data;
    }
    if (best == nullptr)
        return TIconRef();
    // A valid family may still hold data that makes the constructor throw; callers get a null icon
    // instead of the exception.
    try {
        return TIconRef(*best);
    } catch (const LException&) {
        return TIconRef();
    }
}

TIconRef UIconFactory::IconFromFileOrContents(const TFSSpec& file)
{
    const PicHandle picture = UQTUtilsPictures::FileToPicture(file, 0);
    if (!picture.isEmpty()) {
        // Wrapping the picture as a family lets IconFromBuffer build the icon; if that gives null,
        // the file's own icon is used below.
        const QByteArray family = FamilyWithPicture(picture);
        const TIconRef icon = IconFromBuffer(
            std::span(reinterpret_cast<const uint8_t*>(family.constData()), size_t(family.size())));
        if (!icon.IsNull())
            return icon;
    }
    return TIconRef(file);
}
