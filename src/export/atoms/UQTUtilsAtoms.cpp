/*
 * Reads codec settings and sample positions out of QuickTime and MPEG-4 atoms, and moves exporter
 * settings in and out of an atom container. LoadMovieData yields a file's movie atom; a track in
 * it leads to its first sample description and a list of located, timed samples, and the two
 * configuration readers take decoder headers from a video description. The settings half swaps
 * values between host order and the stored big-endian order. A setting is the child with id 1
 * under the first parent of its type, or at the top for parent type 0.
 */
#include "export/atoms/UQTUtilsAtoms.h"

#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "media/streams/video/AVCUtils.h"
#include "media/streams/video/MPEG4Utils.h"
#include "platform/Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

using atoms::U16;
using atoms::U32;

namespace {

constexpr int64_t kLeastMovieFile = 2048;
constexpr size_t kImageDescriptionHead = 86;
constexpr size_t kColorTableOffset = 84;
constexpr size_t kSampleDescriptionsHead = 16;
constexpr int64_t kTicksPerSecond = 90000;
// As many as a 16 MiB movie atom can list sizes for.
constexpr int64_t kMaxSamples = 1 << 22;

// Converts media time units to 90 kHz ticks, rounding toward zero: 1001 units at a time scale of
// 30000 give 3003. A time scale of zero or less gives 0 instead of a division by zero.
int64_t ToTicks(int64_t value, int32_t timeScale)
{
    return timeScale > 0 ? value * kTicksPerSecond / timeScale : 0;
}

// A full atom's table: its entry count (stored just before the entries), or -1 when the atom does not
// hold that many entries.
int64_t TableCount(std::span<const uint8_t> atom, size_t entrySize, size_t tableStart = 16)
{
    if (atom.size() < tableStart)
        return -1;
    const uint64_t count = U32(atom, tableStart - 4);
    // Dividing the room instead of multiplying the count avoids overflow for a huge count. A
    // 40-byte atom with 8-byte entries from offset 16 has room for 3, so a count of 4 gives -1.
    return count <= (atom.size() - tableStart) / entrySize ? int64_t(count) : -1;
}

// An image description whose size field matches its bytes and that has room for its fixed head.
bool UsableImageDescription(std::span<const uint8_t> description)
{
    const uint32_t size = U32(description, 0);
    // In QuickTime a color table id of 0 means a color table follows inside the description, where
    // the callers expect extension atoms, so it is refused.
    return size > kImageDescriptionHead && size <= description.size() &&
           U16(description, kColorTableOffset) != 0;
}

void FillRest(std::span<uint8_t> out, size_t used)
{
    std::fill(out.begin() + used, out.end(), uint8_t(0xFF));
}

// Bytes of a descriptor: its tag, length and where its contents start, all inside `limit`.
struct Descriptor {
    uint8_t tag = 0;
    int64_t length = 0;
    size_t contents = 0;
};

// The limit is the end of the enclosing descriptor, so a nested one that runs past its parent is
// refused even when the atom has more bytes.
bool ReadDescriptor(std::span<const uint8_t> bytes, size_t at, size_t limit, Descriptor& out)
{
    if (at >= limit || limit > bytes.size())
        return false;
    out.tag = bytes[at];
    int32_t used = 0;
    const int32_t length = MPEG4Utils::GetTagLength(bytes.data() + at + 1, int64_t(limit - at - 1), used);
    if (length < 0)
        return false;
    out.length = length;
    out.contents = at + 1 + size_t(used);
    return out.contents + size_t(length) <= limit;
}

}  // namespace

// Walks sibling atoms by their sizes and returns the offset of the first match within the span. A
// size below 8, including the special values 0 and 1, or one that overruns ends the search with
// -1.
int64_t UQTUtilsAtoms::FindItem(std::span<const uint8_t> atoms, uint32_t type)
{
    size_t at = 0;
    while (platform::detail::Fits(atoms.size(), at, 8)) {
        const size_t size = U32(atoms, at);
        if (size < 8 || size > atoms.size() - at)
            return -1;
        if (U32(atoms, at + 4) == type)
            return int64_t(at);
        at += size;
    }
    return -1;
}

int64_t UQTUtilsAtoms::FindItem(CBigFile& file, int64_t start, int64_t length, uint32_t type)
{
    const int64_t fileLength = file.GetLength();
    const int64_t end = length > fileLength - start ? fileLength : start + length;
    atoms::FileAtom atom;
    for (int64_t at = start; atoms::ReadFileAtom(file, at, end, atom); at += atom.size) {
        if (atom.type == type)
            return at;
    }
    return -1;
}

// Returns the offset from the start of the sample table, not of the description atom: when that
// atom comes first, 8 + 16 = 24.
int64_t UQTUtilsAtoms::FindSampleDescriptionInSampleTable(std::span<const uint8_t> stbl)
{
    if (U32(stbl, 4) != atoms::kSampleTable || U32(stbl, 0) != stbl.size())
        return -1;
    const int64_t stsd = FindItem(stbl.subspan(8), atoms::kSampleDescriptions);
    if (stsd < 0 || U32(stbl, size_t(stsd) + 8) <= 32)
        return -1;
    return stsd + 8 + int64_t(kSampleDescriptionsHead);
}

// Walks from track to media to sample table and gives the first description's offset within the
// track. A handler type that does not match returns -1 before the sample list is touched.
int64_t UQTUtilsAtoms::FindSampleDescriptionInTrackData(std::span<const uint8_t> trak, uint32_t handlerType,
                                                        std::vector<MPEGChunkLocator>& samples)
{
    if (U32(trak, 4) != atoms::kTrack || U32(trak, 0) != trak.size())
        return -1;
    const auto mdia = atoms::FindChild(trak, 8, atoms::kMedia);
    if (mdia.empty())
        return -1;
    // The media header must come first and be of version 0.
    if (U32(mdia, 8) != 32 || U32(mdia, 12) != atoms::kMediaHeader || mdia[16] != 0)
        return -1;
    const int32_t timeScale = int32_t(U32(mdia, 8 + 20));
    const auto hdlr = atoms::FindChild(mdia, 8, atoms::kHandler);
    if (hdlr.size() < 20 || U32(hdlr, 16) != handlerType)
        return -1;
    const auto minf = atoms::FindChild(mdia, 8, atoms::kMediaInfo);
    const auto stbl = minf.empty() ? minf : atoms::FindChild(minf, 8, atoms::kSampleTable);
    const int64_t entry = FindSampleDescriptionInSampleTable(stbl);
    if (entry < 0)
        return -1;
    LoadSampleMapFromSampleTable(stbl, timeScale, samples);
    return (stbl.data() - trak.data()) + entry;
}

// Fills a local list with sizes, chunk offsets, decode times and composition offsets, in that
// order: placing samples in a chunk needs their sizes, and presentation times start from decode
// times. The caller's list grows only at the end, so a refused table leaves it as it was.
void UQTUtilsAtoms::LoadSampleMapFromSampleTable(std::span<const uint8_t> stbl, int32_t timeScale,
                                                 std::vector<MPEGChunkLocator>& samples)
{
    const int64_t description = FindSampleDescriptionInSampleTable(stbl);
    const auto stsz = atoms::FindChild(stbl, 8, atoms::kSampleSizes);
    const auto stsc = atoms::FindChild(stbl, 8, atoms::kSampleToChunk);
    auto stco = atoms::FindChild(stbl, 8, atoms::kChunkOffsets);
    const bool large = stco.empty();
    if (large)
        stco = atoms::FindChild(stbl, 8, atoms::kChunkOffsets64);
    const auto stts = atoms::FindChild(stbl, 8, atoms::kTimeToSample);
    const auto ctts = atoms::FindChild(stbl, 8, atoms::kCompositionOffsets);
    if (description < 0 || stsz.size() < 20 || stsc.size() < 16 || stco.size() < 16 || stts.size() < 16)
        return;
    const int32_t kind = int32_t(U32(stbl, size_t(description) + 4));

    const int64_t chunkRuns = TableCount(stsc, 12);
    const int64_t chunks = TableCount(stco, large ? 8 : 4);
    const int64_t timeRuns = TableCount(stts, 8);
    const int64_t offsetRuns = ctts.empty() ? 0 : TableCount(ctts, 8);
    if (chunkRuns <= 0 || chunks < 0 || timeRuns < 0 || offsetRuns < 0 || U32(stsc, 16) != 1)
        return;

    // Sizes.
    const uint32_t constantSize = U32(stsz, 12);
    const int64_t sizes = constantSize ? U32(stsz, 16) : TableCount(stsz, 4, 20);
    // A constant size has no table to bound its count: a count beyond any real track is refused before
    // anything is allocated for it.
    if (sizes < 0 || sizes > kMaxSamples)
        return;
    const uint32_t sampleCount = uint32_t(sizes);
    std::vector<MPEGChunkLocator> found(sampleCount);
    for (uint32_t i = 0; i < sampleCount; ++i) {
        found[i].length = constantSize ? constantSize : U32(stsz, 20 + size_t(i) * 4);
        found[i].kind = kind;
    }

    // Offsets.
    uint32_t run = 0;
    uint32_t placed = 0;
    for (int64_t chunk = 0; chunk < chunks && placed <= sampleCount; ++chunk) {
        // A run lasts until the first chunk of the next one. With runs (1, 3 samples) and (3, 2
        // samples), chunk indexes 0 and 1 take 3 samples each, and at index 2 the test 3 >= 3
        // moves to the second run.
        if (run + 1 < chunkRuns && chunk + 1 >= U32(stsc, 16 + size_t(run + 1) * 12))
            ++run;
        const uint32_t perChunk = U32(stsc, 16 + size_t(run) * 12 + 4);
        int64_t offset = large ? int64_t(uint64_t(U32(stco, 16 + size_t(chunk) * 8)) << 32 |
                                         U32(stco, 16 + size_t(chunk) * 8 + 4))
                               : int64_t(U32(stco, 16 + size_t(chunk) * 4));
        // A chunk that would overrun the list ends the loop. If all samples already have a place,
        // the extra chunks are ignored; otherwise the check after the loop refuses the table.
        if (perChunk > sampleCount - placed)
            break;
        for (uint32_t s = 0; s < perChunk; ++s, ++placed) {
            found[placed].offset = offset;
            offset += found[placed].length;
        }
    }
    if (placed != sampleCount)
        return;

    // Decode times.
    uint32_t timed = 0;
    int64_t time = 0;
    for (int64_t r = 0; r < timeRuns; ++r) {
        const uint32_t count = U32(stts, 16 + size_t(r) * 8);
        const uint32_t delta = U32(stts, 16 + size_t(r) * 8 + 4);
        if (count > sampleCount - timed)
            return;
        for (uint32_t s = 0; s < count; ++s, ++timed) {
            // The running total stays in media units, so rounding does not pile up. With 1001
            // units per sample at 24000, the fifth sample gets 4004 units or 15015 ticks, while
            // summing rounded steps of 3753 would give 15012.
            found[timed].pts = found[timed].dts = ToTicks(time, timeScale);
            time += delta;
        }
    }
    if (timed != sampleCount)
        return;

    // Composition offsets.
    uint32_t shifted = 0;
    for (int64_t r = 0; r < offsetRuns; ++r) {
        const uint32_t count = U32(ctts, 16 + size_t(r) * 8);
        const int32_t offset = int32_t(U32(ctts, 16 + size_t(r) * 8 + 4));
        // Unlike the decode times, this table need not match the sample count: samples it does not
        // reach keep pts equal to dts, and a run that does not fit ends the loop.
        if (count > sampleCount - shifted)
            break;
        for (uint32_t s = 0; s < count; ++s, ++shifted)
            found[shifted].pts += ToTicks(offset, timeScale);
    }
    samples.insert(samples.end(), found.begin(), found.end());
}

// Returns the movie atom followed by kMovieAtomSlack zero bytes; length is the atom's own size,
// without them. When no movie is accepted, the vector is empty and length is 0.
std::vector<uint8_t> UQTUtilsAtoms::LoadMovieData(const TFSSpec& file, int64_t& length)
{
    length = 0;
    if (!file.Exists() || file.IsFolder())
        return {};
    CBigFile in(file, false);
    in.Open(kFileReadPermission);
    const int64_t fileLength = in.GetLength();
    std::vector<uint8_t> movie;
    atoms::FileAtom first;
    if (fileLength >= kLeastMovieFile && atoms::ReadFileAtom(in, 0, fileLength, first) &&
        atoms::IsMovieFileStart(first.type)) {
        const int64_t at = FindItem(in, 0, fileLength, atoms::kMovie);
        atoms::FileAtom moov;
        // Only a plain 8-byte header is accepted, and the cap bounds both the allocation and the
        // length narrowed to 32 bits for the read.
        if (at >= 0 && atoms::ReadFileAtom(in, at, fileLength, moov) && moov.header == 8 &&
            moov.size <= kMaxMovieAtomSize) {
            movie.assign(size_t(moov.size + kMovieAtomSlack), 0);
            in.Read(movie.data(), int32_t(moov.size), at);
            length = moov.size;
        }
    }
    in.Close();
    return movie;
}

// Follows the nested MPEG-4 descriptors to the decoder's setup bytes: stream (tag 3), decoder
// configuration (tag 4), decoder-specific info (tag 5). Returns the bytes used in the output, with
// the remainder set to 0xFF, or 0 when a step does not match.
int32_t UQTUtilsAtoms::GetMPEG4VideoConfiguration(std::span<const uint8_t> description,
                                                  std::span<uint8_t> out)
{
    if (!UsableImageDescription(description))
        return 0;
    const auto whole = description.first(U32(description, 0));
    const auto esds = atoms::FindChild(whole, kImageDescriptionHead, atoms::kESDescriptor);
    if (esds.size() < 32)
        return 0;
    Descriptor es, config, specific;
    if (!ReadDescriptor(esds, 12, esds.size(), es) || es.tag != 3 || es.contents + 3 > esds.size())
        return 0;
    if (esds[es.contents + 2] >= 32)
        return 0;  // a stream with dependence, URL or OCR fields
    // In the decoder configuration 13 fixed bytes precede the nested descriptor, and the first of
    // them, 0x20, names MPEG-4 video as the codec.
    if (!ReadDescriptor(esds, es.contents + 3, es.contents + size_t(es.length), config) || config.tag != 4 ||
        config.length < 13 || esds[config.contents] != 0x20)
        return 0;
    if (!ReadDescriptor(esds, config.contents + 13, config.contents + size_t(config.length), specific) ||
        specific.tag != 5 || specific.length <= 11)
        return 0;
    const auto info = esds.subspan(specific.contents, size_t(specific.length));
    const uint32_t startCode = U32(info, 0);
    if (startCode != 0x100 && startCode != 0x120 && startCode != 0x1B0 && startCode != 0x1B5)
        return 0;
    // A bare video object layer (0x120) gets a video object start code (0x100) put in front, so 30
    // bytes of info come out as 34.
    const size_t prefix = startCode == 0x120 ? 4 : 0;
    if (info.size() + prefix > out.size())
        return 0;
    if (prefix)
        atoms::PutU32(out, 0, 0x100);
    std::copy(info.begin(), info.end(), out.begin() + prefix);
    FillRest(out, info.size() + prefix);
    return int32_t(info.size() + prefix);
}

// Takes the AVC setup from a configuration atom, copied or turned to start-code form, or from
// separate parameter set atoms, which come out with start codes whatever startCodes says.
// nalLengthSize stays 4 unless a configuration atom passes the checks.
int32_t UQTUtilsAtoms::GetAVCVideoConfiguration(std::span<const uint8_t> description, std::span<uint8_t> out,
                                                bool startCodes, int32_t& nalLengthSize)
{
    nalLengthSize = 4;
    if (!UsableImageDescription(description))
        return 0;
    const auto whole = description.first(U32(description, 0));
    std::vector<uint8_t> sps, pps;
    size_t at = kImageDescriptionHead;
    while (platform::detail::Fits(whole.size(), at, 8)) {
        const size_t size = U32(whole, at);
        if (size < 8 || size > whole.size() - at)
            return 0;
        const uint32_t type = U32(whole, at + 4);
        const auto payload = whole.subspan(at + 8, size - 8);
        if (type == atoms::kAVCConfig) {
            // Byte 8 is the first byte of the first sequence parameter set. The mask drops the two
            // reference bits, so 0x67 gives 7, and requires the top bit to be clear.
            if (payload.size() < 24 || payload.size() > out.size() || payload[0] != 1 ||
                (payload[8] & 0x9F) != 7)
                return 0;
            nalLengthSize = (payload[4] & 3) + 1;
            if (startCodes)
                return AVCUtils::AVCConfigurationToES(payload.data(), int32_t(payload.size()), out.data(),
                                                      int32_t(out.size()));
            std::copy(payload.begin(), payload.end(), out.begin());
            FillRest(out, payload.size());
            return int32_t(payload.size());
        }
        const bool isSPS =
            type == atoms::Type("spsn") && size >= 16 && size <= 260 && (payload[0] & 0x1F) == 7;
        const bool isPPS =
            type == atoms::Type("ppsn") && size >= 12 && size <= 260 && (payload[0] & 0x1F) == 8;
        if (isSPS || isPPS) {
            auto& kept = isSPS ? sps : pps;
            // A later set of the same kind replaces an earlier one until both kinds are found. The
            // sequence set is written first whatever the atom order; payloads of 10 and 4 bytes
            // give 14 + 8 = 22.
            kept = {0, 0, 0, 1};
            kept.insert(kept.end(), payload.begin(), payload.end());
            if (!sps.empty() && !pps.empty()) {
                if (sps.size() + pps.size() > out.size())
                    return 0;
                std::copy(sps.begin(), sps.end(), out.begin());
                std::copy(pps.begin(), pps.end(), out.begin() + sps.size());
                FillRest(out, sps.size() + pps.size());
                return int32_t(sps.size() + pps.size());
            }
        }
        at += size;
    }
    return 0;
}

// Reversing bytes undoes itself, so the same kind serves reading and writing. Fields not wholly
// inside the length stay unswapped without an error; null data returns 0 before the length or kind
// is looked at.
int32_t UQTUtilsAtoms::QTSwapInPlace(void* data, int32_t length, int32_t kind)
{
    if (!data)
        return 0;
    if (length < 0)
        return kErrParam;
    // Big-endian is the stored order; on a little-endian host every swap reverses bytes.
    const auto bytes = std::span<uint8_t>(static_cast<uint8_t*>(data), size_t(length));
    const auto swap = [&](size_t offset, size_t width) {
        if (platform::detail::Fits(bytes.size(), offset, width) && std::endian::native == std::endian::little)
            std::reverse(bytes.begin() + offset, bytes.begin() + offset + width);
    };
    switch (kind) {
    case kSwapNone: return 0;
    case kSwap16: swap(0, 2); return 0;
    case kSwap32: swap(0, 4); return 0;
    case kSwap16Array:
    case kSwap32Array: {
        const size_t width = kind == kSwap16Array ? 2 : 4;
        for (size_t i = 0; i + width <= bytes.size(); i += width)
            swap(i, width);
        return 0;
    }
    case kSwapSpatialSettings:
        // The fields are packed without padding, so the last 4-byte one begins at 10 and the
        // record takes 14 bytes.
        swap(0, 4);
        swap(4, 4);
        swap(8, 2);
        swap(10, 4);
        return 0;
    case kSwapTimeRecord:
        swap(0, 8);
        for (size_t i = 0; i < 8; ++i)
            swap(8 + i * 4, 4);
        return 0;
    default: return kErrParam;
    }
}

namespace {

const QTAtomContainer::Atom* FindSetting(const QTAtomContainer& settings, uint32_t parentType,
                                         uint32_t childType)
{
    const QTAtomContainer::Atom* parent = nullptr;
    if (parentType != 0) {
        parent = settings.FindChildByIndex(nullptr, parentType, 1);
        if (!parent)
            return nullptr;
    }
    return settings.FindChildByID(parent, childType, 1);
}

// Creates whichever level is missing, so values are checked before the call, or a refused one
// would leave an empty setting behind. A later insert can invalidate the returned reference.
QTAtomContainer::Atom& MakeSetting(QTAtomContainer& settings, uint32_t parentType, uint32_t childType)
{
    QTAtomContainer::Atom* parent = nullptr;
    if (parentType != 0) {
        parent = settings.FindChildByIndex(nullptr, parentType, 1);
        if (!parent)
            parent = &settings.InsertChild(nullptr, parentType, 1);
    }
    QTAtomContainer::Atom* child = settings.FindChildByID(parent, childType, 1);
    return child ? *child : settings.InsertChild(parent, childType, 1);
}

}  // namespace

// Copies at most maxLength bytes and swaps just those to host order. A shorter setting leaves the
// rest of the destination as it was, and neither case is reported to the caller.
int32_t UQTUtilsAtoms::GetAtomData(const QTAtomContainer& settings, uint32_t parentType, uint32_t childType,
                                   int32_t maxLength, void* destination, int32_t swapKind)
{
    const auto* setting = FindSetting(settings, parentType, childType);
    if (!setting || !destination || maxLength < 0)
        return kErrParam;
    const size_t copied = std::min(size_t(maxLength), setting->data.size());
    std::memcpy(destination, setting->data.data(), copied);
    return QTSwapInPlace(destination, int32_t(copied), swapKind);
}

// Gives the bytes in stored order, unswapped; a missing setting and an empty one look the same.
std::vector<uint8_t> UQTUtilsAtoms::GetAtomDataAsHandle(const QTAtomContainer& settings, uint32_t parentType,
                                                        uint32_t childType)
{
    const auto* setting = FindSetting(settings, parentType, childType);
    return setting ? setting->data : std::vector<uint8_t>();
}

int32_t UQTUtilsAtoms::FindAndSetAtomData(QTAtomContainer& settings, uint32_t parentType, uint32_t childType,
                                          int32_t length, void* data, int32_t swapKind)
{
    if (length < 0 || (length > 0 && !data))
        return kErrParam;
    // Converted on a copy, so the caller's values are never seen half-swapped.
    std::vector<uint8_t> stored(static_cast<const uint8_t*>(data),
                                static_cast<const uint8_t*>(data) + length);
    // The swap comes before the container is changed, so an unknown kind leaves no new or altered
    // setting.
    if (const int32_t error = QTSwapInPlace(stored.data(), length, swapKind))
        return error;
    MakeSetting(settings, parentType, childType).data = std::move(stored);
    return 0;
}

// Takes bytes already in stored order and, unlike FindAndSetAtomData, refuses empty data.
int32_t UQTUtilsAtoms::FindAndSetAtomDataFromHandle(QTAtomContainer& settings, uint32_t parentType,
                                                    uint32_t childType, std::span<const uint8_t> data)
{
    if (data.empty())
        return kErrParam;
    MakeSetting(settings, parentType, childType).data.assign(data.begin(), data.end());
    return 0;
}

int32_t UQTUtilsAtoms::SetVideoSizeAtomData(QTAtomContainer& settings, int32_t width, int32_t height,
                                            uint32_t scaling)
{
    const uint32_t values[3] = {uint32_t(width), uint32_t(height), scaling};
    const uint32_t types[3] = {atoms::Type("iwdt"), atoms::Type("ihgt"), atoms::Type("scam")};
    int32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t value = values[i];
        // The first pass creates the shared parent if needed, and the later ones find it again.
        // The values go in as host-order numbers and are stored big-endian.
        result = FindAndSetAtomData(settings, atoms::Type("isiz"), types[i], 4, &value, kSwap32);
    }
    return result;
}
