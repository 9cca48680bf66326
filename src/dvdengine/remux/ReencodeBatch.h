#pragma once

#include "dvdengine/remux/KeptVideo.h"
#include "dvdengine/remux/PackChunks.h"
#include "dvdengine/remux/Requantiser.h"
#include "dvdengine/remux/VideoPackets.h"
#include "dvdengine/requant/RequantPool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace dvdengine {
struct _TAG_VOBULIST;
}

// The VOBUs of one rate-control step, re-quantised side by side. Between two steps the coding index
// does not change and every VOBU handed to the re-quantiser starts with a sequence header, which clears
// its picture state: each VOBU's new video depends on its own bytes and the index alone. The index of
// a step is known before the first of its VOBUs is read, so each VOBU goes to a worker as soon as its
// packs are complete, while the re-muxer reads the next ones; the VOBU that takes the next step waits
// for all of them, and then they are finished one by one in source order, exactly as they would have
// been one at a time. The output is the same for any number of workers.
namespace dvdengine::remux {

// A VOBU whose packs are complete, waiting for its batch.
struct PendingVobu {
    _TAG_VOBULIST* record = nullptr;
    bool newCell = false;          // the next navigation pack starts another cell
    uint32_t followingSector = 0;  // the source sector of that navigation pack
    size_t videoBytes = 0;         // of its video elementary stream
    bool requantise = false;       // its video is to be re-quantised
    int32_t index = 0;             // at this coding index
    int32_t blendIndex = -1;       // and this many in a thousand of its sequences at this one (RateControl)
    uint32_t blendPermille = 0;
    bool blendWhole = false;  // a VOBU of one sequence goes wholly at the blend's index
    // What its worker made of it: the new video is in the first `packetsUsed` video packs.
    bool fitted = false;
    size_t packetsUsed = 0;
};

// The video of a VOBU of the next step, re-quantised ahead by a worker that would otherwise wait for
// the last VOBUs of this step, at the index the step is expected to keep. The step's index is known
// only once its VOBUs are finished, so the result is used only by a VOBU that is given the same index
// and has the same video bytes: it is then what the VOBU's own worker would have made.
struct AheadVobu {
    enum class State { kQueued, kRunning, kDone, kDropped };
    uint32_t sector = 0;  // of the VOBU's navigation pack
    int32_t index = 0;
    // Where its worker gathers the video from: the packs [from, to) of the stream, in chunks of the
    // re-muxer's read-ahead of `chunkBytes` each from `chunkBase` on, which are kept for it until it has.
    // Gathered on the worker, the copy no longer falls to the thread that reads the stream.
    std::vector<std::shared_ptr<const uint8_t[]>> chunks;
    size_t chunkBytes = 0;
    size_t chunkBase = 0;
    size_t from = 0;
    size_t to = 0;
    size_t capacity = 0;  // the most video a VOBU is re-quantised with
    size_t length = 0;    // of its video
    // Of the video, for the VOBU's own worker to know it as the same: the video is gathered from the very
    // packs the VOBU is then read from, so this only guards against a VOBU cut otherwise, while the
    // VOBUs waiting ahead do not each keep a copy of their video beside their new one. The video itself
    // is gathered into the worker's own buffer.
    uint64_t fingerprint = 0;
    std::vector<uint8_t> output;
    int32_t code = 0;  // of the re-quantiser, and the bytes it wrote
    int64_t written = 0;
    std::vector<StartCodeAt> startCodes;  // of `output`, where `noted` says the re-quantiser noted them
    bool noted = false;
    State state = State::kQueued;
};

// The VOBUs re-quantised ahead, by the sector of their navigation packs; shared by the re-muxer and
// the workers.
class AheadVobus {
public:
    // Takes over a VOBU's entry: null when it has none, or when no worker had started it (the entry is
    // then dropped and the caller re-quantises the VOBU itself); else the finished entry, once a worker
    // running it is done.
    std::shared_ptr<AheadVobu> Take(uint32_t sector);
    bool Has(uint32_t sector, int32_t index) const;
    void Add(const std::shared_ptr<AheadVobu>& vobu);
    // A worker's side of an entry: false when it was dropped or taken before the worker came to it.
    bool Start(AheadVobu& vobu);
    // `done`: the result is there; else the VOBU is left to its own worker.
    void Finish(AheadVobu& vobu, bool done);
    // Drops the entries of other indexes and of VOBUs before `sector`.
    void Keep(int32_t index, uint32_t sector);

private:
    // An entry no worker has started is never started; with the lock held.
    static void DropQueued(AheadVobu& vobu);

    mutable std::mutex fMutex;
    std::condition_variable fDone;
    std::map<uint32_t, std::shared_ptr<AheadVobu>> fVobus;
};

// What one worker owns; only the worker that runs a job touches it.
struct ReencodeWorker {
    std::unique_ptr<Requantiser> requantiser;  // made by the first job the worker runs
    int32_t index = -1;                        // the coding index the re-quantiser was given
    // Beside it, for a VOBU blended picture by picture: it re-quantises every picture too, at the blend's
    // weaker index, so that each keeps the history of the pictures before it whichever was taken.
    std::unique_ptr<Requantiser> blender;
    int32_t blenderIndex = -1, blenderMatrices = -1;
    std::vector<uint8_t> video;
    std::vector<PackStamp> packStamps;
    std::vector<uint8_t> output;
    std::vector<VideoPacket> packets;
    // Only what the VOBUs come to is wanted: their video is counted, not written, and their video packs
    // keep the source's bytes.
    bool counting = false;
    // A measure's worker writes the video it re-quantises and keeps it here; a copy's learns from the
    // video kept here what the pictures of a VOBU it blends come to (TranscodeByPicture).
    KeptVideo* keepIn = nullptr;
    const KeptVideo* kept = nullptr;
    std::vector<StartCodeAt> startCodes;  // of the video last counted or written
    // Where the packs of a VOBU it re-quantises go: without, its new video is written over its source
    // packs where they lie.
    PackChunks* chunks = nullptr;
};

struct ReencodeBatch {
    // The workers are joined before the VOBUs and the state they work on go.
    ~ReencodeBatch() { pool.reset(); }

    // Stable while VOBUs are added: the workers hold them.
    std::deque<PendingVobu> pending;
    // Null until the first VOBU that is to be shrunk.
    std::unique_ptr<RequantPool> pool;
    std::vector<ReencodeWorker> workers;
    // Makes the re-quantiser of each worker: the caller's, or one for the video type of the first VOBU
    // to shrink.
    RequantiserMaker maker;
    RequantiserMaker given;   // set by a caller that brings its own re-quantisers
    int32_t index = 0;        // the coding index of the VOBUs being read
    int32_t blendIndex = -1;  // and the blend of their sequences (RateControl)
    uint32_t blendPermille = 0;
    uint32_t blendShare = 0;  // of the blend, carried from VOBU to VOBU, in thousandths
    AheadVobus ahead;
    // The rate control's countdown as it will stand once the pending VOBUs are finished: the VOBU
    // that finds it at 0 takes the next step and closes the batch.
    int32_t countdown = 0;
};

// Makes room in a buffer that serves VOBU after VOBU for `bytes`, without what it holds: grown by
// doubling, as a vector grows, every worker's buffers would keep up to twice the largest VOBU.
inline void RoomFor(std::vector<uint8_t>& buffer, size_t bytes)
{
    if (buffer.capacity() >= bytes)
        return;
    std::vector<uint8_t>().swap(buffer);
    buffer.reserve(bytes);
}

// Re-quantises and packs the video of one pending VOBU into its own video packs, on a worker. Touches
// nothing but the VOBU's packs and the worker's own state; a VOBU whose video does not shrink, cannot
// be re-quantised or cannot be timed is left as it was (`fitted` stays false).
void ReencodeOnWorker(PendingVobu& vobu, ReencodeWorker& worker, const RequantiserMaker& maker,
                      AheadVobus* ahead = nullptr);
// What a VOBU re-quantised ahead keeps of its `length` bytes of video to be known again: a few of its
// bytes, spread over it.
uint64_t VideoFingerprint(const uint8_t* video, size_t length);
// Re-quantises a VOBU ahead, on a worker with nothing else to do.
void ReencodeAhead(AheadVobu& vobu, ReencodeWorker& worker, AheadVobus& ahead);

}  // namespace dvdengine::remux
