#pragma once

#include "dvdengine/remux/Requantiser.h"
#include "dvdengine/remux/VideoPackets.h"
#include "dvdengine/requant/RequantPool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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
    // What its worker made of it: the new video is in the first `packetsUsed` video packs.
    bool fitted = false;
    size_t packetsUsed = 0;
};

// What one worker owns; only the worker that runs a job touches it.
struct ReencodeWorker {
    std::unique_ptr<Requantiser> requantiser;  // made by the first job the worker runs
    int32_t index = -1;                        // the coding index the re-quantiser was given
    std::vector<uint8_t> video;
    std::vector<uint8_t> output;
    std::vector<VideoPacket> packets;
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
    RequantiserMaker given;  // set by a caller that brings its own re-quantisers
    int32_t index = 0;       // the coding index of the VOBUs being read
    // The rate control's countdown as it will stand once the pending VOBUs are finished: the VOBU
    // that finds it at 0 takes the next step and closes the batch.
    int32_t countdown = 0;
};

// Re-quantises and packs the video of one pending VOBU into its own video packs, on a worker. Touches
// nothing but the VOBU's packs and the worker's own state; a VOBU whose video does not shrink, cannot
// be re-quantised or cannot be timed is left as it was (`fitted` stays false).
void ReencodeOnWorker(PendingVobu& vobu, ReencodeWorker& worker, const RequantiserMaker& maker);

}  // namespace dvdengine::remux
