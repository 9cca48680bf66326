#pragma once

#include <cstdint>
#include <vector>

// The bytes of one elementary stream as the muxer's inputs pull them. A frame's scan looks at the bytes
// where the stream holds them (Peek) and takes only what the frame keeps (Skip): what follows stays held,
// uncopied, for the next frame.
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
    // The stream's own reading; `len` answers the count, 0 at the end of the stream.
    virtual int32_t ReadData(void* destination, int32_t& len) = 0;

    // The next `len` bytes in place, read in from ReadData (in requests of at most the capacity) as far as
    // they are not held yet; `len` answers how many of them there are, fewer only at the end of the
    // stream. They stay held until skipped; `data` stays valid until the next Peek or GetData. The result
    // is ReadData's, 0 when nothing new was needed.
    int32_t Peek(const uint8_t*& data, int32_t& len);
    // Drops the first `len` held bytes (all of them at most).
    void Skip(int32_t len);

    int32_t GetCapacity() const { return fCapacity; }
    int32_t GetHeldBytes() const { return int32_t(fEnd - fStart); }

private:
    // Room for `len` held bytes from fStart on.
    void MakeRoom(size_t len);

    int32_t fCapacity = 0;
    std::vector<uint8_t> fHeld;
    size_t fStart = 0;  // the bytes before it have been delivered
    size_t fEnd = 0;    // the bytes from it on are not read yet
};
