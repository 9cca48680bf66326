#pragma once

// For the readers of this folder: the loop that takes the decoded frames of one stream of an opened
// container. The decoder's frames come first; when it wants more, the container's next packets of the
// stream are fed to it (those of other streams are dropped), and once the container ends the decoder
// is drained.

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace platform::media {

struct DecodeLoop {
    // What a failure of the decoder does: ends the stream, or passes over the damaged packet.
    enum class Failures { kStop, kPassOver };

    DecodeLoop() = default;
    DecodeLoop(AVFormatContext* format, int stream, AVCodecContext* codec, AVPacket* packet,
               Failures failures = Failures::kStop, int packetLimit = 0)
        : format(format), stream(stream), codec(codec), packet(packet), failures(failures),
          packetLimit(packetLimit)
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
    int packets = 0;

    // The next frame into `frame`: 0; AVERROR_EOF once there are no more; or the decoder's failure
    // where failures stop.
    int Next(AVFrame* frame);
    // After a seek: the container has packets to give again.
    void Restart()
    {
        ended = false;
        packets = 0;
    }
};

}  // namespace platform::media
