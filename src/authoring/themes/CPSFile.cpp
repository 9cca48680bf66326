/*
 * Loads a whole layered document into memory and indexes it; pixel data stays in fBytes and is
 * recorded as offsets. Both public loading constructors check the size and then call Parse, which
 * runs three steps in file order, since each leaves the version or the offset that the next one
 * needs. ParseLayerInfo reads the records through ParseLayerRecord and ParseLayerBlocks, then
 * assigns the channel offsets. The getters work on the finished fLayers, whose numbers start at 1
 * in file order, so that 0 can stand for the whole document or for nothing found.
 */
#include "authoring/themes/CPSFile.h"

#include "authoring/themes/PSFormat.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "platform/ByteStream.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

using namespace psformat;
using platform::BigEndianReader;

namespace {

// A non-empty document-level block under one of these three keys holds a layer list for
// ParseLayerInfo.
constexpr int32_t kKeyLayers = FourCharCode("Layr");
constexpr int32_t kKeyLayers16 = FourCharCode("Lr16");
constexpr int32_t kKeyLayers32 = FourCharCode("Lr32");
// For these three keys the presence of the block is enough to set fMergedAlpha; its contents are
// not read.
constexpr int32_t kKeyMergedAlpha16 = FourCharCode("Mt16");
constexpr int32_t kKeyMergedAlpha32 = FourCharCode("Mt32");
constexpr int32_t kKeyMergedAlpha = FourCharCode("MTrn");
constexpr int32_t kKeyUnicodeName = FourCharCode("luni");
constexpr int32_t kKeyLayerID = FourCharCode("lyid");
constexpr int32_t kKeySection = FourCharCode("lsct");
constexpr int32_t kKeyNamedSource = FourCharCode("lnsr");
constexpr int32_t kKeyFillOpacity = FourCharCode("iOpa");
constexpr int32_t kKeyTypeShape = FourCharCode("TySh");
constexpr int32_t kKeyOldTypeShape = FourCharCode("tySh");
constexpr int32_t kKeyEffects = FourCharCode("lrFX");
constexpr int32_t kSectionSource = FourCharCode("lset");
constexpr int32_t kEffectCommon = FourCharCode("cmnS");
constexpr int32_t kEffectDropShadow = FourCharCode("dsdw");

[[noreturn]] void Refuse()
{
    LException::Throw(kErrParam);
}

// Bytes [offset, offset + length) of a block, or a refusal when they are not all inside it.
void Require(uint64_t offset, uint64_t length, uint64_t size)
{
    // The length is compared with what is left behind the offset, not added to it, so no large
    // value can overflow the test. The first condition keeps the subtraction from going below
    // zero.
    if (offset > size || length > size - offset)
        Refuse();
}

uint64_t RoundUp(uint64_t value, uint64_t unit)
{
    // With a unit of 4, 5 gives 8 and 8 stays 8.
    return (value + unit - 1) / unit * unit;
}

// A length stored in 8 bytes keeps only its low 32 bits in use: one that needs more cannot fit a
// document of at most 0x7FFFF000 bytes.
uint32_t ReadLength(BigEndianReader& in, bool large)
{
    if (!large)
        return in.U32();
    const uint64_t length = in.U64();
    if (length > UINT32_MAX)
        Refuse();
    return static_cast<uint32_t>(length);
}

bool IsBlockSignature(uint32_t signature)
{
    return signature == uint32_t(kBlockSignature) || signature == uint32_t(kLargeBlockSignature);
}

// UTF-16 code units (big-endian bytes) into at most size - 1 bytes of UTF-8 and a NUL.
void UnitsToUTF8(std::span<const uint8_t> units, char* dst, size_t size)
{
    size_t at = 0;
    // An odd byte at the end is ignored. The test further down cuts the text only between whole
    // characters and keeps one byte for the NUL, so the size must be at least 1.
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const uint32_t c = uint32_t(units[i]) << 8 | units[i + 1];
        char bytes[3];
        size_t n = 0;
        if (c < 0x80) {
            bytes[n++] = char(c);
        } else if (c < 0x800) {
            bytes[n++] = char(0xC0 | (c >> 6));
            bytes[n++] = char(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = char(0xE0 | (c >> 12));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (c & 0x3F));
        }
        if (at + n + 1 > size)
            break;
        std::memcpy(dst + at, bytes, n);
        at += n;
    }
    dst[at] = 0;
}

}  // namespace

CPSFile::CPSFile(const TFSSpec& document) : fDocument(document)
{
    if (!document.IsValid())
        Refuse();
    fName = document.GetName();
    platform::File file;
    int64_t size = 0;
    if (const int32_t error = file.Open(document.GetPOSIXPath(), platform::OpenMode::kRead))
        LException::Throw(error);
    if (const int32_t error = file.GetSize(size))
        LException::Throw(error);
    // The check comes before the resize, so an oversized file gets its own message instead of a
    // huge allocation. The name is set earlier because that message quotes it.
    CheckSize(size);
    try {
        fBytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    if (const int32_t error = file.ReadAllAt(0, fBytes))
        LException::Throw(error);
    Parse();
}

CPSFile::CPSFile(std::vector<uint8_t> bytes, const TCFString& name) : fName(name), fBytes(std::move(bytes))
{
    CheckSize(int64_t(fBytes.size()));
    Parse();
}

void CPSFile::CheckSize(int64_t size) const
{
    if (size < kHeaderSize)
        Damaged("it is too short to be a layered picture");
    if (size > kMaxFileSize)
        LException::Throw(kErrFormatLimit, QuotedName(fName) + TCFString(" is larger than a layered picture "
                                                                         "can be read, at 2 GB."));
}

void CPSFile::Damaged(const char* what) const
{
    // A document parsed from bytes has no valid file, so its given name takes the place of the
    // path.
    FailDamaged(fDocument.IsValid() ? fDocument.GetPOSIXPath() : fName.UTF8(), what);
}

bool CPSFile::IsPSFile(const TFSSpec& document)
{
    try {
        if (!document.IsValid())
            return false;
        platform::File file;
        int64_t size = 0;
        // The order matters: the size is compared only after the file was opened and its size
        // obtained.
        if (file.Open(document.GetPOSIXPath(), platform::OpenMode::kRead) != 0 || file.GetSize(size) != 0 ||
            size < kHeaderSize || size > kMaxFileSize)
            return false;
        std::vector<uint8_t> head(kHeaderSize);
        if (file.ReadAllAt(0, head) != 0)
            return false;
        CPSFile probe;  // only the header is looked at
        probe.fBytes = std::move(head);
        probe.ParseHeader();
        return true;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool CPSFile::HasPSFileInfo(const TFSSpec& document)
{
    if (!document.IsValid() || !document.Exists())
        return false;
    const TCFString name = document.GetName();
    // The name alone can decide. Type codes are fetched only for other suffixes, and the contents
    // are never opened here, unlike in IsPSFile.
    if (name.HasSuffix(TCFString(".psd")) || name.HasSuffix(TCFString(".psb")))
        return true;
    uint32_t creator = 0, type = 0;
    try {
        UFSSpec::GetCreatorAndType(document, creator, type);
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
    return type == uint32_t(FourCharCode("8BPS")) || type == uint32_t(FourCharCode("8BPB"));
}

// Tells whether the length behind a block's key takes 8 bytes instead of 4. A wrong answer would
// misplace the block's data and every block after it, so both block loops must ask here before
// they read a length.
bool CPSFile::IsLargeTag(int32_t version, uint32_t signature, uint32_t key)
{
    if (signature == uint32_t(kLargeBlockSignature))
        return true;
    if (key == uint32_t(FourCharCode("lnkD")))
        return true;
    // The large signature and the key above decide in either version; the keys below have wide
    // lengths in version 2 only.
    if (version != 2)
        return false;
    static constexpr int32_t kLargeKeys[] = {FourCharCode("MTrn"), FourCharCode("Mt16"), FourCharCode("Mt32"),
                                             FourCharCode("Layr"), FourCharCode("Lr16"), FourCharCode("Lr32"),
                                             FourCharCode("LMsk"), FourCharCode("FMsk"), FourCharCode("lnk2"),
                                             FourCharCode("FEid"), FourCharCode("FXid"), FourCharCode("Alph"),
                                             FourCharCode("PxSD")};
    return std::find(std::begin(kLargeKeys), std::end(kLargeKeys), int32_t(key)) != std::end(kLargeKeys);
}

void CPSFile::Parse()
{
    // Every read goes through the bounded reader; one that runs past the document is damage.
    try {
        // The header must come first, as its version sets the width of later lengths. The image
        // resources come next because their end is where the layer section starts.
        ParseHeader();
        ParseImageResources();
        ParseLayerAndMaskInfo();
    } catch (const LException& failure) {
        // A lack of memory says nothing about the document and passes through unchanged; any other
        // refusal becomes a message about damage.
        if (failure.GetErrorCode() == kErrNilPointer)
            throw;
        Damaged("its layers and blocks do not hold together");
    } catch (const platform::Error&) {
        Damaged("its layers and blocks run past its end");
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

void CPSFile::ParseHeader()
{
    BigEndianReader in(fBytes);
    if (in.S32() != kSignature)
        Refuse();
    fVersion = in.S16();
    in.Skip(6);
    fChannels = in.S16();
    fHeight = in.S32();
    fWidth = in.S32();
    fDepth = in.S16();
    fColorMode = in.S16();
    // An unknown version gets the smaller limit for the moment and is refused by the next test.
    const int32_t maxSide = fVersion == 2 ? kMaxSideVersion2 : kMaxSideVersion1;
    if ((fVersion != 1 && fVersion != 2) || (fDepth != 1 && fDepth != 8 && fDepth != 16 && fDepth != 32) ||
        fColorMode == 5 || fColorMode == 6 || fColorMode < 0 || fColorMode > 9)
        Refuse();
    // Sides of at least 1 also let the aspect ratio methods divide by the height.
    if (fWidth < 1 || fHeight < 1 || fWidth > maxSide || fHeight > maxSide || fChannels < 1 || fChannels > 56)
        Refuse();
}

std::span<const uint8_t> CPSFile::SectionBytes(Section section) const
{
    // The bounds must hold before subspan is called, as it does not check them itself.
    Require(section.offset, section.length, fBytes.size());
    return std::span<const uint8_t>(fBytes).subspan(section.offset, section.length);
}

void CPSFile::ParseImageResources()
{
    BigEndianReader in(fBytes);
    in.Seek(kHeaderSize);
    fColorModeData.length = in.U32();
    fColorModeData.offset = uint32_t(in.Position());
    Require(fColorModeData.offset, fColorModeData.length, fBytes.size());
    // The next section starts at an even offset: data that ends at 31 is followed by a length
    // field at 32.
    in.Seek(RoundUp(uint64_t(fColorModeData.offset) + fColorModeData.length, 2));

    fImageResources.length = in.U32();
    fImageResources.offset = uint32_t(in.Position());
    BigEndianReader resources(SectionBytes(fImageResources));
    // The signature is read through a temporary reader, so the position moves only when a resource
    // really starts here. Fewer than 4 bytes or another signature end the list without an error.
    while (resources.Remaining() >= 4 &&
           BigEndianReader(resources.Data().subspan(resources.Position())).U32() ==
               uint32_t(kBlockSignature)) {
        resources.Skip(4);
        const uint16_t id = resources.U16();
        const uint8_t nameLength = resources.U8();
        // The name and its length byte together fill an even number of bytes, and the length byte
        // has been read already. An empty name skips 2 - 1 = 1 byte, one of 4 characters skips 6 -
        // 1 = 5.
        resources.Skip(RoundUp(1 + nameLength, 2) - 1);
        const uint32_t length = resources.U32();
        // The reader counts from the start of the resources, while the stored sections count from
        // the start of the document.
        const uint32_t at = fImageResources.offset + uint32_t(resources.Position());
        Require(resources.Position(), length, resources.Size());
        if (id == kResourceThumbnail)
            fThumbnail = {at, length};
        else if (id == kResourceXMP)
            fXMP = {at, length};
        else if (id == kResourcePixelAspect && length == 12) {
            BigEndianReader aspect(resources.Data().subspan(resources.Position(), length));
            aspect.Skip(4);
            const uint64_t bits = aspect.U64();
            double ratio = 0;
            std::memcpy(&ratio, &bits, sizeof ratio);
            // A ratio that is no number or not above 0 cannot be meant.
            fPixelAspectRatio = ratio > 0 && ratio < 1e6 ? ratio : 0;
        }
        // The last resource may lack its padding byte, so the target is held at the end of the
        // section.
        resources.Seek(
            std::min<uint64_t>(RoundUp(uint64_t(resources.Position()) + length, 2), resources.Size()));
    }
    if (fXMP.length > 0)
        GetXMPTitle(reinterpret_cast<const char*>(fBytes.data() + fXMP.offset), int32_t(fXMP.length), fTitle);
    in.Seek(RoundUp(uint64_t(fImageResources.offset) + fImageResources.length, 2));
    // For now this is the position of the section's length field; ParseLayerAndMaskInfo reads the
    // length there and moves the offset on to the contents.
    fLayerAndMask.offset = uint32_t(in.Position());
}

void CPSFile::ParseLayerAndMaskInfo()
{
    BigEndianReader in(fBytes);
    in.Seek(fLayerAndMask.offset);
    fLayerAndMask.length = ReadLength(in, fVersion == 2);
    fLayerAndMask.offset = uint32_t(in.Position());
    const std::span<const uint8_t> section = SectionBytes(fLayerAndMask);
    const uint32_t sectionEnd = fLayerAndMask.offset + fLayerAndMask.length;
    // A shorter section is taken to hold no layer information, and the code goes straight on to
    // the merged image.
    if (fLayerAndMask.length >= 8) {
        fLayerInfo.length = ReadLength(in, fVersion == 2);
        fLayerInfo.offset = uint32_t(in.Position());
        Require(fLayerInfo.offset, fLayerInfo.length, sectionEnd);
        if (fLayerInfo.length > 0)
            ParseLayerInfo(fLayerInfo.offset, fLayerInfo.length);
        // The stored length decides where the next part starts, however much of the layer
        // information was parsed.
        in.Seek(fLayerInfo.offset + fLayerInfo.length);
        if (in.Position() + 4 <= sectionEnd) {
            fGlobalMask.length = in.U32();
            fGlobalMask.offset = uint32_t(in.Position());
            Require(fGlobalMask.offset, fGlobalMask.length, sectionEnd);
            in.Seek(RoundUp(uint64_t(fGlobalMask.offset) + fGlobalMask.length, 2));
            // Rounding up can pass the end of the section by a byte; without the limit the subspan
            // below would start outside its span.
            fAdditionalInfo = uint32_t(std::min<uint64_t>(in.Position(), sectionEnd));
            BigEndianReader blocks(section.subspan(fAdditionalInfo - fLayerAndMask.offset));
            // Signature, key and a 4-byte length make 12 bytes, the least that a block can take.
            while (blocks.Remaining() >= 12) {
                const uint32_t signature = blocks.U32();
                if (!IsBlockSignature(signature))
                    break;
                const uint32_t key = blocks.U32();
                const uint32_t length = ReadLength(blocks, IsLargeTag(fVersion, signature, key));
                const uint64_t at = fAdditionalInfo + blocks.Position();
                Require(blocks.Position(), length, blocks.Size());
                // ParseLayerInfo replaces fLayers as a whole, so the list from such a block takes
                // the place of one read earlier. An empty block leaves the earlier list alone.
                if ((key == uint32_t(kKeyLayers) || key == uint32_t(kKeyLayers16) ||
                     key == uint32_t(kKeyLayers32)) &&
                    length > 0)
                    ParseLayerInfo(uint32_t(at), length);
                else if (key == uint32_t(kKeyMergedAlpha16) || key == uint32_t(kKeyMergedAlpha32) ||
                         key == uint32_t(kKeyMergedAlpha))
                    fMergedAlpha = true;
                // Blocks at this level are padded to 4 bytes, counted from the start of the
                // blocks. Data of 10 bytes at position 12 ends at 22, and the next block starts at
                // 24.
                blocks.Seek(
                    std::min<uint64_t>(RoundUp(blocks.Position() + uint64_t(length), 4), blocks.Size()));
            }
        }
    }
    // The merged image follows the section as its length counts it, odd or even; a writer that padded
    // an odd section without counting the pad leaves a compression code one byte further on.
    uint64_t merged = std::min<uint64_t>(sectionEnd, fBytes.size());
    // Past the end of the document the answer is 0xFFFF, which is above the known codes and so
    // never passes for a valid one.
    const auto compressionAt = [&](uint64_t at) {
        return at + 2 <= fBytes.size() ? uint16_t(fBytes[at] << 8 | fBytes[at + 1]) : uint16_t(0xFFFF);
    };
    // Both conditions are needed: the start moves only when no known code stands at the odd end
    // and one stands a byte later. A section whose end already shows a known code is left alone.
    if (merged % 2 == 1 && compressionAt(merged) > kCompressionZipPredicted &&
        compressionAt(merged + 1) <= kCompressionZipPredicted)
        ++merged;
    in.Seek(merged);
    fMergedImage.offset = uint32_t(in.Position());
    fMergedImage.length = uint32_t(fBytes.size() - in.Position());
    if (fMergedImage.length >= 2) {
        fMergedCompression = in.S16();
        // The header's size must be backed by the image data: a damaged size would otherwise claim memory
        // that no pixel of the document fills.
        if (MinimumChannelBytes(uint16_t(fMergedCompression), fWidth, fHeight, fChannels, fDepth, fVersion) >
            int64_t(fMergedImage.length))
            Refuse();
    } else {
        Refuse();
    }
}

void CPSFile::ParseLayerInfo(uint32_t offset, uint32_t length)
{
    Require(offset, length, fBytes.size());
    const uint32_t end = offset + length;
    // The span starts at the beginning of the document and is cut at the end of the block.
    // Positions are thus document offsets, and no read can leave the block.
    BigEndianReader in(std::span<const uint8_t>(fBytes).first(end));
    in.Seek(offset);
    int32_t count = in.S16();
    // The sign is a flag: -3 means three layers and a merged image with alpha.
    if (count < 0) {
        count = -count;
        fMergedAlpha = true;
    }
    if (count > kMaxLayers)
        Refuse();
    // The list is built aside and moved into fLayers at the end, so a refusal halfway leaves the
    // member as it was.
    std::vector<PSLayer> layers;
    layers.reserve(size_t(count));
    // ParseLayerRecord takes this by reference and moves it behind the record, so after the loop
    // it marks the start of the channel data.
    uint32_t position = uint32_t(in.Position());
    for (int32_t i = 0; i < count; ++i)
        layers.push_back(ParseLayerRecord(position, end));
    // The channel data of all layers follow the records, in record order.
    uint64_t data = position;
    for (PSLayer& layer : layers) {
        for (uint16_t c = 0; c < layer.channelCount; ++c) {
            PSLayer::Channel& channel = layer.channels[c];
            // The records give only lengths. A channel's offset is the sum of all lengths before
            // it, so a skipped channel must still be counted.
            Require(data, channel.length, end);
            channel.offset = uint32_t(data);
            // The first two bytes are the compression code; a channel too short to hold them keeps
            // the default.
            if (channel.length > 1)
                channel.compression = uint16_t(fBytes[data] << 8 | fBytes[data + 1]);
            data += channel.length;
            // A channel's data must be able to hold the rectangle that it covers.
            const bool mask = channel.id == kUserMaskChannel;
            // The user mask has a rectangle of its own, which may differ from that of the layer.
            const int32_t w = mask ? layer.maskRight - layer.maskLeft : layer.Width();
            const int32_t h = mask ? layer.maskBottom - layer.maskTop : layer.Height();
            // Other channels below the user mask's id are not measured, nor is a mask that holds
            // no more than its compression code.
            if (channel.id < kUserMaskChannel || (mask && channel.length <= 2))
                continue;
            if (w < 0 || h < 0)
                Refuse();
            if (int64_t(w) * h > 0 &&
                MinimumChannelBytes(channel.compression, w, h, 1, fDepth, fVersion) > int64_t(channel.length))
                Refuse();
        }
        // A layer that covers an area but has no channels would have no pixel data behind it.
        if (layer.channelCount == 0 && int64_t(layer.Width()) * layer.Height() > 0)
            Refuse();
    }
    fLayers = std::move(layers);
}

PSLayer CPSFile::ParseLayerRecord(uint32_t& position, uint32_t end)
{
    BigEndianReader in(std::span<const uint8_t>(fBytes).first(end));
    in.Seek(position);
    PSLayer layer;
    layer.recordOffset = position;
    // The record's offset is unique within the document and serves as the id until an id block
    // replaces it.
    layer.layerID = position;
    layer.top = in.S32();
    layer.left = in.S32();
    layer.bottom = in.S32();
    layer.right = in.S32();
    const int32_t maxSide = fVersion == 2 ? kMaxSideVersion2 : kMaxSideVersion1;
    // Sides in 64 bits: a layer may lie partly outside the image, but never further than an image can be
    // wide.
    const int64_t width = int64_t(layer.right) - layer.left, height = int64_t(layer.bottom) - layer.top;
    if (width < 0 || height < 0 || width > 2 * int64_t(maxSide) || height > 2 * int64_t(maxSide))
        Refuse();
    layer.channelCount = in.U16();
    // The limit must be tested before the loop below writes into the channel array.
    if (layer.channelCount > kMaxLayerChannels)
        Refuse();
    for (uint16_t c = 0; c < layer.channelCount; ++c) {
        layer.channels[c].id = in.S16();
        layer.channels[c].length = ReadLength(in, fVersion == 2);
    }
    in.Skip(4);
    layer.blendMode = in.U32();
    layer.opacity = in.U8();
    layer.clipping = in.U8();
    layer.flags = in.U8();
    in.Skip(1);
    const uint32_t extraLength = in.U32();
    const uint64_t extraStart = in.Position();
    Require(extraStart, extraLength, end);
    // Everything after the fixed fields lies inside this extra length, and the reader made next
    // cannot run into the following record.
    const uint32_t extraEnd = uint32_t(extraStart + extraLength);
    BigEndianReader extra(std::span<const uint8_t>(fBytes).first(extraEnd));
    extra.Seek(extraStart);
    const uint32_t maskLength = extra.U32();
    const size_t maskStart = extra.Position();
    // The fields read here take 18 bytes: four sides of 4 bytes, a colour and the flags. A shorter
    // record counts as no mask.
    if (maskLength >= 20) {
        layer.maskTop = extra.S32();
        layer.maskLeft = extra.S32();
        layer.maskBottom = extra.S32();
        layer.maskRight = extra.S32();
        layer.maskDefaultColor = extra.U8();
        layer.maskFlags = extra.U8();
        layer.hasMask = true;
        const int64_t mw = int64_t(layer.maskRight) - layer.maskLeft,
                      mh = int64_t(layer.maskBottom) - layer.maskTop;
        if (mw < 0 || mh < 0 || mw > 2 * int64_t(maxSide) || mh > 2 * int64_t(maxSide))
            Refuse();
    }
    // Going back to the start and skipping the stored length passes a mask record of any size,
    // whether or not its fields were read.
    extra.Seek(maskStart);
    extra.Skip(maskLength);
    extra.Skip(extra.U32());  // blending ranges
    const uint8_t nameLength = extra.U8();
    const auto name = extra.Bytes(nameLength);
    std::memcpy(layer.name.data(), name.data(), name.size());
    // The length byte and the name are padded to a multiple of 4. A name of 5 characters skips 8 -
    // 1 - 5 = 2 bytes, one of 3 skips none.
    extra.Skip(RoundUp(1 + nameLength, 4) - 1 - nameLength);
    ParseLayerBlocks(layer, uint32_t(extra.Position()), extraEnd);
    // The stored length fixes the next record's start, even when the block loop stopped early.
    position = extraEnd;
    return layer;
}

// Goes through the tagged blocks behind a layer's name and lets them override what the record set.
// Unknown keys are passed over, and a foreign signature ends the loop. If two blocks set the same
// field, the later one wins.
void CPSFile::ParseLayerBlocks(PSLayer& layer, uint32_t position, uint32_t end)
{
    BigEndianReader in(std::span<const uint8_t>(fBytes).first(end));
    in.Seek(position);
    while (in.Remaining() >= 12) {
        const uint32_t signature = in.U32();
        if (!IsBlockSignature(signature))
            break;
        const uint32_t key = in.U32();
        const uint32_t length = ReadLength(in, IsLargeTag(fVersion, signature, key));
        // Each block gets a reader limited to its own data, so a case may read less than the block
        // holds. The length is taken as stored, without the padding used for document-level
        // blocks.
        BigEndianReader data = in.Sub(length);
        switch (int32_t(key)) {
        case kKeyUnicodeName: {
            const uint32_t count = data.U32();
            // The count is compared with half the remaining bytes, because doubling it in 32 bits
            // could overflow.
            if (count > data.Remaining() / 2)
                Refuse();
            UnitsToUTF8(data.Bytes(size_t(count) * 2), layer.name.data(), layer.name.size());
            break;
        }
        case kKeyLayerID: layer.layerID = data.U32(); break;
        case kKeySection: layer.sectionType = data.S32(); break;
        case kKeyNamedSource:
            // This value marks the layer as the lower end of a folder, which the folder walks rely
            // on.
            if (data.S32() == kSectionSource)
                layer.sectionType = kSectionDivider;
            break;
        case kKeyFillOpacity: layer.fillOpacity = data.U8(); break;
        case kKeyTypeShape:
        // Only the kind of text block is noted; its contents are not decoded here.
        case kKeyOldTypeShape: layer.textKind = key; break;
        case kKeyEffects: ParseDropShadow(layer, data.Data()); break;
        default: break;
        }
    }
}

// Effects in another arrangement are not damage: a test that fails returns quietly and leaves
// hasShadow unset, while a layer without a shadow is still a good layer.
void CPSFile::ParseDropShadow(PSLayer& layer, std::span<const uint8_t> effects)
{
    BigEndianReader in(effects);
    if (in.Remaining() < 4 || in.U16() != 0 || in.U16() < 6)
        return;
    if (in.Remaining() < 12 || in.S32() != kBlockSignature || in.S32() != kEffectCommon || in.U32() != 7)
        return;
    // The count and version take 4 bytes, the head of the common block 12 and its contents 7, so
    // the next effect starts at 23.
    in.Seek(23);
    if (in.Remaining() < 12 || in.S32() != kBlockSignature || in.S32() != kEffectDropShadow || in.U32() <= 40)
        return;
    in.Skip(8);  // size and version
    // Fixed-point numbers with 16 fraction bits: 0x00018000 gives 1.5.
    auto fixed = [&in] { return float(in.S32() / 65536.0); };
    layer.shadowBlur = fixed();
    layer.shadowIntensity = fixed();
    layer.shadowAngle = fixed();
    layer.shadowDistance = fixed();
    in.Skip(2);
    uint32_t color = 0xFF000000;
    for (int i = 0; i < 3; ++i)
        color |= uint32_t((in.U16() + 128) / 257) << (16 - 8 * i);
    in.Skip(2);
    layer.shadowColor = color;
    if (in.Remaining() < 11 || in.S32() != kBlockSignature)
        return;
    layer.shadowBlendMode = in.U32();
    layer.shadowEnabled = in.U8();
    layer.shadowUseGlobalAngle = in.U8();
    layer.shadowOpacity = in.U8();
    // Set last, so readers must test it before they use the other shadow fields, which an early
    // return can leave partly filled.
    layer.hasShadow = true;
}

const PSLayer& CPSFile::GetLayer(int16_t index) const
{
    // An index outside the list throws here, whereas the two rectangle getters answer an empty
    // rectangle.
    if (index < 1 || index > GetLayerCount())
        Refuse();
    return fLayers[size_t(index) - 1];
}

Rect CPSFile::GetImageRect() const
{
    return Rect{0, 0, int16_t(fHeight), int16_t(fWidth)};
}

Rect CPSFile::GetLayerRect(int16_t index) const
{
    if (index < 1 || index > GetLayerCount())
        return Rect{};
    const PSLayer& layer = fLayers[size_t(index) - 1];
    return Rect{int16_t(layer.top), int16_t(layer.left), int16_t(layer.bottom), int16_t(layer.right)};
}

QRectF CPSFile::GetLayerCGRect(int16_t index) const
{
    if (index < 1 || index > GetLayerCount())
        return QRectF();
    const PSLayer& layer = fLayers[size_t(index) - 1];
    // The vertical axis is turned over, with the origin at the bottom left. In an image 480 high,
    // a layer from 100 to 300 gets y = 180 and height 200.
    return QRectF(layer.left, double(fHeight) - layer.bottom, double(layer.right) - layer.left,
                  double(layer.bottom) - layer.top);
}

double CPSFile::GetPixelAspectRatio() const
{
    if (fPixelAspectRatio == 0)
        return 1.0;
    // The result is the inverse of the stored ratio, which is why the display ratio is found by
    // dividing by it.
    const double r = 1.0 / fPixelAspectRatio;
    const double frame = double(fWidth) / fHeight;
    const double d = frame / r;
    // A display ratio close to 4:3 is made exact. For 720 by 480 with a stored 0.9, frame is 1.5
    // and d is 1.35; the result 1.125 makes GetDisplayAspectRatio 1.5 / 1.125 = 4:3.
    if (d >= 1.3 && d <= 1.36)
        return frame * 3 * 0.25;
    // The same for 16:9: with a stored 1.2 that picture has d = 1.8, and the result is 0.84375.
    if (d >= 1.75 && d <= 1.81)
        return frame * 9 * 0.0625;
    return r;
}

double CPSFile::GetDisplayAspectRatio() const
{
    return (double(fWidth) / fHeight) / GetPixelAspectRatio();
}

// Lists a folder's items from the highest index down; folder 0 is the whole document. A folder's
// own record has a higher index than its contents, and a divider below them closes it, so the walk
// runs downwards and counts the depth.
int32_t CPSFile::GetFolderItems(int16_t folder, int32_t flags, int32_t maxCount, int16_t* indexes) const
{
    const int16_t count = GetLayerCount();
    if (folder < 0 || folder > count || !indexes)
        return 0;
    if (folder > 0) {
        const int32_t type = fLayers[size_t(folder) - 1].sectionType;
        if (type != kSectionOpenFolder && type != kSectionClosedFolder)
            return 0;
    }
    const int32_t limit = std::min<int32_t>(maxCount, kMaxLayers);
    int32_t found = 0, depth = 0;
    // Take 1 a layer, 2 a divider, 3 a layer, 4 a folder and 5 a layer. From folder 0, asking for
    // layers and folders gives 5, 4, 1, and with the nested flag 5, 4, 3, 1. From folder 4 it
    // gives 3.
    for (int32_t i = folder == 0 ? count : folder - 1; i >= 1 && found < limit; --i) {
        const int32_t type = fLayers[size_t(i) - 1].sectionType;
        if (type == kSectionDivider) {
            // A divider met at depth 0 belongs to the folder being listed, so its contents end
            // here.
            if (--depth < 0)
                break;
            continue;
        }
        const bool isFolder = type == kSectionOpenFolder || type == kSectionClosedFolder;
        // Decided before the depth goes up, so a folder counts as an item of its parent and not of
        // itself.
        const bool listed = depth == 0 || (flags & kFolderNested);
        if (isFolder)
            ++depth;
        if (listed && (isFolder ? (flags & kFolderFolders) : (flags & kFolderLayers)))
            indexes[found++] = int16_t(i);
    }
    return found;
}

// Finds one name directly inside a folder by the same downward walk as GetFolderItems, so of equal
// names the one with the highest index wins. The answer can be passed in as the folder of the next
// call to follow a path step by step.
int16_t CPSFile::GetLayerPathIndex(int16_t folder, const char* name) const
{
    const int16_t count = GetLayerCount();
    if (folder < 0 || folder > count || !name)
        return 0;
    if (folder > 0) {
        const int32_t type = fLayers[size_t(folder) - 1].sectionType;
        if (type != kSectionOpenFolder && type != kSectionClosedFolder)
            return 0;
    }
    int32_t depth = 0;
    for (int32_t i = folder == 0 ? count : folder - 1; i >= 1; --i) {
        const PSLayer& layer = fLayers[size_t(i) - 1];
        if (layer.sectionType == kSectionDivider) {
            if (--depth < 0)
                break;
            continue;
        }
        // The name is compared without regard to case, and before the depth goes up, so a folder
        // can be found by its own name while its contents are passed over.
        if (depth == 0 && strcasecmp(layer.name.data(), name) == 0)
            return int16_t(i);
        if (layer.sectionType == kSectionOpenFolder || layer.sectionType == kSectionClosedFolder)
            ++depth;
    }
    return 0;
}
