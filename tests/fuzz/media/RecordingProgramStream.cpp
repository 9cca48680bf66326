// A program-stream recording from outside, whole, cut or damaged, through the recording demultiplexer
// of program streams, with the sound stream its length picks: it ends without reading or writing past
// any buffer.
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/streams/recordings/CMediaDemuxerPS.h"

#include "support/FuzzRequire.h"
#include "support/ThreadLayer.h"

namespace {

struct Choice {
    uint32_t format;
    int32_t id;
};
constexpr Choice kChoices[] = {
    {kMediaMPEG1Audio, 0}, {kMediaAC3, 0}, {kAudioLPCM, 0}, {kMediaMPEG2Audio, 0xC1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartThreadLayer(), true);
    (void)started;
    int32_t thread = 0;
    {
        const Choice choice = kChoices[size % 2048 % 4];
        CMediaDemuxerPS demuxer(true, choice.format, choice.id);
        // The source holds the whole input; the outputs throw their data away, so nothing waits for a reader.
        CMediaEncoderBufferQueues source(4096, int32_t(size / 4096) + 4, kMediaBufferMPEGSystem);
        CMediaEncoderBufferQueues video(4096, 4, kMediaBufferMPEGVideo);
        CMediaEncoderBufferQueues audio(4096, 4, kMediaBufferMPEGAudio);
        video.SetIsDummyQueue(true);
        audio.SetIsDummyQueue(true);
        source.WriteData(data, int32_t(size), kMediaBufferMPEGSystem, true);
        source.WriteEOD();
        demuxer.SetSrcQueues(&source);
        demuxer.SetDstQueues(&video);
        demuxer.SetDstAudioQueues(&audio);
        const int32_t result = demuxer.EncodeSelf();
        FuzzRequire(result == 0 || result == -50 || result == -39);
        thread = demuxer.GetThread()->GetID();
    }
    // Each input makes a demuxer and its thread: the next waits until this one's thread has ended.
    AwaitThreadEnd(thread);
    return 0;
}
