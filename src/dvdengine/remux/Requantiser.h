#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dvdengine {
class MacroblockTape;
struct StartCodeAt;
}  // namespace dvdengine

// What the re-muxer needs of the MPEG video re-quantiser: one object per worker of a stream, made from
// the first VOBU that is to be shrunk, given the coding index chosen by the rate control.
namespace dvdengine::remux {

class Requantiser {
public:
    virtual ~Requantiser() = default;
    // 0, or a failure for an index outside the coding table.
    virtual int32_t SetCodingTableIndex(int32_t index) = 0;
    // The levels of `index` with the quantiser matrices of `matricesOf`, for pictures re-quantised beside
    // those of another index in one sequence, whose header gives one set of matrices for all of them. One
    // whose indexes change no matrices takes `index` alone.
    virtual int32_t SetCodingTableIndex(int32_t index, int32_t /*matricesOf*/)
    {
        return SetCodingTableIndex(index);
    }
    // Re-quantises `length` bytes of video into `out` (room for `*outLength` bytes): 0 and the bytes
    // written in `*outLength`, or nonzero when the source is to be kept.
    virtual int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) = 0;
    // What `TranscodeData` would give into room for `*outLength` bytes, with nothing written: 0 and
    // the bytes it would write, and where each start code of them begins, in `codes`; kNotCounted from
    // one that can only write.
    static constexpr int32_t kNotCounted = -1;
    virtual int32_t CountData(const uint8_t*, int64_t, int64_t*, std::vector<StartCodeAt>&)
    {
        return kNotCounted;
    }
    // `TranscodeData`, noting in `codes` where each start code that it writes begins, as `CountData`
    // does, so that the new video need not be searched for them; `*noted` tells whether it did. One
    // that cannot note them only writes.
    virtual int32_t TranscodeNoting(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength,
                                    std::vector<StartCodeAt>& codes, bool* noted);
};

// A copy that keeps less than this share of its source, in thirds, is deep enough that its MPEG-2 levels
// are chosen by their cost in bits against the error they leave, with the drift of the references
// followed (`CController::LevelRule`): that costs several times the plain rule's work, which a copy
// that shrinks a little keeps to.
constexpr uint64_t kChosenLevelsBelowThirds = 2;
inline bool ChoosesLevelsByCost(uint64_t sourceSectors, uint64_t targetSectors)
{
    return targetSectors > 0 && targetSectors * 3 < sourceSectors * kChosenLevelsBelowThirds;
}
// Whether video (or the packs that carry it) holds a B picture. A stream with none has P pictures in long
// chains, each undoing by cost what its reference lost: chosen by cost, its levels shrink it in steps too
// uneven for the rate control to fill a target as closely as the plain rule does, and it keeps that.
bool HoldsBPictures(const uint8_t* video, size_t length);

// A re-quantiser for the MPEG-1 or MPEG-2 video that `video` begins with (a sequence header), or null
// when the type is not known; the VOBUs then keep their source video. With `byCost`, its levels are
// chosen by cost (above).
std::unique_ptr<Requantiser> MakeRequantiser(const uint8_t* video, size_t length, bool byCost = false);

// Makes one re-quantiser for each worker that re-quantises VOBUs side by side; every one of them is
// given the same coding indexes. Safe to call from several workers at once.
using RequantiserMaker = std::function<std::unique_ptr<Requantiser>()>;

// A maker of re-quantisers for the video type that `video` begins with, or an empty one when the type
// is not known.
RequantiserMaker MakeRequantiserMaker(const uint8_t* video, size_t length, bool byCost = false);

// A maker of re-quantisers that read the macroblocks of their video through one tape, for re-quantising
// the same video at one index after another on one thread: each takes the video's type from the first
// video it is given, and fails that video when the type is not known. The tape outlives them.
RequantiserMaker MakeTapedRequantiserMaker(MacroblockTape& tape, bool byCost = false);

}  // namespace dvdengine::remux
