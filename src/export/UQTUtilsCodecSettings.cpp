/*
 * Packs compressor settings into an atom container as type and value pairs, and in the other
 * direction digs one number out of a settings container. The reading side goes from the video atom
 * to its spatial and codec children and gives up with 0 at the first piece that is absent, has an
 * unfit size or names another codec.
 */
#include "export/UQTUtilsCodecSettings.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"

namespace {

constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

constexpr uint32_t kVideo = Code("vide");
constexpr uint32_t kSpatial = Code("sptl");
constexpr uint32_t kCodecSettings = Code("cdec");
constexpr uint32_t kIntermediateCodec = Code("icod");
// The spatial settings: codec type, codec, depth and quality.
constexpr size_t kSpatialBytes = 14;
constexpr size_t kShortestIntermediateSettings = 84;
constexpr size_t kPresetOffset = 8;

// Does no bounds check, so callers compare the data size first.
uint32_t BigWord(std::span<const uint8_t> bytes, size_t offset)
{
    return platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(bytes.data() + offset);
}

}  // namespace

QTAtomContainer UQTUtilsCodecSettings::CreateH264CompressorSettings(std::span<const Setting> settings)
{
    QTAtomContainer container;
    for (const Setting& setting : settings) {
        std::vector<uint8_t>& data = container.InsertChild(nullptr, setting.type, 1).data;
        data.resize(4);
        platform::detail::StoreUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(data.data(),
                                                                                   setting.value);
    }
    return container;
}

uint32_t UQTUtilsCodecSettings::GetIntermediatePreset(const QTAtomContainer& settings)
{
    const QTAtomContainer::Atom* video = settings.FindChildByIndex(nullptr, kVideo, 1);
    if (video == nullptr)
        return 0;
    const QTAtomContainer::Atom* spatial = settings.FindChildByIndex(video, kSpatial, 1);
    // The size test must stay ahead of BigWord: || stops at the first true operand, so a shorter
    // atom is never read.
    if (spatial == nullptr || spatial->data.size() != kSpatialBytes ||
        BigWord(spatial->data, 0) != kIntermediateCodec)
        return 0;
    const QTAtomContainer::Atom* codec = settings.FindChildByIndex(video, kCodecSettings, 1);
    // The minimum of 84 bytes also covers the preset word, which takes bytes 8 to 11.
    if (codec == nullptr || codec->data.size() < kShortestIntermediateSettings ||
        BigWord(codec->data, 0) != kIntermediateCodec)
        return 0;
    return BigWord(codec->data, kPresetOffset);
}
