#include "media/convert/threads/CMediaDemuxer.h"

#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"

#include <memory>

namespace {

bool IsVideoStream(int32_t id)
{
    return id >= 0xE0 && id <= 0xEF;
}

bool IsAudioStream(int32_t id)
{
    return id >= 0xC0 && id <= 0xDF;
}

}  // namespace

CMediaDemuxer::CMediaDemuxer(unsigned char audioSelector, Int64* firstVideoPTS, Int64* firstAudioPTS)
    : fAudioSelector(audioSelector), fFirstVideoPTS(firstVideoPTS), fFirstAudioPTS(firstAudioPTS)
{
    SetThreadName("CMediaDemuxer");
    if (fFirstVideoPTS)
        *fFirstVideoPTS = -1;
    if (fFirstAudioPTS)
        *fFirstAudioPTS = -1;
}

void CMediaDemuxer::SetDstAudioQueues(CMediaEncoderBufferQueues* queues)
{
    fDstAudioQueues = queues;
}

int32_t CMediaDemuxer::GetData(void* destination, int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    if (fEndOfSource || !fSrcQueues)
        return kErrEndOfFile;
    int32_t len = n;
    if (fSrcQueues->ReadData(destination, len) == kMediaBufferEOD)
        fEndOfSource = true;
    return len == n ? 0 : kErrEndOfFile;
}

const uint8_t* CMediaDemuxer::GetDataInPlace(int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    if (fEndOfSource || !fSrcQueues)
        return nullptr;
    return fSrcQueues->ReadInPlace(n);
}

int32_t CMediaDemuxer::PutData(int32_t streamId, const void* data, int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    CMediaEncoderBufferQueues* queues = nullptr;
    auto type = kMediaBufferNone;
    if (IsVideoStream(streamId)) {
        queues = fDstQueues;
        type = kMediaBufferMPEGVideo;
    } else if (IsAudioStream(streamId)) {
        queues = fDstAudioQueues;
        type = kMediaBufferMPEGAudio;
    }
    if (queues)
        queues->WriteData(data, n, type, true);
    return 0;
}

int32_t CMediaDemuxer::EncodeSelf()
{
    auto demuxer = std::make_unique<CDemuxer>(this, this, this, fAudioSelector, fFirstVideoPTS, fFirstAudioPTS);
    demuxer->AllowResync(false);
    const int32_t result = demuxer->Demux(false);
    if (fDstAudioQueues) {
        fDstAudioQueues->FlushWriteBuffer();
        fDstAudioQueues->WriteEOD();
    }
    // The demuxer answers end of file only when a pack or packet was cut short: the source is damaged,
    // and a title made from what came before it would pass for a whole one.
    return result;
}
