/*
 * Feeds a program stream from the source queue to a demultiplexer and sorts what comes back. The
 * object passes itself to CDemuxer as control, input and output, so Demux pulls bytes through the
 * GetData calls and pushes blocks through PutData. Video goes through the caption inserter if one
 * is set, and FinishVideo must follow the last block. EncodeSelf ends the audio queue itself,
 * while CMediaEncoder::Encode ends the video queue.
 */
#include "media/convert/threads/CMediaDemuxer.h"

#include "media/convert/CClosedCaptionInserter.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"

#include <algorithm>
#include <memory>
#include <span>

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

CMediaDemuxer::~CMediaDemuxer() = default;

void CMediaDemuxer::SetClosedCaptions(std::unique_ptr<CClosedCaptionInserter> captions)
{
    fCaptions = std::move(captions);
}

void CMediaDemuxer::WriteVideo(const void* data, int32_t n)
{
    if (!fDstQueues)
        return;
    if (!fCaptions) {
        fDstQueues->WriteData(data, n, kMediaBufferMPEGVideo, true);
        return;
    }
    fCaptioned.clear();
    // A negative length becomes zero, since as a size_t it would turn into a huge span. The
    // inserter may return nothing for a block, and then no empty buffer is sent.
    fCaptions->Put(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size_t(std::max(n, 0))),
                   fCaptioned);
    if (!fCaptioned.empty())
        fDstQueues->WriteData(fCaptioned.data(), int32_t(fCaptioned.size()), kMediaBufferMPEGVideo, true);
}

void CMediaDemuxer::FinishVideo()
{
    if (!fCaptions || !fDstQueues)
        return;
    fCaptioned.clear();
    fCaptions->Finish(fCaptioned);
    if (!fCaptioned.empty())
        fDstQueues->WriteData(fCaptioned.data(), int32_t(fCaptioned.size()), kMediaBufferMPEGVideo, true);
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
    // ReadData lowers len to the bytes it delivered. It also gives the marker back to the free
    // queue, so fEndOfSource has to remember the end: another read would wait for a buffer that
    // never comes.
    int32_t len = n;
    if (fSrcQueues->ReadData(destination, len) == kMediaBufferEOD)
        fEndOfSource = true;
    return len == n ? 0 : kErrEndOfFile;
}

const uint8_t* CMediaDemuxer::PeekData(int32_t& n)
{
    n = 0;
    UPauseEncoder::BlockWhilePaused();
    if (fEndOfSource || !fSrcQueues)
        return nullptr;
    return fSrcQueues->PeekInPlace(n);
}

const uint8_t* CMediaDemuxer::GetDataInPlace(int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    if (fEndOfSource || !fSrcQueues)
        return nullptr;
    // Null also stands for bytes that cross a buffer boundary; nothing is consumed then, and
    // GetData can still copy them.
    return fSrcQueues->ReadInPlace(n);
}

int32_t CMediaDemuxer::PutData(int32_t streamId, const void* data, int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    CMediaEncoderBufferQueues* queues = nullptr;
    auto type = kMediaBufferNone;
    if (IsVideoStream(streamId)) {
        WriteVideo(data, n);
        return 0;
    }
    if (IsAudioStream(streamId)) {
        queues = fDstAudioQueues;
        type = kMediaBufferMPEGAudio;
    }
    if (queues)
        queues->WriteData(data, n, type, true);
    return 0;
}

int32_t CMediaDemuxer::EncodeSelf()
{
    auto demuxer =
        std::make_unique<CDemuxer>(this, this, this, fAudioSelector, fFirstVideoPTS, fFirstAudioPTS);
    demuxer->AllowResync(false);
    const int32_t result = demuxer->Demux(false);
    // Runs whatever the result, before Encode can put the end marker behind the last video.
    FinishVideo();
    // The demuxer answers end of file only when a pack or packet was cut short: the source is damaged,
    // and a title made from what came before it would pass for a whole one. Nor may the sound end as
    // if whole: the pass's stop ends its readers.
    if (fDstAudioQueues) {
        fDstAudioQueues->FlushWriteBuffer();
        if (result == 0)
            fDstAudioQueues->WriteEOD();
    }
    return result;
}
