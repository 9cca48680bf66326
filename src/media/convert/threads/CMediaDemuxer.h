#pragma once

#include "core/types/Int64.h"
#include "media/convert/mpeg/CDemuxer.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

class CClosedCaptionInserter;

// Splits the program stream of its source queue: video into its destination queues, the chosen
// audio into the audio destination. The recording demultiplexers derive from it and replace
// EncodeSelf, keeping its input, output and audio queue.
class CMediaDemuxer : public CMediaEncoder,
                      public CDemuxerControl,
                      public CDemuxerInput,
                      public CDemuxerOutput {
public:
    // The destinations that are given start as -1 (unknown) and receive the first presentation times.
    CMediaDemuxer(unsigned char audioSelector, Int64* firstVideoPTS, Int64* firstAudioPTS);
    ~CMediaDemuxer() override;

    // Captions to carry into every GOP of the video it hands on, for a stream that is not encoded again.
    void SetClosedCaptions(std::unique_ptr<CClosedCaptionInserter> captions);

    virtual void SetDstAudioQueues(CMediaEncoderBufferQueues* queues);
    // Exactly n bytes of the source and 0, or -39 once the source has ended (with what there was).
    int32_t GetData(void* destination, int32_t n) override;
    // The bytes where the source queue holds them, when they lie in one of its buffers.
    const uint8_t* GetDataInPlace(int32_t n) override;
    // The source bytes that its queue's current buffer holds, left unread (GetData reads them), or null
    // once the source has ended or where there is none.
    const uint8_t* PeekData(int32_t& n);
    // Video to the destination, MPEG audio to the audio destination, each block as its own buffer;
    // other streams and blocks without a queue are dropped.
    int32_t PutData(int32_t streamId, const void* data, int32_t n) override;
    int32_t EncodeSelf() override;

    CMediaEncoderBufferQueues* GetDstAudioQueues() const { return fDstAudioQueues; }

protected:
    // Video to the destination, through the captions when there are any; FinishVideo after the last.
    void WriteVideo(const void* data, int32_t n);
    void FinishVideo();
    bool CarriesClosedCaptions() const { return fCaptions != nullptr; }

    unsigned char fAudioSelector = 0;
    Int64* fFirstVideoPTS = nullptr;
    Int64* fFirstAudioPTS = nullptr;
    CMediaEncoderBufferQueues* fDstAudioQueues = nullptr;

private:
    std::unique_ptr<CClosedCaptionInserter> fCaptions;
    std::vector<uint8_t> fCaptioned;
};
