// A recording's transport packets from outside, whole, cut or damaged, through the packet router, the
// PES clients and the recording demultiplexer's video, audio and caption logic. The length picks
// which PIDs are followed, as the probe of a recording would. Nothing is read or written outside a
// buffer, and every GOP written begins at a sequence or GOP header.
#include "media/streams/recordings/CMediaDemuxerTS.h"

#include "support/FuzzRequire.h"
#include "support/ThreadLayer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kPIDs[][3] = {
    {0x100, 0x101, 0x104}, {0x100, -2, 0x104}, {0x100, 0x101, -2}, {-1, 0x101, 0x100}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The packet router's lock is the thread layer's.
    static const bool started = (StartThreadLayer(), true);
    (void)started;
    int32_t thread = 0;
    {
        const auto& pids = kPIDs[size % 188 % 4];
        CMediaDemuxerTS demuxer(pids[0], pids[1], pids[2], nullptr, nullptr);
        demuxer.Begin();
        // Blocks of uneven length, so that packets meet the block ends in every place.
        const std::vector<uint8_t> bytes(data, data + size);
        const int32_t packets = int32_t(size / 188);
        for (int32_t at = 0, step = 1; at < packets; at += step, step = step % 7 + 1)
            demuxer.Feed(bytes.data() + size_t(at) * 188, std::min(step, packets - at));
        demuxer.Finish();
        thread = demuxer.GetThread()->GetID();
    }
    // Each input makes a demuxer and its thread: the next waits until this one's thread has ended.
    AwaitThreadEnd(thread);
    return 0;
}
