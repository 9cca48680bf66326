#pragma once

#include "dvdengine/requant/MpegRecords.h"

#include <cstdint>
#include <vector>

namespace dvdengine {

class CMpegRdr;

// What the reader made of every macroblock of one buffer of video, kept so that the same video can be
// re-quantised again at another coding index without being parsed again: reading the blocks is the
// larger part of re-quantising, and the shrink measure re-quantises each of its VOBUs at every index.
//
// The first pass over a buffer records; a later pass over the same bytes replays, handing each
// macroblock back as the reader gave it and moving the reader past it. A macroblock asked for where none
// was recorded, or a pass over other bytes, is read as usual: what a pass gives never depends on the
// tape, only what it costs. One tape serves one controller at a time, on one thread.
class MacroblockTape {
public:
    // Starts a pass over `length` bytes of `data`.
    void Begin(const uint8_t* data, int64_t length);
    // The reader's `GetMacroblock`, from the tape where it can.
    bool Read(CMpegRdr& reader, const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
              MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks);

    size_t Macroblocks() const { return fEntries.size(); }
    // Passes that replayed every macroblock they asked for.
    int Replays() const { return fReplays; }
    // Ends a pass: a replay counts when no macroblock had to be read.
    void End();
    // What the tape may hold, the copy of its video aside: a pass that records stops keeping
    // macroblocks where the next would not fit, and the rest of the video is read at every pass. The
    // room is taken once, at the first pass that records; no limit until one is set.
    void SetLimit(size_t bytes) { fLimit = bytes; }
    // Starts over for other video: the next pass records. The room the tape took stays for it, so that
    // a tape used for one buffer after another takes only what the largest of them needs.
    void Forget();

private:
    static constexpr int kBlocks = 6;  // both readers read 4:2:0 only

    // Where a macroblock was read and where what the reader made of it starts in fData: its fields, then
    // for each coded block its own fields with the block's DC when intra and its non-zero levels in scan
    // order, then its vectors when it has any. kFailed for a macroblock that did not read.
    struct Entry {
        int64_t firstBit = 0;
        uint64_t inKey = 0;
        uint32_t bits = 0;
        uint32_t dataAt = 0;
    };
    static constexpr uint32_t kFailed = UINT32_MAX;

    enum class Mode { kOff, kRecording, kReplaying };

    static uint64_t InKey(const MacroblockInParam& in, const MotionVectorsInParam& vectorsIn);
    // False, with nothing kept, for what the tape's narrow fields cannot hold.
    // Room for one more macroblock of any size without growing.
    bool WithinLimit();
    bool Record(const MotionVectorsInParam& vectorsIn, const MacroblockOutParam& out,
                const MotionVectorsOutParam& vectorsOut, const CoefficientBlocks& blocks);
    void Replay(uint32_t at, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks) const;

    Mode fMode = Mode::kOff;
    bool fRecorded = false;
    bool fMissed = false;
    int fReplays = 0;
    size_t fLimit = SIZE_MAX;
    std::vector<uint8_t> fSource;
    std::vector<Entry> fEntries;
    std::vector<uint8_t> fData;
    size_t fNext = 0;
};

}  // namespace dvdengine
