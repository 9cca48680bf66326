#pragma once

#include "core/threads/UXThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The kind of data in a buffer, and the initial kind of a whole queue.
enum MediaEncoderBufferType : int32_t {
    kMediaBufferNone = 0,
    kMediaBufferEOD = 1,         // end-of-data marker; no bytes
    kMediaBufferYUV422 = 2,      // one frame, packed 4:2:2, 2 bytes a pixel
    kMediaBufferYUV420 = 3,      // one frame, planar 4:2:0: luma, then two quarter-size chroma planes
    kMediaBufferPCM = 4,         // interleaved linear PCM, big-endian samples
    kMediaBufferMPEGVideo = 5,   // MPEG-1/2 video elementary stream
    kMediaBufferMPEGAudio = 6,   // MPEG audio elementary stream, or raw audio
    kMediaBufferMPEGSystem = 7,  // multiplexed program or transport stream
    kMediaBufferAC3 = 8,         // AC-3 elementary stream
    kMediaBufferSubpicture = 9,  // DVD subpicture stream
};

// One fixed-size block of a queue. `size` counts the bytes not yet read, which start at `offset`.
class CMediaEncoderBuffer : public LXLink {
public:
    // Throws 'nilP' when the block cannot be had.
    CMediaEncoderBuffer(MediaEncoderBufferType type, int32_t capacity);
    ~CMediaEncoderBuffer() override;
    CMediaEncoderBuffer(const CMediaEncoderBuffer&) = delete;
    CMediaEncoderBuffer& operator=(const CMediaEncoderBuffer&) = delete;

    virtual void SetBufferType(MediaEncoderBufferType type);
    // Sets the count of unread bytes only; held to 0 ... capacity.
    virtual void SetBufferSize(int32_t size);
    virtual void Clear();
    // Up to n unread bytes into dst (null skips them); answers the count taken.
    virtual int32_t Read(void* dst, int32_t n);
    // Up to n bytes appended after the unread ones (null reserves them); answers the count taken and
    // rewinds the read offset.
    virtual int32_t Write(const void* src, int32_t n);
    // The first unread byte.
    virtual uint8_t* Peek();
    virtual MediaEncoderBufferType GetBufferType() const;
    virtual int32_t GetBufferMax() const;
    virtual int32_t GetBufferSize() const;
    virtual int32_t GetBufferOffset() const;
    virtual int32_t GetBytesLeft() const;
    // Whether a planar 4:2:0 frame's planes lie as the MPEG encoder codes them in place
    // (platform::media::EncoderLayout) rather than one after another without padding. Cleared with the
    // buffer.
    void SetEncoderLayout(bool encoderLayout);
    bool HasEncoderLayout() const;

    // Buffers alive in the process, for leak checks.
    static std::atomic<int32_t> sNumberOfQueueElements;

private:
    MediaEncoderBufferType fType = kMediaBufferNone;
    int32_t fCapacity = 0;
    int32_t fSize = 0;
    int32_t fOffset = 0;
    bool fEncoderLayout = false;
    struct AlignedDelete {
        void operator()(uint8_t* data) const;
    };
    std::unique_ptr<uint8_t[], AlignedDelete> fData;
};
