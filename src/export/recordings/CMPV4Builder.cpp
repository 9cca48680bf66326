/*
 * Sorts video chunks by kind while they are gathered, and writes the movie atom that describes
 * chunks already in the file. UpdateMPEG4Info and UpdateAVCInfo learn the stream description from
 * the first useful chunks and answer the kind to store with AddVideoChunkLocator. WriteMovie later
 * goes through the tracks, and for each one WriteTrack works out the composition offsets before it
 * writes the headers and the sample table. Atoms are scoped objects: the order in which they are
 * destroyed sets the nesting and the sizes.
 */
#include "export/recordings/CMPV4Builder.h"

#include "platform/ByteStream.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using Writer = platform::BigEndianWriter;

// Packs four characters with the first in the top byte, so "moov" becomes 0x6D6F6F76; the fifth
// array element is the terminating zero.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr uint8_t kVOP = 0xB6;
constexpr int32_t kNalSPS = 7;
constexpr uint32_t kMovieTimeScale = 600;
constexpr uint16_t kUndeterminedLanguage = 0x55C4;  // "und", packed
constexpr uint32_t kTrackEnabledInMovie = 0x000007;
constexpr uint32_t kUnity = 0x00010000;

// An atom whose size is patched when it ends.
class Atom {
public:
    Atom(Writer& out, uint32_t type) : fOut(out), fStart(out.Position())
    {
        out.U32(0);
        out.U32(type);
    }
    // Version and flags share one word: the version takes the top byte, so the flags must fit in
    // 24 bits.
    Atom(Writer& out, uint32_t type, uint8_t version, uint32_t flags) : Atom(out, type)
    {
        out.U32(uint32_t(version) << 24 | flags);
    }
    // The size counts from the size field itself, so an atom with only version and flags has 12
    // bytes. Whatever is written while the object lives belongs to the atom; a sibling must
    // therefore wait until this one's scope has closed.
    ~Atom() { fOut.PatchU32(fStart, uint32_t(fOut.Position() - fStart)); }
    Atom(const Atom&) = delete;
    Atom& operator=(const Atom&) = delete;

private:
    Writer& fOut;
    size_t fStart = 0;
};

void Matrix(Writer& out)
{
    // The identity matrix. The last element has 30 fraction bits rather than 16, so its 1.0 is
    // 0x40000000.
    const uint32_t matrix[9] = {kUnity, 0, 0, 0, kUnity, 0, 0, 0, 0x40000000};
    for (uint32_t value : matrix)
        out.U32(value);
}

uint64_t TrackDuration(const ChunkTrack& track)
{
    return uint64_t(track.chunks.size()) * track.sampleDuration;
}

uint32_t InMovieTime(uint64_t duration, uint32_t timeScale)
{
    if (timeScale == 0)
        return 0;
    // Rounds down and stops at the largest 32-bit value. A duration of 299700 at scale 2997 is 100
    // seconds, so 60000.
    return uint32_t(std::min<uint64_t>(duration * kMovieTimeScale / timeScale, 0xFFFFFFFFu));
}

void WriteSampleTable(Writer& out, const ChunkTrack& track, const std::vector<int32_t>& offsets)
{
    Atom stbl(out, Code("stbl"));
    {
        Atom stsd(out, Code("stsd"), 0, 0);
        out.U32(1);
        out.Bytes(track.sampleEntry);
    }
    {
        Atom stts(out, Code("stts"), 0, 0);
        // All samples of a track last equally long, so a single run covers them; a track without
        // chunks has no run.
        out.U32(track.chunks.empty() ? 0 : 1);
        if (!track.chunks.empty()) {
            out.U32(uint32_t(track.chunks.size()));
            out.U32(track.sampleDuration);
        }
    }
    if (!offsets.empty()) {
        // Equal neighbours are folded into runs: the offsets 1, 1, 3 become (2, 1) and (1, 3).
        std::vector<std::pair<uint32_t, int32_t>> runs;
        for (int32_t offset : offsets) {
            if (!runs.empty() && runs.back().second == offset)
                ++runs.back().first;
            else
                runs.emplace_back(1, offset);
        }
        Atom ctts(out, Code("ctts"), 0, 0);
        out.U32(uint32_t(runs.size()));
        for (const auto& [count, offset] : runs) {
            out.U32(count);
            // Offsets count sample durations and are scaled here: 3 with a duration of 100 gives
            // 300. They must not be negative, since version 0 of this atom holds unsigned values;
            // the shift in CompositionOffsets sees to that.
            out.U32(uint32_t(offset) * track.sampleDuration);
        }
    }
    if (track.video) {
        std::vector<uint32_t> sync;
        for (size_t i = 0; i < track.chunks.size(); ++i)
            if (track.chunks[i].kind == kFrameWithHeaders || track.chunks[i].kind == kFrameIntra)
                sync.push_back(uint32_t(i + 1));
        // Without this atom every sample counts as a sync sample, so it is left out only when that
        // is true. An empty table is still written when no picture is one. Sample numbers start at
        // 1.
        if (sync.size() != track.chunks.size()) {
            Atom stss(out, Code("stss"), 0, 0);
            out.U32(uint32_t(sync.size()));
            for (uint32_t number : sync)
                out.U32(number);
        }
    }
    {
        // Every sample is a chunk of its own: the other stream's frames lie between them.
        Atom stsc(out, Code("stsc"), 0, 0);
        // One entry: from chunk 1 on, one sample per chunk, using sample description 1.
        out.U32(1);
        out.U32(1);
        out.U32(1);
        out.U32(1);
    }
    {
        Atom stsz(out, Code("stsz"), 0, 0);
        // A common size of 0 says that the sizes differ and are listed one by one.
        out.U32(0);
        out.U32(uint32_t(track.chunks.size()));
        for (const MPEGChunkLocator& chunk : track.chunks)
            out.U32(uint32_t(chunk.length));
    }
    // The table has one width for all entries, so a single chunk that ends beyond 4 GB switches
    // the whole track to 64-bit offsets.
    const bool wide = std::any_of(track.chunks.begin(), track.chunks.end(), [](const MPEGChunkLocator& c) {
        return c.offset + c.length > 0xFFFFFFFFll;
    });
    Atom chunkOffsets(out, wide ? Code("co64") : Code("stco"), 0, 0);
    out.U32(uint32_t(track.chunks.size()));
    for (const MPEGChunkLocator& chunk : track.chunks) {
        if (wide)
            out.U64(uint64_t(chunk.offset));
        else
            out.U32(uint32_t(chunk.offset));
    }
}

void WriteTrack(Writer& out, const ChunkTrack& track, uint32_t id)
{
    int32_t shift = 0;
    // Worked out ahead of the atoms because the edit list needs the shift and the sample table
    // needs the offsets.
    const std::vector<int32_t> offsets =
        track.video ? CMPV4Builder::CompositionOffsets(track.chunks, shift) : std::vector<int32_t>{};
    const uint64_t duration = TrackDuration(track);
    Atom trak(out, Code("trak"));
    {
        Atom tkhd(out, Code("tkhd"), 0, kTrackEnabledInMovie);
        out.U32(0);
        out.U32(0);
        out.U32(id);
        out.U32(0);
        // The track header counts in the movie's time scale, while the media header below uses the
        // track's own.
        out.U32(InMovieTime(duration, track.timeScale));
        out.Zeros(8);
        out.U16(0);                         // layer
        out.U16(track.video ? 0 : 1);       // alternate group
        out.U16(track.video ? 0 : 0x0100);  // volume
        out.U16(0);
        Matrix(out);
        const double aspect = track.pixelAspect > 0 ? track.pixelAspect : 1;
        // The size is 16.16 fixed point and the width is the displayed one: 720 with a pixel
        // aspect of 16/15 is stored as 768. An aspect of 0 or less counts as square.
        out.U32(track.video ? uint32_t(std::lround(track.width * aspect)) << 16 : 0);
        out.U32(track.video ? uint32_t(track.height) << 16 : 0);
    }
    if (shift > 0) {
        // Reordered pictures start later in the media than in the movie: the edit hides the delay.
        Atom edts(out, Code("edts"));
        Atom elst(out, Code("elst"), 0, 0);
        out.U32(1);
        out.U32(InMovieTime(duration, track.timeScale));
        // Offsets put the first picture shown at media time shift × sampleDuration, so the edit
        // starts there: a shift of 1 and a duration of 100 start it at 100.
        out.U32(uint32_t(shift) * track.sampleDuration);
        out.U32(kUnity);
    }
    // This atom and minf stay open to the end of the function, so that the sample table lands
    // inside them; they then close from the inside out.
    Atom mdia(out, Code("mdia"));
    {
        Atom mdhd(out, Code("mdhd"), 0, 0);
        out.U32(0);
        out.U32(0);
        out.U32(track.timeScale);
        out.U32(uint32_t(std::min<uint64_t>(duration, 0xFFFFFFFFu)));
        out.U16(kUndeterminedLanguage);
        out.U16(0);
    }
    {
        Atom hdlr(out, Code("hdlr"), 0, 0);
        out.U32(0);
        out.U32(track.video ? Code("vide") : Code("soun"));
        out.Zeros(12);
        const char* name = track.video ? "Video" : "Sound";
        // Both names have five letters, and the sixth byte is the terminating zero. A name of
        // another length needs another count.
        out.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name), 6));
    }
    Atom minf(out, Code("minf"));
    if (track.video) {
        Atom vmhd(out, Code("vmhd"), 0, 1);
        out.Zeros(8);
    } else {
        Atom smhd(out, Code("smhd"), 0, 0);
        out.Zeros(4);
    }
    {
        Atom dinf(out, Code("dinf"));
        Atom dref(out, Code("dref"), 0, 0);
        out.U32(1);
        Atom url(out, Code("url "), 0, 1);  // the samples are in this file
    }
    WriteSampleTable(out, track, offsets);
}

}  // namespace

void CMPV4Builder::ResetVideo()
{
    fMPEG4Info.Reset();
    fAVCInfo.Reset();
    fMPEG4Headers.clear();
    fVideoChunks.clear();
    fExtraParsed = 0;
}

void CMPV4Builder::AddVideoChunkLocator(int64_t offset, int64_t length, int32_t kind, int64_t pts)
{
    if (kind != 0)
        fVideoChunks.emplace_back(offset, length, kind, pts, 0);
}

int32_t CMPV4Builder::UpdateMPEG4Info(const uint8_t* chunk, int32_t length)
{
    int32_t kind = 0;
    // Short input is rejected here, before chunk[3] is read. The chunk must begin exactly at a
    // frame start; any other offset leaves it out.
    const int32_t start = chunk != nullptr && length > 5 ? FindMPEG4Chunk(chunk, length, kind) : -1;
    if (start != 0)
        return 0;
    if (kind == kFrameWithHeaders || chunk[3] == 0xB3) {
        // Runs only until the layer is known, so later key frames neither parse again nor replace
        // the stored headers.
        if ((fMPEG4Info.mFlags & MPEG4Info::kLayerKnown) == 0) {
            MPEG4Utils::ParseMPEG4(chunk, length, fMPEG4Info);
            // The decoder's set-up is everything before the first VOP.
            int32_t vop = 4;
            while (vop + 4 <= length &&
                   !(chunk[vop] == 0 && chunk[vop + 1] == 0 && chunk[vop + 2] == 1 && chunk[vop + 3] == kVOP))
                ++vop;
            // A chunk that begins with a group header (0xB3) but has no stream headers is parsed,
            // yet it must not become the decoder's set-up.
            if (kind == kFrameWithHeaders)
                fMPEG4Headers.assign(chunk, chunk + std::min(vop, length));
        }
        return kind;
    }
    // A chunk of 6 to 8 bytes without headers is reported as a placeholder, whatever kind the
    // finder gave.
    if (length <= 8)
        return kFramePlaceholder;
    // Only parses that answer 0 count towards the limit of four; after that, frames are no longer
    // parsed here.
    if ((fMPEG4Info.mFlags & MPEG4Info::kLayerKnown) && fExtraParsed < kExtraParsedFrames &&
        MPEG4Utils::ParseMPEG4(chunk, length, fMPEG4Info) == 0)
        ++fExtraParsed;
    return kind;
}

int32_t CMPV4Builder::UpdateAVCInfo(const uint8_t* chunk, int32_t length)
{
    int32_t kind = 0;
    if (chunk == nullptr || length <= 7 || FindH264Chunk(chunk, length, kind) < 0)
        return 0;
    const bool known = (fAVCInfo.mFlags & (AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed)) ==
                       (AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed);
    bool sps = false;
    // The low five bits of the byte after the start code are the NAL type: 0x67 & 0x1F is 7, a
    // sequence parameter set.
    for (int32_t i = 0; i + 4 < length; ++i)
        if (chunk[i] == 0 && chunk[i + 1] == 0 && chunk[i + 2] == 1 && (chunk[i + 3] & 0x1F) == kNalSPS) {
            sps = true;
            break;
        }
    // Until both parameter sets are known, only chunks with a sequence parameter set are parsed;
    // afterwards up to four more chunks may add to the description.
    if (sps && !known) {
        AVCUtils::ParseAVC(chunk, length, fAVCInfo);
    } else if (known && fExtraParsed < kExtraParsedFrames &&
               AVCUtils::ParseAVC(chunk, length, fAVCInfo) == 0) {
        ++fExtraParsed;
    }
    // A sequence parameter set overrides the finder's kind, and WriteSampleTable lists such a
    // chunk as a sync sample.
    return sps ? int32_t(kFrameWithHeaders) : kind;
}

void CMPV4Builder::GetChunkStatistics(const std::vector<MPEGChunkLocator>& chunks, int64_t& total,
                                      int32_t& largest, int32_t& average)
{
    total = 0;
    largest = 0;
    for (const MPEGChunkLocator& chunk : chunks) {
        const int64_t length = std::clamp<int64_t>(chunk.length, 0, INT32_MAX);
        total += length;
        largest = std::max(largest, int32_t(length));
    }
    // For an empty list the average is not written at all, so the caller has to set it to 0
    // beforehand.
    if (!chunks.empty())
        average = int32_t(std::llround(double(total) / double(chunks.size())));
}

void CMPV4Builder::Reduce(int32_t& a, int32_t& b)
{
    const int32_t divisor = std::gcd(a, b);
    // 720 and 576 share 144 and become 5 and 4. Two zeros have the divisor 0 and stay as they are,
    // which avoids a division by zero.
    if (divisor > 1) {
        a /= divisor;
        b /= divisor;
    }
}

void CMPV4Builder::TimeScaleForRate(double frameRate, uint32_t& timeScale, uint32_t& sampleDuration)
{
    // Works in thousandths of a frame: 25 becomes 25000, which divides by 10 and gives 2500 and
    // 100. A rate of 0 or less counts as 25.
    const int64_t scaled = frameRate > 0 ? std::llround(frameRate * 1000) : 25000;
    if (scaled % 10 != 0) {
        timeScale = uint32_t(scaled);
        sampleDuration = 1000;
    } else {
        timeScale = uint32_t(scaled / 10);
        sampleDuration = 100;
    }
}

// Ranks the chunks by time and measures how far each moves. Four chunks whose times put them in
// places 0, 3, 1, 2 give a shift of 1 and the offsets 1, 3, 0, 0; adding the decode index presents
// them at 1, 4, 2, 3.
std::vector<int32_t> CMPV4Builder::CompositionOffsets(const std::vector<MPEGChunkLocator>& chunks,
                                                      int32_t& shift)
{
    shift = 0;
    const size_t count = chunks.size();
    if (count < 2)
        return {};
    // Time stamps run on 33 bits: a wrap inside the stream counts on from the first.
    constexpr int64_t kWrap = int64_t(1) << 33;
    std::vector<int64_t> times(count);
    for (size_t i = 0; i < count; ++i) {
        if (chunks[i].pts == 0)
            return {};  // without every time stamp the order cannot be told
        int64_t t = chunks[i].pts;
        // Only a time more than half the range below the first counts as wrapped, so a picture
        // shown shortly before the first keeps its time. With a first stamp of 2^33 - 1000, a
        // later 2000 becomes 2^33 + 2000.
        while (t < chunks[0].pts - kWrap / 2)
            t += kWrap;
        times[i] = t;
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    // A stable sort keeps equal time stamps in decode order, so duplicates do not look like
    // reordering.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    std::vector<int32_t> rank(count);
    for (size_t r = 0; r < count; ++r)
        rank[order[r]] = int32_t(r);
    bool reordered = false;
    for (size_t i = 0; i < count; ++i) {
        // The shift is the largest number of places by which a picture is shown earlier than it is
        // decoded.
        shift = std::max(shift, int32_t(i) - rank[i]);
        reordered = reordered || rank[i] != int32_t(i);
    }
    if (!reordered)
        return {};
    std::vector<int32_t> offsets(count);
    for (size_t i = 0; i < count; ++i)
        offsets[i] = rank[i] - int32_t(i) + shift;
    return offsets;
}

std::vector<uint8_t> CMPV4Builder::BuildMovieAtom(const std::vector<ChunkTrack>& tracks)
{
    std::vector<uint8_t> bytes;
    Writer out(bytes);
    // All atoms are closed when this returns, so every size is patched before the bytes are handed
    // back.
    WriteMovie(out, tracks);
    return bytes;
}

void CMPV4Builder::WriteMovie(platform::BigEndianWriter& out, const std::vector<ChunkTrack>& tracks)
{
    Atom moov(out, Code("moov"));
    uint32_t longest = 0;
    for (const ChunkTrack& track : tracks)
        longest = std::max(longest, InMovieTime(TrackDuration(track), track.timeScale));
    {
        Atom mvhd(out, Code("mvhd"), 0, 0);
        out.U32(0);
        out.U32(0);
        out.U32(kMovieTimeScale);
        out.U32(longest);
        out.U32(kUnity);
        out.U16(0x0100);
        out.Zeros(10);
        Matrix(out);
        out.Zeros(24);
        // The next free track id. Skipped empty tracks only make it larger than needed: three
        // tracks with one empty use ids 1 and 2, and this says 4.
        out.U32(uint32_t(tracks.size() + 1));
    }
    uint32_t id = 1;
    // An empty track uses up no id, so the ids written stay consecutive.
    for (const ChunkTrack& track : tracks)
        if (!track.chunks.empty())
            WriteTrack(out, track, id++);
}
