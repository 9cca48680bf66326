#pragma once

#include <cstdint>
#include <vector>

// The bytes of one elementary stream as the muxer's inputs pull them. Bytes put back are delivered
// again before anything new is read.
class CMuxerDataStream {
public:
    // Throws 'nilP' when the holding buffer cannot be had.
    explicit CMuxerDataStream(int32_t capacity);
    virtual ~CMuxerDataStream();
    CMuxerDataStream(const CMuxerDataStream&) = delete;
    CMuxerDataStream& operator=(const CMuxerDataStream&) = delete;

    // Up to `len` bytes, the held ones first, then from ReadData in requests of at most the capacity;
    // `len` answers the count delivered. The result is ReadData's, 0 when nothing new was needed.
    virtual int32_t GetData(void* destination, int32_t& len);
    // The bytes go back in front of whatever is still held: they are the ones read last.
    virtual void UngetData(const void* source, int32_t len);
    // The stream's own reading; `len` answers the count, 0 at the end of the stream.
    virtual int32_t ReadData(void* destination, int32_t& len) = 0;

    int32_t GetCapacity() const { return fCapacity; }
    int32_t GetHeldBytes() const { return int32_t(fHeld.size() - fHeldStart); }

private:
    int32_t fCapacity = 0;
    std::vector<uint8_t> fHeld;
    size_t fHeldStart = 0;  // the bytes before it have been delivered
};
