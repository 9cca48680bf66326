#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dvdengine {
class CController;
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
    // The next video given continues the pictures last given to `last` (this one, or one that
    // re-quantises the same video beside it at another index), and the copy holds what `last` made of
    // them: what its re-quantised references left is carried into the pictures that predict from them.
    // False, with nothing done, from one whose output does not depend on the pictures before a buffer.
    virtual bool ContinueFrom(const Requantiser& /*last*/) { return false; }
    // The controller behind it, when there is one yet.
    virtual const CController* Controller() const { return nullptr; }
};

// Whether the MPEG-2 levels of a copy of `sourceSectors` into `targetSectors` are chosen by their cost in
// bits against the error they leave, with the drift of the references followed
// (`CController::LevelRule`), which looks better at every cut but costs several times the plain rule's
// work. Video whose P pictures each predict from the last, with no B picture between them (`bPictures`
// false), takes it at any cut: under the plain rule the error of every re-quantised picture runs on down
// chains of a dozen pictures and more, and even a light cut blurs their ends. So does a stream of at most
// kChosenLevelsUpToSectors, whose copy takes a few seconds either way. A longer stream with B pictures
// takes it when the copy keeps less than kChosenLevelsBelowThirds of it, in thirds: a lighter cut of a
// film keeps to the plain rule's speed.
constexpr uint64_t kChosenLevelsUpToSectors = 4'096;
constexpr uint64_t kChosenLevelsBelowThirds = 2;
inline bool IsDeepCut(uint64_t sourceSectors, uint64_t targetSectors)
{
    return targetSectors > 0 && targetSectors * 3 < sourceSectors * kChosenLevelsBelowThirds;
}
inline bool ChoosesLevelsByCost(uint64_t sourceSectors, uint64_t targetSectors, bool bPictures)
{
    if (targetSectors == 0 || targetSectors >= sourceSectors)
        return false;
    return !bPictures || sourceSectors <= kChosenLevelsUpToSectors || IsDeepCut(sourceSectors, targetSectors);
}
// A copy that was not measured steps through the coding table as the plain rule shrinks, which the cost
// rule at a light cut does not follow: it chooses by cost only where the cut is deep and the video has B
// pictures, as a measure would.
inline bool UnmeasuredChoosesLevelsByCost(uint64_t sourceSectors, uint64_t targetSectors, bool bPictures)
{
    return bPictures && IsDeepCut(sourceSectors, targetSectors);
}
// Whether video, an elementary stream, holds a B picture.
bool HoldsBPictures(const uint8_t* video, size_t length);

// A re-quantiser for the MPEG-1 or MPEG-2 video that `video` begins with (a sequence header), or null
// when the type is not known; the VOBUs then keep their source video. With `byCost`, its levels are
// chosen by cost (above), weighed as for a stream with B pictures or, `bPictures` false, without.
std::unique_ptr<Requantiser> MakeRequantiser(const uint8_t* video, size_t length, bool byCost = false,
                                             bool bPictures = true);

// Makes one re-quantiser for each worker that re-quantises VOBUs side by side; every one of them is
// given the same coding indexes. Safe to call from several workers at once.
using RequantiserMaker = std::function<std::unique_ptr<Requantiser>()>;

// A maker of re-quantisers for the video type that `video` begins with, or an empty one when the type
// is not known.
RequantiserMaker MakeRequantiserMaker(const uint8_t* video, size_t length, bool byCost = false,
                                      bool bPictures = true);

// A maker of re-quantisers that read the macroblocks of their video through one tape, for re-quantising
// the same video at one index after another on one thread: each takes the video's type from the first
// video it is given, and fails that video when the type is not known. The tape outlives them.
RequantiserMaker MakeTapedRequantiserMaker(MacroblockTape& tape, bool byCost = false, bool bPictures = true);

}  // namespace dvdengine::remux
