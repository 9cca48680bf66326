/*
 * Builds, reads and edits the big-endian records that describe AAC and lossless sound, and reduces
 * a movie file to one such sound track. The record functions work on the caller's bytes and keep
 * no state between calls; the two AAC cookie functions go through the same descriptor check. The
 * file conversion loads the movie atom, edits it in memory (unwanted children dropped, the sound
 * description brought into its plain form) and then writes a new brand and the movie atom around
 * the media data. The edits come before the writing, so an edit that fails has changed nothing on
 * disk.
 */
#include "export/atoms/UQTUtilsMPEG4Audio.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/AudioChannelLayout.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "media/streams/video/MPEG4Utils.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <bit>
#include <cmath>

using atoms::Type;
using atoms::U16;
using atoms::U32;

namespace {

// The position of a rate is the index stored in the decoder configuration, so the order is fixed.
constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};
// Lower bounds for indexes 0 to 10, in falling order; the first bound not above the rate gives the
// index. 47000 is below 55426 but not below 46009, so it becomes index 3, that of 48000.
constexpr int32_t kRateThresholds[] = {92017, 75132, 55426, 46009, 37566, 27713,
                                       23004, 18783, 13856, 11502, 9391};
// Looked up with the low three bits of the format flags in a version 2 description: 1 to 4 mean
// 16, 20, 24 and 32 bits, other values fall back to 16.
constexpr int32_t kLosslessDepths[] = {16, 16, 20, 24, 32, 16, 16, 16};

constexpr uint8_t kESTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificTag = 5;
constexpr uint8_t kSLConfigTag = 6;
constexpr uint8_t kMPEG4AudioObject = 0x40;
constexpr uint8_t kAudioStream = 0x15;
constexpr uint32_t kDecoderBufferSize = 6144;
constexpr uint32_t kAACLowComplexity = 2;
constexpr uint32_t kFormatBox = Type("frma");
constexpr int64_t kLeastMovieFile = 256;
// An 8-byte header, the major brand, the minor version and four compatible brands of 4 bytes, the
// last of them zero.
constexpr int64_t kFileTypeSize = 32;
// Without the closing zero brand, for media data that starts 28 to 39 bytes in, as muxers that reserve no
// room in front leave it.
constexpr int64_t kShortFileTypeSize = 28;
// A larger sound description is not converted; its track is removed like the other unwanted
// children.
constexpr int64_t kMaxSoundDescription = 4096;

// The contents of a descriptor at `at`, checked to lie inside `limit`.
struct Descriptor {
    uint8_t tag = 0;
    size_t contents = 0;
    size_t length = 0;
};

// Callers compare contents + length with the end of the enclosing record themselves.
bool ReadDescriptor(std::span<const uint8_t> bytes, size_t at, size_t limit, Descriptor& out)
{
    // One tag byte and at least one length byte must be there.
    if (limit > bytes.size() || at + 2 > limit)
        return false;
    out.tag = bytes[at];
    int32_t used = 0;
    const int32_t length = MPEG4Utils::GetTagLength(bytes.data() + at + 1, int64_t(limit - at - 1), used);
    if (length < 0)
        return false;
    // The length field varies in size, so the contents start behind however many bytes it used: 5
    // bytes after the tag's position when it took four.
    out.contents = at + 1 + size_t(used);
    out.length = size_t(length);
    return true;
}

// The ES and decoder configuration descriptors of an 'esds' atom, with the checks both readers share.
bool ReadAudioDescriptors(std::span<const uint8_t> esds, Descriptor& es, Descriptor& config)
{
    // The atom header and a zero version and flags word take 12 bytes, which is why the ES
    // descriptor is read at 12.
    if (esds.size() <= 31 || U32(esds, 8) != 0)
        return false;
    if (!ReadDescriptor(esds, 12, esds.size(), es) || es.tag != kESTag || es.length < 16 ||
        es.contents + es.length > esds.size())
        return false;
    // These three bits announce optional fields behind the flags byte. With any of them set, the
    // decoder configuration would not start at contents + 3.
    if ((esds[es.contents + 2] & 0xE0) != 0)
        return false;
    // More than 12 means that all 13 fixed bytes are present: object type, stream type, 3 bytes of
    // buffer size, and 4 each for the maximum and average bit rate.
    return ReadDescriptor(esds, es.contents + 3, es.contents + es.length, config) &&
           config.tag == kDecoderConfigTag && config.length > 12 &&
           config.contents + config.length <= es.contents + es.length;
}

void WriteTagLength(platform::BigEndianWriter& out, uint32_t length)
{
    // The length goes out as 4 bytes even for small values, so the record keeps its constant size
    // and the nested lengths can be literals.
    out.U32(MPEG4Utils::EncodeTagLength(length));
}

}  // namespace

int32_t UQTUtilsMPEG4Audio::GetM4ASampleRateIndex(int32_t rate, bool allowEscape)
{
    for (int32_t i = 0; i < int32_t(std::size(kRates)); ++i)
        if (kRates[i] == rate)
            return i;
    // The escape index tells a reader that the rate itself follows in the configuration, so a
    // caller that allows it has to write that rate.
    if (allowEscape)
        return kEscapeRateIndex;
    for (int32_t i = 0; i < int32_t(std::size(kRateThresholds)); ++i)
        if (rate >= kRateThresholds[i])
            return i;
    // Rates under the last bound get the index of 8000. Index 12 is reached only by an exact 7350.
    return 11;
}

int32_t UQTUtilsMPEG4Audio::GetM4AChannelConfiguration(uint32_t layoutTag, bool useProgramConfiguration)
{
    switch (layoutTag) {
    case channel_layout::kMono: return 1;
    case channel_layout::kStereo: return 2;
    case channel_layout::kAAC30: return 3;
    case channel_layout::kAAC40: return 4;
    case channel_layout::kAAC50: return 5;
    case channel_layout::kAAC51: return 6;
    case channel_layout::kAAC71: return 7;
    default: break;
    }
    // Configuration 0 means that a program configuration element in the stream describes the
    // channels.
    if (useProgramConfiguration)
        return 0;
    // The low 16 bits of a layout tag hold its channel count. It is held to 1 to 7, so a count of
    // 0 gives 1 and a count of 16 gives 7.
    const int32_t channels = int32_t(layoutTag & 0xFFFF);
    return channels == 0 ? 1 : std::min(channels, 7);
}

int32_t UQTUtilsMPEG4Audio::WriteM4ADescriptor(std::span<uint8_t> buffer, int32_t rate, uint32_t layoutTag,
                                               int32_t bitRate, bool withAtomHeader)
{
    platform::BigEndianWriter out(buffer.first(std::min<size_t>(buffer.size(), kDescriptorBufferSize)));
    if (withAtomHeader) {
        out.U32(uint32_t(kDescriptorAtomSize));
        out.U32(atoms::kESDescriptor);
        out.U32(0);
    }
    out.U8(kESTag);
    // 34 is 3 bytes of id and flags, 18 for the decoder configuration's tag, length and fixed
    // fields, 7 for the decoder specific part and 6 for the last descriptor. Any change to a
    // nested part has to be carried into this number.
    WriteTagLength(out, 34);
    out.U16(0);  // ES id
    out.U8(0);   // no dependence, URL or OCR stream; priority 0
    out.U8(kDecoderConfigTag);
    // 13 fixed bytes and the nested 7-byte descriptor.
    WriteTagLength(out, 20);
    out.U8(kMPEG4AudioObject);
    out.U8(kAudioStream);
    out.U24(kDecoderBufferSize);
    out.U32(uint32_t(bitRate));
    out.U32(uint32_t(bitRate));
    out.U8(kDecoderSpecificTag);
    WriteTagLength(out, 2);
    const uint32_t index = uint32_t(GetM4ASampleRateIndex(rate, false));
    const uint32_t channels = uint32_t(GetM4AChannelConfiguration(layoutTag, false));
    // Five bits of object type, four of rate index, four of channels, and three flag bits left at
    // zero. 44100 Hz stereo gives 2 << 11 | 4 << 7 | 2 << 3 = 0x1210.
    out.U16(uint16_t(kAACLowComplexity << 11 | index << 7 | channels << 3));
    out.U8(kSLConfigTag);
    WriteTagLength(out, 1);
    out.U8(2);  // the predefined configuration of MP4 files
    return int32_t(out.Position());
}

int32_t UQTUtilsMPEG4Audio::GetMPEG4AudioDataRate(std::span<const uint8_t> cookie)
{
    size_t at = 0;
    while (platform::detail::Fits(cookie.size(), at, 8)) {
        const size_t size = U32(cookie, at);
        const uint32_t type = U32(cookie, at + 4);
        // A size of at least 8 keeps the walk moving, and the upper bound keeps the subspan below
        // inside the cookie. A zero type is the closing atom.
        if (size < 8 || type == 0 || size > cookie.size() - at)
            return 0;
        // A cookie that names another format, such as lossless, has no AAC bit rate to report.
        if (type == kFormatBox && (size != 12 || U32(cookie, at + 8) != atoms::kMPEG4Audio))
            return 0;
        if (type == atoms::kESDescriptor) {
            const auto esds = cookie.subspan(at, size);
            Descriptor es, config;
            if (!ReadAudioDescriptors(esds, es, config))
                return 0;
            // The average rate follows object type, stream type, buffer size and maximum rate,
            // which are 1 + 1 + 3 + 4 = 9 bytes.
            return int32_t(U32(esds, config.contents + 9));
        }
        at += size;
    }
    return 0;
}

void UQTUtilsMPEG4Audio::GetLosslessCookie(LosslessCookie& cookie, int16_t bitDepth, int16_t channels,
                                           int32_t rate)
{
    // AdjustCodecSettings patches this layout at fixed positions (depth at 29, channels at 33, the
    // three derived words from 36), so both must change together.
    platform::BigEndianWriter out(std::span<uint8_t>(cookie.bytes));
    out.U32(12);
    out.U32(kFormatBox);
    out.U32(atoms::kLosslessAudio);
    out.U32(36);
    out.U32(atoms::kLosslessAudio);
    out.U32(0);
    out.U32(LosslessCookie::kFrameLength);
    out.U8(0);
    out.U8(uint8_t(bitDepth));
    out.U8(40);
    out.U8(10);
    out.U8(14);
    out.U8(uint8_t(channels));
    out.U16(255);
    // Two thirds of the uncompressed bytes of one frame: dividing the bits by 8 would give all of
    // them. The product is formed in 64 bits before the division.
    out.U32(uint32_t(int64_t(bitDepth) * channels * LosslessCookie::kFrameLength / 12));
    // Half the uncompressed bit rate; 16-bit stereo at 44100 Hz gives 705600.
    out.U32(uint32_t(int64_t(channels) * rate * bitDepth / 2));
    out.U32(uint32_t(rate));
    // An atom of size 8 and type 0 closes the cookie.
    out.U32(8);
    out.U32(0);
}

int32_t UQTUtilsMPEG4Audio::AdjustCodecSettings(std::span<uint8_t> cookie, int32_t rate, int32_t channels,
                                                int32_t bitDepth)
{
    if (cookie.size() < 32 || U32(cookie, 0) != 12 || U32(cookie, 4) != kFormatBox)
        return kErrParam;
    const uint32_t format = U32(cookie, 8);
    if (format == atoms::kLosslessAudio && cookie.size() >= 48 && U32(cookie, 12) == 36 &&
        U32(cookie, 16) == atoms::kLosslessAudio) {
        // The frame length comes from the cookie, as it need not be the one GetLosslessCookie
        // writes.
        const int64_t frameLength = U32(cookie, 24);
        cookie[29] = uint8_t(bitDepth);
        cookie[33] = uint8_t(channels);
        atoms::PutU32(cookie, 36, uint32_t(int64_t(channels) * frameLength * bitDepth / 12));
        atoms::PutU32(cookie, 40, uint32_t(int64_t(rate) * channels * bitDepth / 2));
        atoms::PutU32(cookie, 44, uint32_t(rate));
        return 0;
    }
    // The AAC form has two 12-byte atoms in front, so its 'esds' starts at byte 24. The bit depth
    // plays no part from here on.
    if (format != atoms::kMPEG4Audio || U32(cookie, 12) != 12 || U32(cookie, 16) != atoms::kMPEG4Audio)
        return kErrParam;
    const size_t esdsSize = U32(cookie, 24);
    if (U32(cookie, 28) != atoms::kESDescriptor || esdsSize > cookie.size() - 24)
        return kErrParam;
    const auto esds = cookie.subspan(24, esdsSize);
    Descriptor es, config, specific;
    // The decoder specific descriptor follows the 13 fixed bytes and needs at least 4 more: tag,
    // one length byte and the 16-bit configuration.
    if (!ReadAudioDescriptors(esds, es, config) || esds[config.contents] != kMPEG4AudioObject ||
        config.length < 13 + 4 ||
        !ReadDescriptor(esds, config.contents + 13, config.contents + config.length, specific) ||
        specific.tag != kDecoderSpecificTag || specific.length < 2 ||
        specific.contents + specific.length > config.contents + config.length)
        return kErrParam;
    const uint16_t audioConfig = U16(esds, specific.contents);
    const uint32_t oldIndex = (audioConfig >> 7) & 0xF;
    const uint32_t oldChannels = (audioConfig >> 3) & 0xF;
    // Both cases move or add fields: an escaped rate is followed by 24 more bits, and channel
    // configuration 0 relies on a program configuration element. Neither can be patched within
    // these 16 bits.
    if (oldIndex == uint32_t(kEscapeRateIndex) || oldChannels < 1 || oldChannels > 7)
        return kErrParam;
    const uint32_t index = uint32_t(GetM4ASampleRateIndex(rate, false));
    const uint32_t newChannels = uint32_t(channels <= 0 ? 1 : std::min(channels, 7));
    // The mask keeps the object type and the three low flag bits. Changing 0x1210 to 48000 Hz mono
    // leaves 0x1000 and adds 3 << 7 and 1 << 3, which makes 0x1188.
    const uint16_t adjusted = uint16_t((audioConfig & 0xF807) | index << 7 | newChannels << 3);
    atoms::PutU16(cookie, 24 + specific.contents, adjusted);
    return 0;
}

int32_t UQTUtilsMPEG4Audio::ConvertSoundDescriptionForM4A(std::span<uint8_t> description)
{
    const uint32_t format = U32(description, 4);
    if (format != atoms::kMPEG4Audio && format != atoms::kLosslessAudio)
        return kErrParam;
    const uint16_t version = U16(description, 16);
    // Where the extension atoms begin in description versions 0, 1 and 2, whose fixed parts differ
    // in length.
    static constexpr size_t kExtensionStart[] = {36, 52, 72};
    if (version > 2)
        return kErrParam;
    const size_t extensions = kExtensionStart[version];
    const size_t size = U32(description, 0);
    if (size < extensions + 16 || size > description.size())
        return kErrParam;
    const auto whole = description.first(size);
    const uint32_t wanted = format == atoms::kMPEG4Audio ? atoms::kESDescriptor : atoms::kLosslessAudio;
    const size_t firstSize = U32(whole, extensions);
    if (firstSize < 8 || firstSize > size - extensions)
        return kErrParam;
    // Already in the wanted form: success, with nothing written.
    if (U32(whole, extensions + 4) == wanted)
        return 0;
    if (U32(whole, extensions + 4) != Type("wave"))
        return kErrParam;
    const auto wave = whole.subspan(extensions, firstSize);
    const auto found = atoms::FindChild(wave, 8, wanted);
    if (found.empty())
        return kErrParam;
    // A copy, because the writer below runs over the same buffer that `found` points into. The
    // channels, bits and rate are also taken out before writing starts.
    const std::vector<uint8_t> atom(found.begin(), found.end());

    uint32_t channels = U16(whole, 24);
    uint32_t bits = U16(whole, 26);
    uint32_t rate = U32(whole, 32) >> 16;
    // Version 2 keeps its real values further back, with the rate as a 64-bit floating-point
    // number at byte 40.
    if (version == 2) {
        channels = U32(whole, 48);
        rate = uint32_t(std::lround(std::bit_cast<double>(uint64_t(U32(whole, 40)) << 32 | U32(whole, 44))));
        if (format == atoms::kLosslessAudio)
            bits = uint32_t(kLosslessDepths[U32(whole, 60) & 7]);
    }
    // The rewritten description must fill the old size exactly or leave at least 8 bytes for a
    // 'free' header. With a size of 100, an atom of 51 leaves 13 and works; one of 60 leaves 4 and
    // is refused.
    if (36 + atom.size() + 8 > size && 36 + atom.size() != size)
        return kErrParam;
    platform::BigEndianWriter out(whole);
    out.U32(uint32_t(36 + atom.size()));
    out.U32(format);
    out.Zeros(6);
    // This read and the one at byte 20 happen when the writer stands at that same position, so the
    // old bytes are still there. Inserting or removing a field above would break that.
    out.U16(U16(whole, 14));  // the data reference index stays
    out.U16(0);
    out.U16(0);
    out.U32(U32(whole, 20));
    out.U16(uint16_t(channels));
    out.U16(uint16_t(bits));
    out.U16(0);
    out.U16(0);
    out.U32(rate << 16);
    out.Bytes(atom);
    if (out.Position() < size) {
        const size_t rest = size - out.Position();
        // The size in the first word leaves this filler out, so it lies behind the description and
        // not inside it.
        out.U32(uint32_t(rest));
        out.U32(atoms::kFree);
        out.Zeros(rest - 8);
    }
    return 0;
}

namespace {

// The movie edited down to its header, user data and the first AAC or lossless sound track; false
// when there is none or an edit fails.
bool EditForM4A(CQTContainer& moov)
{
    // The caller later patches the movie header at a fixed offset, which holds only if it is the
    // first child.
    if (moov.TypeAt(moov.GetIndChild(0, 0)) != atoms::kMovieHeader)
        return false;
    bool converted = false;
    // The index moves on only past a kept child. After a removal the next child has slid into the
    // same position.
    for (int32_t index = 1;;) {
        uint32_t type = 0;
        const int64_t child = moov.GetIndChild(0, index, &type);
        if (child < 0)
            break;
        if (type == atoms::kUserData) {
            ++index;
            continue;
        }
        if (type == atoms::kTrack && !converted && moov.GetTrackMediaType(child) == atoms::kSoundMedia) {
            const int64_t entry = moov.GetIndSampleDescription(child, 0);
            const uint32_t format = moov.U32At(entry + 4);
            const int64_t size = moov.SizeAt(entry);
            // A sound track in another format, or with too large a description, falls through to
            // the removal, and the search goes on with the next track.
            if ((format == atoms::kMPEG4Audio || format == atoms::kLosslessAudio) &&
                size <= kMaxSoundDescription) {
                const auto atom = moov.AtomAt(entry);
                std::vector<uint8_t> description(atom.begin(), atom.end());
                if (UQTUtilsMPEG4Audio::ConvertSoundDescriptionForM4A(description) != 0 ||
                    moov.ReplaceAtom(entry, description) != 0)
                    return false;
                converted = true;
                ++index;
                continue;
            }
        }
        if (moov.RemoveAtom(child) != 0)
            return false;
    }
    return converted;
}

}  // namespace

int32_t UQTUtilsMPEG4Audio::ConvertFileToM4A(const TFSSpec& spec)
{
    try {
        atoms::MovieLayout layout;
        std::vector<uint8_t> bytes;
        const std::unique_ptr<CBigFile> opened =
            atoms::OpenMovieForRewrite(spec, kLeastMovieFile, false, layout, bytes);
        if (!opened || layout.mdatAt > CQTContainer::kMaxCapacity)
            return kErrFileNotFound;
        CBigFile& file = *opened;
        // The gap between brand and media data must be zero or able to hold an 8-byte atom header.
        // Media at 32 or at 40 takes the long brand, at 36 the short one with 8 bytes left, and at
        // 30 neither fits.
        const int64_t front = layout.mdatAt == kFileTypeSize || layout.mdatAt >= kFileTypeSize + 8
                                  ? kFileTypeSize
                              : layout.mdatAt == kShortFileTypeSize || layout.mdatAt >= kShortFileTypeSize + 8
                                  ? kShortFileTypeSize
                                  : 0;
        if (front == 0)
            return kErrFileNotFound;
        CQTContainer moov(std::move(bytes));
        if (!EditForM4A(moov))
            return kErrFileNotFound;
        // 8 bytes of movie atom header, then byte 104 of the movie header, the last word of its
        // 108 bytes.
        moov.SetU32At(8 + 104, 2);  // the next track id, in the movie header

        std::vector<uint8_t> fileType;
        platform::BigEndianWriter out(fileType);
        out.U32(uint32_t(front));
        out.U32(atoms::kFileType);
        out.U32(Type("M4A "));
        out.U32(0);
        out.U32(Type("M4A "));
        out.U32(Type("mp42"));
        out.U32(Type("isom"));
        if (front == kFileTypeSize)
            out.U32(0);

        // No edit above rewrites chunk offsets, so the media data has to stay where it was.
        atoms::WriteMovieAroundMedia(file, fileType, moov.Bytes(), layout.mdatAt,
                                     layout.mdatAt + layout.mdatSize);
        file.Close();
        return 0;
    } catch (...) {
        // Exceptions end in the same result as a refused file; the log keeps the difference.
        LogCaught();
        return kErrFileNotFound;
    }
}
