#pragma once

#include "media/convert/codecs/MKDL.h"
#include "media/convert/threads/CVideoMediaEncoder.h"
#include "platform/media/VideoCodec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Compresses YUV frames into an MPEG-1 or MPEG-2 video elementary stream. Encoding is deterministic: the
// same frames and settings give the same bytes, so a stream encoded again for a second pass has the
// sizes and layout of the first. A still picture (a menu or slide) is encoded on its own and must fit the
// decoder buffer whole: it is tried again with stronger still settings until it does.
class CClosedCaptionInserter;

class CMPEGVideoMediaEncoderNano : public CMPEGVideoMediaEncoder {
public:
    static constexpr int32_t kStillBufferBytes = 300000;
    // The codec holds the pictures it codes where they lie until it has coded them, in number as many as it
    // reorders and one more; of the queue's buffers it may hold all but these, which stay the producer's
    // to work ahead in, and a picture read while it holds that many is copied.
    static constexpr int32_t kProducerBuffers = 2;
    static constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
    // A still picture that will not fit even at the strongest setting.
    static constexpr int32_t kErrStillTooLarge = -1;

    explicit CMPEGVideoMediaEncoderNano(const TMediaSettingsVideo& settings);
    ~CMPEGVideoMediaEncoderNano() override;

    int32_t InitializeFrameStores() override;
    void Finalize() override;
    int32_t EncodeSelf() override;

    virtual int32_t DoVideoRead(MKDLReadFrameCallbackData* record);
    virtual int32_t DoVideoWrite(const void* bytes, int32_t length);

    static int32_t StaticVideoReadProc(MKDL::Params* params, MKDLReadFrameCallbackData* record);
    static int32_t StaticVideoWriteProc(MKDL::Params* params, const void* bytes, int32_t length);

    // Captions to carry into every GOP of the stream it makes (a still gets none).
    void SetClosedCaptions(std::unique_ptr<CClosedCaptionInserter> captions);

    int32_t GetFramesRead() const { return fFramesRead; }
    int64_t GetBytesWritten() const { return fBytesWritten; }
    // The still strength of the last run (0 in normal mode).
    int32_t GetStillCount() const { return fParams.mStillCount; }

private:
    void FillParams();
    void ReleaseHeldBuffers();
    void RecycleReleasedBuffers();
    // A token whose release gives the buffer back to the source queue.
    std::shared_ptr<const void> HoldBuffer(CMediaEncoderBuffer* buffer);
    int32_t ReadOneFrame(MKDLReadFrameCallbackData* record);
    // The still's one picture, kept for the codec's later tries: from the next buffer, in its own layout.
    int32_t ReadStillFrame();

    int32_t fFramesRead = 0;
    std::vector<uint8_t> fFrameBuffer;
    // How a producer lays out pictures for the codec to code them in place.
    platform::media::EncoderPictureLayout fLayout;
    MKDL::Params fParams;
    bool fStill = false;
    std::vector<uint8_t> fStillBuffer;
    int32_t fStillCapacity = 0;
    int32_t fStillLength = 0;
    int32_t fLastFrameRead = -1;
    MediaEncoderBufferType fStillFrameType = kMediaBufferNone;
    int64_t fBytesWritten = 0;
    // The buffer last read, until the next read: the codec has coded or copied its picture by then.
    std::shared_ptr<const void> fLastRead;
    // Buffers whose tokens are alive: the last read and those the codec holds.
    struct ReleasedBuffers {
        std::mutex lock;
        std::vector<CMediaEncoderBuffer*> buffers;
    };
    std::shared_ptr<ReleasedBuffers> fReleased = std::make_shared<ReleasedBuffers>();
    std::shared_ptr<std::atomic<int32_t>> fHeldCount = std::make_shared<std::atomic<int32_t>>(0);
    std::unique_ptr<CClosedCaptionInserter> fCaptions;
    std::vector<uint8_t> fCaptioned;
};
