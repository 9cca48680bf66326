#pragma once

// Growable byte buffers with time stamps in which the recording demultiplexers keep raw elementary
// data, whole GOPs, audio frames and caption units.

#include "core/types/Int64.h"

#include <cstdint>
#include <memory>
#include <vector>

enum EStreamBufferType : int32_t {
    kEStreamBufferAudio = 0,
    kEStreamBufferVideo = 1,
    kEStreamBufferCaption = 2,
};

class ElementaryStreamBuffer {
public:
    ElementaryStreamBuffer(EStreamBufferType type, uint32_t capacity);
    // A copy of `size` bytes, with times 0.
    ElementaryStreamBuffer(EStreamBufferType type, uint32_t size, const uint8_t* bytes);
    virtual ~ElementaryStreamBuffer() = default;

    void Require(int32_t size);
    void AppendData(const void* bytes, int32_t n);
    // At or past the end it appends.
    void InsertDataAtPos(const void* bytes, int32_t n, int32_t position);
    // Removes the first n bytes when 1 <= n <= length.
    void TruncateStart(int32_t n);
    // Keeps the first n bytes when 0 <= n < length.
    void TruncateEnd(int32_t n);
    virtual void Flush();
    void SetPTS(Int64 start, Int64 end)
    {
        fStartTime = start;
        fEndTime = end;
    }
    std::unique_ptr<ElementaryStreamBuffer> Clone() const;
    // Trades bytes, times, caption position and picture count with `other`, copying nothing.
    void Swap(ElementaryStreamBuffer& other);

    uint8_t* Data() { return fData.data(); }
    const uint8_t* Data() const { return fData.data(); }
    int32_t Length() const { return fLength; }
    int32_t Capacity() const { return int32_t(fData.size()); }
    EStreamBufferType Type() const { return fType; }

    Int64 fStartTime = -1;
    Int64 fEndTime = -1;
    int32_t fCaptionPosition = 0;  // where caption user data go in a GOP; 0 = none
    int32_t fPictureCount = 0;

protected:
    std::vector<uint8_t> fData;
    int32_t fLength = 0;
    EStreamBufferType fType = kEStreamBufferAudio;
};

// One caption byte pair and the field it serves.
class ElementaryVBIStreamBuffer : public ElementaryStreamBuffer {
public:
    ElementaryVBIStreamBuffer(uint32_t size, const uint8_t* bytes, bool fieldFlag)
        : ElementaryStreamBuffer(kEStreamBufferCaption, size, bytes), fFieldFlag(fieldFlag)
    {
    }

    bool fFieldFlag = false;
};
