#pragma once

#include <cstdint>
#include <vector>

class CBigFile;

// The read window of the MP3 frame reader over its file: the reader asks for as many bytes as its next
// header, tag or frame needs, looks at them in place and consumes them. Reads are whole blocks aligned in
// the file; the buffer grows on demand and can be cut back; the logical end of the file can be moved down
// to leave tags and junk at the end unseen.
class TMP3_FileStream {
public:
    TMP3_FileStream(CBigFile& file, int32_t bufferSize, int32_t blockSize, int32_t minimumBlocks);
    virtual ~TMP3_FileStream() = default;

    virtual bool IsBufferAllocated() const { return !fBuffer.empty(); }
    virtual int32_t CurrentInBuffer() const { return fFill - fReadOffset; }
    virtual int32_t GetBufferSize() const { return int32_t(fBuffer.size()); }
    virtual int32_t LeftTillEOF() const { return fFileLength - Tell(); }
    // Makes up to `count` bytes available; how many are now (fewer at the logical end), or -108.
    virtual int32_t RequestData(int32_t count, bool mayGrow, bool exact);
    // Consumes `count` bytes; past what is buffered it seeks instead. The new position.
    virtual int32_t FlushData(int32_t count);
    // The byte `offset` past the read offset, or null when nothing is buffered.
    virtual const uint8_t* Deref(int32_t offset) const;
    virtual int32_t GetFileLength() const { return fFileLength; }
    // Whether a read found the file cut short since it was opened.
    bool WasCut() const { return fCut; }
    virtual int32_t Tell() const { return fFilePosition + fReadOffset - fFill; }
    // Held to 0 ... the file length; the buffer is emptied when the position changes.
    virtual int32_t Seek(int32_t position);
    virtual void CutFromEOF(int32_t count);
    // Cuts the buffer back to `size` bytes, keeping the first of the available ones; the buffer size, or
    // -108.
    virtual int32_t LimitBuffer(int32_t size);
    // Bytes straight from the file, past the buffer and without disturbing it; the count, 0 at the end,
    // -1 for a negative offset or count.
    virtual int32_t ReadUncached(void* destination, int32_t offset, int32_t count);
    virtual CBigFile& GetFile() const { return fFile; }

private:
    void MoveToFront();

    CBigFile& fFile;
    std::vector<uint8_t> fBuffer;
    int32_t fReadOffset = 0;
    int32_t fFill = 0;
    int32_t fFilePosition = 0;
    int32_t fFileLength = 0;
    bool fCut = false;  // a read found the file shorter than it was
    int32_t fInitialSize = 0;
    int32_t fBlockSize = 1;
    int32_t fMinimumBlocks = 1;
};
