#pragma once

// For the readers of this folder: the loop that takes the decoded frames of one stream of an opened
// container. The decoder's frames come first; when it wants more, the container's next packets of the
// stream are fed to it (those of other streams are dropped), and once the container ends the decoder
// is drained. A transport stream whose program map moves the stream to another PID, which the library
// reads as a stream of its own, is followed there: `stream` then names the new one.

#include "platform/media/ContinuousClock.h"
#include "platform/media/LibraryLog.h"

#include <cstdint>
#include <limits>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace platform::media {

// A decoded sound frame's time stamp in its stream's time base, or AV_NOPTS_VALUE: its own, which the
// decoder moves on past the samples it leaves out at the start (an encoder's delay, an edit's), rather
// than the guess made before it did.
int64_t SoundStamp(const AVFrame& frame);

struct DecodeLoop {
    // What a failure of the decoder does: ends the stream, or passes over the damaged packet.
    enum class Failures { kStop, kPassOver };

    DecodeLoop() = default;
    DecodeLoop(AVFormatContext* format, int stream, AVCodecContext* codec, AVPacket* packet,
               Failures failures = Failures::kStop, int packetLimit = 0)
        : format(format), stream(stream), codec(codec), packet(packet), failures(failures),
          packetLimit(packetLimit), fClock(format)
    {
    }

    AVFormatContext* format = nullptr;
    int stream = -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    Failures failures = Failures::kStop;
    // Packets read (of any stream) after which the stream counts as ended where it stands; 0 for none.
    int packetLimit = 0;
    bool ended = false;  // the container has given its last packet and the decoder was told
    // The container's packets ended in a failure to read its file, not at its end.
    bool readFailed = false;
    int packets = 0;

    // The next frame into `frame`: 0; AVERROR_EOF once there are no more; AVERROR(EIO) once a read of
    // the container's bytes has failed; AVERROR(ENOMEM) when memory ran out, whatever `failures` says;
    // or the decoder's failure where failures stop.
    int Next(AVFrame* frame);
    // Whether the container's stream `other` could take over from `followed` at a table change, so
    // that a reader that drops the packets of other streams must keep its packets.
    static bool MayTakeOver(const AVFormatContext& format, int followed, int other);
    // Has the container drop the packets of the streams that a loop following `followed` has no use for:
    // all but those that may take over from it and, where the container's clock may jump, those whose
    // time stamps tell where (ContinuousClock).
    static void DropOtherStreams(AVFormatContext& format, int followed);
    // After a seek: the container has packets to give again.
    void Restart()
    {
        ended = false;
        readFailed = false;
        packets = 0;
        fClock.Restart();
    }

    // Once the container has given its last packet: the seconds from its start that the packets of its
    // streams reached, when that is more than a second short of the length its header declares, as in a
    // file cut off by a download or copy that stopped; otherwise -1. The pictures and sound past that
    // point are missing, not over. When this stream alone falls short (its sound or pictures may end
    // before the others), the streams that were passed over are read from near the declared end, once;
    // that moves the container, which is at its end already. A length the library only estimated from
    // the bit rate is not held against the file, nor is one whose end cannot be sought. A container
    // whose read failed is not cut off but failed: -1.
    double ShortReach();

private:
    // Whether the decoder's `failure` is memory that ran out rather than a damaged packet.
    bool MemoryRanOut(int failure) const;
    void Note(const AVPacket& read);
    // The packet's time, in the library's microseconds; INT64_MIN when it has none.
    int64_t TimeOf(const AVPacket& read) const;
    // Whether the packet's stream takes over from the one followed: of the same program and coding, and
    // starting where the followed one stopped rather than running beside it.
    bool TakesOver(const AVPacket& read);
    int64_t Start() const;               // the container's start, in the library's microseconds
    double Held(int64_t reached) const;  // microseconds from the start to `reached`, none before it
    bool ShortOf(int64_t reached) const;
    int64_t ReachOfAllStreams();

    // The followed stream's time stamps, made continuous where a recording's clock jumps.
    ContinuousClock fClock;
    uint64_t fMemoryFailures = LibraryMemoryFailures();  // the libraries' count when the loop began
    bool fContainerEnded = false;
    bool fReachKnown = false;
    int64_t fReached = 0;  // the latest end of a packet read, in the library's microseconds
    bool fShortChecked = false;
    double fShortReach = -1;
    int64_t fFollowedLatest =
        std::numeric_limits<int64_t>::min();  // the followed stream's latest packet time
    std::vector<int> fBeside;  // streams like the followed one that ran beside it: never taken over
};

}  // namespace platform::media
