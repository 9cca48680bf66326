/*
 * Builds QuickTime closed-caption and chapter tracks, adds them to an existing movie file and
 * reads chapter titles back from one. Both kinds take one path: the input list becomes a TrackPlan
 * of samples, Build fills in the placement, and BuildTrack and SampleData yield the 'trak' atom
 * and the bytes it points at. AddTrack runs that path twice, first to learn the bytes and then
 * inside UQTUtilsMovieFile::RewriteMovieAtom, so a builder must give the same samples both times.
 * Input times count 1/90000 second and are converted to the media's time scale. No state is kept
 * between calls.
 */
#include "export/atoms/UQTUtilsTracks.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <functional>
#include <set>

using atoms::Type;
using atoms::U32;

namespace {

constexpr int64_t kTicksPerSecond = 90000;
// At 2997 units per second, 100 units last one frame at 29.97 frames per second. It stands in when
// the first video track gives no readable time scale.
constexpr int32_t kDefaultTimeScale = 2997;
constexpr int32_t kDefaultCaptionWidth = 720;
constexpr int32_t kDefaultCaptionHeight = 480;
// Three letters packed in five bits each, counted from 'a' = 1: 'u' 21, 'n' 14 and 'd' 4 give 21
// << 10 | 14 << 5 | 4, which is 0x55C4.
constexpr uint16_t kUndeterminedLanguage = 0x55C4;
constexpr uint32_t kUnicodeTextEncoding = 256;
// Bounds the read buffer of ImportChapterMarkers; a longer sample is passed over, not cut.
constexpr int64_t kMostChapterSample = 4096;
// Fields of the movie header, the movie atom's first child, counted from the movie atom; version 1
// has 64-bit times and so its later fields 12 bytes on.
constexpr int64_t kMovieHeaderAt = 8;
constexpr int64_t kMovieTimeScaleOffset = kMovieHeaderAt + 20;
constexpr int64_t kNextTrackIDOffset = kMovieHeaderAt + 104;
constexpr int64_t kLongTimesShift = 12;
constexpr uint32_t kCaptionData = Type("cdat");
constexpr uint32_t kChapterFontNumber = 4;

using AtomBody = std::function<void(platform::BigEndianWriter&)>;

// A zero holds the place of the size until the body is written and its length known; the patched
// size counts the 8 header bytes too, so a 2-byte body gives 10. Nested calls work because each
// keeps its own start. The body runs before this returns, so lambdas may capture locals by
// reference.
void Atom(platform::BigEndianWriter& out, uint32_t type, const AtomBody& body)
{
    const size_t start = out.Position();
    out.U32(0);
    out.U32(type);
    body(out);
    out.PatchU32(start, uint32_t(out.Position() - start));
}

// The identity matrix, row by row. The third word of each row is 2.30 fixed point, where
// 0x40000000 is 1.0; the others are 16.16, where 0x10000 is 1.0.
void Matrix(platform::BigEndianWriter& out)
{
    for (uint32_t word : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        out.U32(word);
}

struct TrackSample {
    std::vector<uint8_t> bytes;
    int64_t duration = 0;  // in the media's time scale
};

// The Create methods set the media type, time scale, description and samples; Build then fills in
// the rest from the placement.
struct TrackPlan {
    uint32_t mediaType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t timeScale = kDefaultTimeScale;
    int32_t trackID = 0;
    int64_t movieDuration = 0;  // in the movie's time scale
    int64_t dataOffset = 0;     // of the first sample in the file
    std::vector<uint8_t> description;
    // The order here is both the playing order and the order of the bytes in the file.
    std::vector<TrackSample> samples;
};

// Rounds down: 3003 ticks at 2997 units per second are 99.9999 units and give 99. Multiplying
// first keeps the fraction until the division, so the product has to fit in 64 bits. A short time
// can become 0, which is why callers raise durations to at least 1.
int64_t MediaUnits(int64_t ticks, int32_t timeScale)
{
    return ticks * timeScale / kTicksPerSecond;
}

// Lays a title out the way ChapterTitle reads it: a 16-bit byte count, a byte-order mark,
// big-endian UTF-16 units, then a 12-byte 'encd' atom that the count leaves out. "Intro" gives a
// count of 12 and 26 bytes in all.
std::vector<uint8_t> ChapterSample(const TCFString& title)
{
    // A title beyond what the 16-bit length can count is cut.
    const int32_t count = std::min<int32_t>(title.Length(), 0x7FFE);
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    // The count includes the 2-byte mark. The longest title, 0x7FFE units, gives 65534; one unit
    // more would give 65536, which wraps to 0 in 16 bits.
    out.U16(uint16_t(count * 2 + 2));
    out.U16(0xFEFF);
    for (int32_t i = 0; i < count; ++i)
        out.U16(uint16_t(title.CharacterAt(i)));
    out.U32(12);
    out.U32(Type("encd"));
    out.U32(kUnicodeTextEncoding);
    return bytes;
}

std::vector<uint8_t> ChapterDescription()
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    Atom(out, atoms::kTextMedia, [](platform::BigEndianWriter& o) {
        o.Zeros(6);
        o.U16(1);    // data reference index
        o.U32(1);    // display flags: not displayed
        o.U32(1);    // centred
        o.Zeros(6);  // black background
        o.Zeros(8);  // default text box
        o.U32(0);    // style: start
        o.U16(11);   // line height
        o.U16(9);    // ascent
        o.U16(uint16_t(kChapterFontNumber));
        o.U16(0);  // plain
        o.U16(9);  // size
        o.U16(0xFFFF);
        o.U16(0xFFFF);
        o.U16(0xFFFF);
        static constexpr char kFont[] = "Monaco";
        // The font name is a counted string: a length byte of 6, then the letters without the
        // terminating zero that sizeof includes.
        o.U8(uint8_t(sizeof kFont - 1));
        o.Bytes(std::span(reinterpret_cast<const uint8_t*>(kFont), sizeof kFont - 1));
    });
    return bytes;
}

std::vector<uint8_t> CaptionDescription()
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    Atom(out, atoms::kCEA608, [](platform::BigEndianWriter& o) {
        o.Zeros(6);
        // Index 1 is the single data reference that BuildTrack writes.
        o.U16(1);
    });
    return bytes;
}

// Caption byte pairs as a caption sample: one 'cdat' atom.
std::vector<uint8_t> CaptionSample(std::span<const uint8_t> pairs)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    Atom(out, kCaptionData, [&](platform::BigEndianWriter& o) { o.Bytes(pairs); });
    return bytes;
}

// Nested Atom calls write the whole 'trak' atom, with the media type deciding between chapter and
// caption details. All samples form one chunk, so one file offset locates them, provided the bytes
// from SampleData are stored there without gaps.
std::vector<uint8_t> BuildTrack(const TrackPlan& plan)
{
    int64_t mediaDuration = 0;
    int64_t bytesTotal = 0;
    for (const auto& sample : plan.samples) {
        mediaDuration += sample.duration;
        bytesTotal += int64_t(sample.bytes.size());
    }
    // Tests the end of the data as well as its start, so data that begins below 4 GB and ends
    // beyond it gets 64-bit offsets too. That choice makes the track 4 bytes longer, so its size
    // can depend on the offset.
    const bool large = plan.dataOffset + bytesTotal > int64_t(UINT32_MAX);
    const bool chapters = plan.mediaType == atoms::kTextMedia;
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    Atom(out, atoms::kTrack, [&](platform::BigEndianWriter& o) {
        Atom(o, atoms::kTrackHeader, [&](platform::BigEndianWriter& t) {
            t.U32(chapters ? 0 : 3);  // captions enabled and in the movie; chapters neither
            t.U32(0);
            t.U32(0);
            t.U32(uint32_t(plan.trackID));
            t.U32(0);
            // This duration counts in the movie's time scale, while the one in the media header
            // below counts in the media's. Both fields have 32 bits, so longer values are capped.
            t.U32(uint32_t(std::min<int64_t>(plan.movieDuration, UINT32_MAX)));
            t.Zeros(8);
            t.U16(0);
            t.U16(0);
            t.U16(0);  // volume
            t.U16(0);
            Matrix(t);
            // Sizes are 16.16 fixed point: a width of 720 is stored as 0x02D00000.
            t.U32(uint32_t(plan.width) << 16);
            t.U32(uint32_t(plan.height) << 16);
        });
        if (chapters) {
            Atom(o, atoms::kTrackReference, [&](platform::BigEndianWriter& r) {
                // The reference holds the new track's own number. ImportChapterMarkers gathers
                // numbers from the references of all tracks, so it finds this one as well.
                Atom(r, atoms::kChapterRef,
                     [&](platform::BigEndianWriter& c) { c.U32(uint32_t(plan.trackID)); });
            });
        }
        Atom(o, atoms::kMedia, [&](platform::BigEndianWriter& m) {
            Atom(m, atoms::kMediaHeader, [&](platform::BigEndianWriter& h) {
                h.U32(0);
                h.U32(0);
                h.U32(0);
                h.U32(uint32_t(plan.timeScale));
                h.U32(uint32_t(std::min<int64_t>(mediaDuration, UINT32_MAX)));
                h.U16(kUndeterminedLanguage);
                h.U16(0);
            });
            Atom(m, atoms::kHandler, [&](platform::BigEndianWriter& h) {
                h.U32(0);
                h.U32(Type("mhlr"));
                h.U32(plan.mediaType);
                h.Zeros(12);
                static constexpr char kChapterName[] = "Chapters";
                static constexpr char kCaptionName[] = "Closed captions";
                const std::string_view name = chapters ? kChapterName : kCaptionName;
                // The name is a counted string; the string_view stops before the terminating zero,
                // so "Chapters" gets a length byte of 8.
                h.U8(uint8_t(name.size()));
                h.Bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
            });
            Atom(m, atoms::kMediaInfo, [&](platform::BigEndianWriter& i) {
                Atom(i, Type("gmhd"), [](platform::BigEndianWriter& g) {
                    Atom(g, Type("gmin"), [](platform::BigEndianWriter& b) {
                        b.U32(0);
                        b.U16(0x40);  // graphics mode: copy
                        b.Zeros(6);
                        b.U16(0);
                        b.U16(0);
                    });
                });
                Atom(i, atoms::kDataInfo, [](platform::BigEndianWriter& d) {
                    Atom(d, atoms::kDataRef, [](platform::BigEndianWriter& r) {
                        r.U32(0);
                        r.U32(1);
                        Atom(r, Type("url "), [](platform::BigEndianWriter& u) { u.U32(1); });  // this file
                    });
                });
                Atom(i, atoms::kSampleTable, [&](platform::BigEndianWriter& s) {
                    Atom(s, atoms::kSampleDescriptions, [&](platform::BigEndianWriter& d) {
                        d.U32(0);
                        d.U32(1);
                        d.Bytes(plan.description);
                    });
                    Atom(s, atoms::kTimeToSample, [&](platform::BigEndianWriter& d) {
                        d.U32(0);
                        d.U32(uint32_t(plan.samples.size()));
                        // Each sample gets an entry of its own with a count of 1, even when
                        // neighbours last equally long, so the entry count above is the sample
                        // count.
                        for (const auto& sample : plan.samples) {
                            d.U32(1);
                            d.U32(uint32_t(sample.duration));
                        }
                    });
                    Atom(s, atoms::kSampleToChunk, [&](platform::BigEndianWriter& d) {
                        d.U32(0);
                        // One entry: from chunk 1 on, a chunk holds all the samples and uses
                        // sample description 1.
                        d.U32(1);
                        d.U32(1);
                        d.U32(uint32_t(plan.samples.size()));
                        d.U32(1);
                    });
                    Atom(s, atoms::kSampleSizes, [&](platform::BigEndianWriter& d) {
                        d.U32(0);
                        // A common size of 0 means that a size for each sample follows the count.
                        d.U32(0);
                        d.U32(uint32_t(plan.samples.size()));
                        for (const auto& sample : plan.samples)
                            d.U32(uint32_t(sample.bytes.size()));
                    });
                    Atom(s, large ? atoms::kChunkOffsets64 : atoms::kChunkOffsets,
                         [&](platform::BigEndianWriter& d) {
                             d.U32(0);
                             d.U32(1);
                             if (large)
                                 d.U64(uint64_t(plan.dataOffset));
                             else
                                 d.U32(uint32_t(plan.dataOffset));
                         });
                });
            });
        });
    });
    return bytes;
}

// Must join the samples in the order of the size table, since a sample is found by adding the
// sizes before it to the chunk offset: with sizes 10, 12 and 10, the third starts 22 bytes in.
std::vector<uint8_t> SampleData(const TrackPlan& plan)
{
    std::vector<uint8_t> data;
    for (const auto& sample : plan.samples)
        data.insert(data.end(), sample.bytes.begin(), sample.bytes.end());
    return data;
}

// Chapters are laid end to end by their durations; their start times play no part here, so the
// first one begins at 0.
std::vector<TrackSample> ChapterSamples(const std::vector<ChapterMarkersSample>& chapters, int32_t timeScale)
{
    std::vector<TrackSample> samples;
    for (const auto& chapter : chapters)
        samples.push_back(
            {ChapterSample(chapter.name), std::max<int64_t>(MediaUnits(chapter.duration, timeScale), 1)});
    return samples;
}

// Captions keep their times: a gap before a caption is filled by the one before it, or by an empty
// caption at the start.
std::vector<TrackSample> CaptionSamples(const std::vector<ClosedCaptionSample>& captions, int32_t timeScale)
{
    // Pointers into the caller's list, which spares copying the caption data and leaves the
    // caller's order alone.
    std::vector<const ClosedCaptionSample*> sorted;
    for (const auto& caption : captions)
        sorted.push_back(&caption);
    // Captions with equal times keep their input order, which a plain sort would not promise.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->time < b->time; });
    std::vector<TrackSample> samples;
    static constexpr uint8_t kNullPair[] = {0x80, 0x80};
    // Samples run on from time 0 without gaps, so a first caption at 45000 ticks needs 1498 units
    // of empty caption before it at a scale of 2997.
    if (!sorted.empty() && sorted.front()->time > 0)
        samples.push_back(
            {CaptionSample(kNullPair), std::max<int64_t>(MediaUnits(sorted.front()->time, timeScale), 1)});
    for (size_t i = 0; i < sorted.size(); ++i) {
        // A caption lasts until the next one starts; its own duration counts only when it is the
        // last.
        const int64_t end = i + 1 < sorted.size() ? std::max(sorted[i + 1]->time, sorted[i]->time)
                                                  : sorted[i]->time + sorted[i]->duration;
        // Subtracting converted times, not converting the difference, keeps rounding losses from
        // adding up. At a scale of 2997, captions 3003 ticks apart start at 0, 99, 199 and 299;
        // converting 3003 each time would put the fourth at 297.
        const int64_t duration = MediaUnits(end, timeScale) - MediaUnits(sorted[i]->time, timeScale);
        // Two captions at the same time differ by 0 units and are raised to 1, so no sample has
        // zero length.
        samples.push_back({CaptionSample(sorted[i]->data), std::max<int64_t>(duration, 1)});
    }
    return samples;
}

// A media header's time scale and duration, of either version (version 1 has 64-bit times); false for
// a header too short for its version or without a time scale.
bool ReadMediaHeader(const CQTContainer& moov, int64_t mdhd, uint32_t& timeScale, int64_t& duration)
{
    // A negative offset means the atom was not found. The fields of version 0 end at byte 32.
    if (mdhd < 0 || moov.SizeAt(mdhd) < 32)
        return false;
    // The version byte follows the atom's size and type. In version 1 two 64-bit times move the
    // time scale from byte 20 to 28, and an 8-byte duration at 32 ends at 44.
    if (moov.Bytes()[size_t(mdhd + 8)] == 1) {
        if (moov.SizeAt(mdhd) < 44)
            return false;
        timeScale = moov.U32At(mdhd + 28);
        // The mask drops the top bit so the duration cannot turn negative. A duration of all ones
        // becomes INT64_MAX, which ImportChapterMarkers then turns down as too long.
        duration = int64_t(uint64_t(moov.U32At(mdhd + 32)) << 32 | moov.U32At(mdhd + 36)) & INT64_MAX;
    } else {
        timeScale = moov.U32At(mdhd + 20);
        duration = moov.U32At(mdhd + 24);
    }
    return timeScale > 0;
}

// What the movie's video track says about the new track.
struct VideoFacts {
    int32_t timeScale = kDefaultTimeScale;
    int32_t width = kDefaultCaptionWidth;
    int32_t height = kDefaultCaptionHeight;
};

// Looks no further than the first video track. What cannot be read from it keeps its default, as
// does everything when the movie has no video track.
VideoFacts FindVideoFacts(const CQTContainer& moov)
{
    VideoFacts facts;
    for (int32_t index = 0;; ++index) {
        const int64_t trak = moov.GetIndTrack(index);
        if (trak < 0)
            return facts;
        if (moov.GetTrackMediaType(trak) != atoms::kVideoMedia)
            continue;
        uint32_t timeScale = 0;
        int64_t duration = 0;
        if (ReadMediaHeader(moov, moov.FindPath(trak, {atoms::kMedia, atoms::kMediaHeader}), timeScale,
                            duration))
            facts.timeScale = int32_t(std::min<uint32_t>(timeScale, INT32_MAX));
        const auto description = moov.AtomAt(moov.GetIndSampleDescription(trak, 0));
        // Width and height sit at bytes 32 and 34 of a video sample description, so 36 bytes are
        // needed. They are taken as a pair: if either is 0, both defaults stay.
        if (description.size() >= 36 && atoms::U16(description, 32) > 0 && atoms::U16(description, 34) > 0) {
            facts.width = atoms::U16(description, 32);
            facts.height = atoms::U16(description, 34);
        }
        return facts;
    }
}

using Builder = std::function<UQTUtilsTracks::BuiltTrack(const UQTUtilsTracks::Placement&)>;

// The shared path of both Add methods: reads the movie for the video's facts, builds once for the
// sample bytes, then has the movie atom rewritten with the track in it. Returns 0 or an error
// code, though exceptions it does not translate reach the caller.
int32_t AddTrack(const TFSSpec& file, bool empty, bool captions, const Builder& build)
{
    if (!file.Exists() || file.IsFolder())
        return kErrFileNotFound;
    if (empty)
        return kErrParam;
    UQTUtilsTracks::Placement placement;
    {
        // The inner block frees the loaded movie data before the file is rewritten.
        int64_t length = 0;
        const auto loaded = UQTUtilsAtoms::LoadMovieData(file, length);
        if (loaded.empty())
            return kErrBadFileFormat;
        const CQTContainer moov(std::span<const uint8_t>(loaded).first(size_t(length)));
        const VideoFacts video = FindVideoFacts(moov);
        placement.timeScale = video.timeScale;
        // A chapter track keeps the width and height that Placement starts with.
        if (captions) {
            placement.width = video.width;
            placement.height = video.height;
        }
    }
    // The samples' bytes do not depend on where they go, so a first build tells their size; the
    // track is built again inside the edit, once the offset and the track number are known.
    const UQTUtilsTracks::BuiltTrack sized = build(placement);
    // The Create methods return an empty track for a movie time scale of 0 or less, and at this
    // point it still has the value Placement starts with. That default must therefore be positive,
    // or each call would end here.
    if (sized.trak.empty() || sized.media.empty())
        return kErrBadFileFormat;
    try {
        return UQTUtilsMovieFile::RewriteMovieAtom(
            file,
            [&](CQTContainer& moov, int64_t dataOffset) {
                // The fixed field offsets hold only if the movie header is the first child and so
                // starts at byte 8.
                if (moov.TypeAt(moov.GetIndChild(0, 0)) != atoms::kMovieHeader)
                    return kErrBadFileFormat;
                const int64_t shift = moov.Bytes()[kMovieHeaderAt + 8] == 1 ? kLongTimesShift : 0;
                const int64_t nextID = kNextTrackIDOffset + shift;
                // Checked before either header field is read or changed. In version 0 the next
                // track number ends 108 bytes into the header, so a shorter one is refused.
                if (moov.SizeAt(kMovieHeaderAt) < nextID + 4 - kMovieHeaderAt)
                    return kErrBadFileFormat;
                placement.movieTimeScale =
                    int32_t(std::min<uint32_t>(moov.U32At(kMovieTimeScaleOffset + shift), INT32_MAX));
                // Capped one below INT32_MAX so that adding 1 for the next number cannot overflow.
                placement.trackID = int32_t(std::min<uint32_t>(moov.U32At(nextID), INT32_MAX - 1));
                if (placement.trackID <= 0 || placement.movieTimeScale <= 0)
                    return kErrBadFileFormat;
                placement.dataOffset = dataOffset;
                const auto track = build(placement);
                // The file receives the bytes of the first build, while the size table and offset
                // come from this one. If the two differed, the table would describe other data
                // than what is stored.
                if (track.media != sized.media)
                    return kErrBadFileFormat;
                moov.SetU32At(nextID, uint32_t(placement.trackID + 1));
                // The new track goes right behind the last existing one: if that is child 3, it
                // becomes child 4.
                int32_t last = -1;
                uint32_t type = 0;
                for (int32_t i = 0; moov.GetIndChild(0, i, &type) >= 0; ++i)
                    if (type == atoms::kTrack)
                        last = i;
                return moov.InsertChild(0, last + 1, track.trak) == 0 ? 0 : kErrBadFileFormat;
            },
            sized.media);
    } catch (const LException& failure) {
        // Both codes are reported as a damaged file and other exceptions pass through. Loading the
        // movie and the first build lie outside this try, so their exceptions are never
        // translated.
        if (failure.GetErrorCode() == kErrParam || failure.GetErrorCode() == kErrEndOfFile)
            return kErrBadFileFormat;
        throw;
    }
}

UQTUtilsTracks::BuiltTrack Build(TrackPlan& plan, const UQTUtilsTracks::Placement& placement)
{
    plan.width = placement.width;
    plan.height = placement.height;
    plan.trackID = placement.trackID;
    plan.dataOffset = placement.dataOffset;
    int64_t mediaDuration = 0;
    for (const auto& sample : plan.samples)
        mediaDuration += sample.duration;
    // The sample durations add up in media units and are rescaled: 8991 units at 2997 per second
    // are 3 seconds, or 1800 in a movie scale of 600. The callers have already ruled out a time
    // scale of 0, which would divide by zero here.
    plan.movieDuration = mediaDuration * placement.movieTimeScale / plan.timeScale;
    return {BuildTrack(plan), SampleData(plan)};
}

}  // namespace

UQTUtilsTracks::BuiltTrack
UQTUtilsTracks::CreateClosedCaptionTrackQT(const std::vector<ClosedCaptionSample>& captions,
                                           const Placement& placement)
{
    // Empty input or a bad time scale gives an empty track, which AddTrack takes as failure.
    if (captions.empty() || placement.timeScale <= 0 || placement.movieTimeScale <= 0)
        return {};
    TrackPlan plan;
    plan.mediaType = atoms::kCaptionMedia;
    plan.timeScale = placement.timeScale;
    plan.description = CaptionDescription();
    plan.samples = CaptionSamples(captions, placement.timeScale);
    return Build(plan, placement);
}

UQTUtilsTracks::BuiltTrack
UQTUtilsTracks::CreateChapterTrackQT(const std::vector<ChapterMarkersSample>& chapters,
                                     const Placement& placement)
{
    if (chapters.empty() || placement.timeScale <= 0 || placement.movieTimeScale <= 0)
        return {};
    TrackPlan plan;
    plan.mediaType = atoms::kTextMedia;
    plan.timeScale = placement.timeScale;
    plan.description = ChapterDescription();
    plan.samples = ChapterSamples(chapters, placement.timeScale);
    return Build(plan, placement);
}

int32_t UQTUtilsTracks::AddClosedCaptionTrack(const TFSSpec& file,
                                              const std::vector<ClosedCaptionSample>& captions)
{
    // Capturing the list by reference is enough, since AddTrack has finished with the builder when
    // it returns.
    return AddTrack(file, captions.empty(), true, [&](const Placement& placement) {
        return CreateClosedCaptionTrackQT(captions, placement);
    });
}

int32_t UQTUtilsTracks::AddChapterTrack(const TFSSpec& file,
                                        const std::vector<ChapterMarkersSample>& chapters)
{
    // False means no video size is passed on for the chapter track.
    return AddTrack(file, chapters.empty(), false,
                    [&](const Placement& placement) { return CreateChapterTrackQT(chapters, placement); });
}

namespace {

// The title of a chapter text sample: a 16-bit length, then text in UTF-8 or, behind a byte-order mark,
// UTF-16; empty when the sample is damaged.
TCFString ChapterTitle(std::span<const uint8_t> sample)
{
    const size_t length = atoms::U16(sample, 0);
    // A count of 0 or one that reaches past the sample gives an empty title. Bytes behind the
    // counted text, such as an 'encd' atom, are ignored.
    if (length == 0 || sample.size() < length + 2)
        return TCFString();
    const auto text = sample.subspan(2, length);
    if (length >= 2 && ((text[0] == 0xFE && text[1] == 0xFF) || (text[0] == 0xFF && text[1] == 0xFE))) {
        const bool big = text[0] == 0xFE;
        std::vector<UniChar> units;
        // Starts behind the 2-byte mark; an odd byte left at the end is dropped.
        for (size_t i = 2; i + 1 < text.size(); i += 2)
            units.push_back(UniChar(big ? text[i] << 8 | text[i + 1] : text[i + 1] << 8 | text[i]));
        return TCFString(units.data(), units.size());
    }
    return TCFString(std::string(text.begin(), text.end()), kCFStringEncodingUTF8);
}

}  // namespace

// Works in two passes over the tracks: the first gathers the numbers that chapter references name,
// the second reads the first text track among them that yields a title. A movie without chapters
// is no error and returns 0 with an empty list.
int32_t UQTUtilsTracks::ImportChapterMarkers(const TFSSpec& file, std::vector<ChapterMarkersSample>& chapters)
{
    // Cleared first, so a failed call does not leave old markers behind.
    chapters.clear();
    if (!file.Exists() || file.IsFolder())
        return kErrFileNotFound;
    int64_t length = 0;
    const auto loaded = UQTUtilsAtoms::LoadMovieData(file, length);
    if (loaded.empty())
        return kErrBadFileFormat;
    CQTContainer moov(std::span<const uint8_t>(loaded).first(size_t(length)));
    if (moov.TypeAt(moov.GetIndChild(0, 0)) != atoms::kMovieHeader)
        return 0;

    // Tracks named by any track's chapter reference, its own included.
    std::set<uint32_t> chapterTracks;
    // This pass has to finish first, since a reference may name a track that comes earlier in the
    // movie.
    for (int32_t index = 0; moov.GetIndTrack(index) >= 0; ++index) {
        const int64_t tref = moov.GetChildByType(moov.GetIndTrack(index), atoms::kTrackReference);
        const auto reference = tref < 0 ? std::span<const uint8_t>() : moov.AtomAt(tref);
        const auto chap = reference.size() >= 20 ? atoms::FindChild(reference, 8, atoms::kChapterRef)
                                                 : std::span<const uint8_t>();
        // Track numbers follow the 8-byte atom header; a missing reference is an empty span and
        // adds nothing.
        for (size_t at = 8; at + 4 <= chap.size(); at += 4)
            chapterTracks.insert(U32(chap, at));
    }

    CBigFile in(file, false);
    in.Open(kFileReadPermission);
    const int64_t fileLength = in.GetLength();
    for (int32_t index = 0; moov.GetIndTrack(index) >= 0; ++index) {
        const int64_t trak = moov.GetIndTrack(index);
        const int64_t tkhd = moov.GetChildByType(trak, atoms::kTrackHeader);
        if (moov.GetTrackMediaType(trak) != atoms::kTextMedia || tkhd < 0 || moov.SizeAt(tkhd) < 24 ||
            !chapterTracks.count(moov.U32At(tkhd + 20)))
            continue;
        if (moov.TypeAt(moov.GetIndSampleDescription(trak, 0)) != atoms::kTextMedia)
            continue;
        uint32_t timeScale = 0;
        int64_t duration = 0;
        // The limit on the duration keeps the multiplication by 90000 below within 64 bits.
        if (!ReadMediaHeader(moov, moov.FindPath(trak, {atoms::kMedia, atoms::kMediaHeader}), timeScale,
                             duration) ||
            duration > INT64_MAX / kTicksPerSecond)
            continue;
        // Back to ticks, the unit of the markers: 8991 units at 2997 per second end at 270000.
        const int64_t trackEnd = duration * kTicksPerSecond / timeScale;
        std::vector<MPEGChunkLocator> samples;
        if (UQTUtilsAtoms::FindSampleDescriptionInTrackData(moov.AtomAt(trak), atoms::kTextMedia, samples) <
            0)
            continue;
        std::vector<ChapterMarkersSample> found;
        std::vector<uint8_t> bytes;
        for (const auto& sample : samples) {
            // Comparing the offset with the file length less the sample length avoids a sum that
            // could overflow. A sample outside the file is skipped, and the rest of the track is
            // still read.
            if (sample.length < 1 || sample.length > kMostChapterSample || sample.offset < 0 ||
                sample.offset > fileLength - sample.length)
                continue;
            bytes.resize(size_t(sample.length));
            in.Read(bytes.data(), int32_t(sample.length), sample.offset);
            const TCFString title = ChapterTitle(bytes);
            if (!title.IsEmpty())
                found.push_back({sample.pts, 0, title});
        }
        // A chapter lasts until the next one found, the last until the track's end: starts at 0
        // and 900000 with an end at 2700000 give 900000 and 1800000. A skipped sample thus
        // lengthens the chapter before it.
        for (size_t i = 0; i < found.size(); ++i)
            found[i].duration = (i + 1 < found.size() ? found[i + 1].time : trackEnd) - found[i].time;
        // A track without a usable title does not end the search; the next candidate is tried.
        if (!found.empty()) {
            chapters = std::move(found);
            break;
        }
    }
    in.Close();
    return 0;
}
