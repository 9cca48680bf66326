#pragma once

#include <cstdint>
#include <memory>

class CBigFile;

// Reads the sectors of a disc or a disc image in blocks of its block size. Every read throws on
// failure; a read past the end throws kErrEndOfFile.
class CReader {
public:
    CReader() = default;
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;
    virtual ~CReader() = default;

    // The length in 2,048-byte sectors.
    virtual int64_t GetNumSectors();
    // The length in blocks of the current block size.
    virtual int64_t GetNumBlocks() = 0;
    int32_t GetBlockSize() const { return fBlockSize; }
    uint8_t GetMode() const { return fMode; }
    virtual void SetBlockSize(int32_t blockSize, uint8_t mode = 1);
    // Blocks that precede the data.
    virtual void SetPregap(uint32_t blocks) { fPregap = blocks; }
    uint32_t GetPregap() const { return fPregap; }
    // The raw sectors are stored scrambled (as a CD drive reads them raw).
    virtual void SetIsScrambled(uint8_t scrambled) { fScrambled = scrambled != 0; }
    bool IsScrambled() const { return fScrambled; }

    // One block of the block size.
    virtual void ReadBlock(int64_t block, void* buffer) { ReadBlocks(block, 1, buffer); }
    virtual void ReadBlocks(int64_t first, int32_t count, void* buffer) = 0;
    // The 512 bytes at byte block * 512 of the data.
    virtual void Read512(int64_t block, void* buffer) { ReadBlocks512(block, 1, buffer); }
    virtual void ReadBlocks512(int64_t first, int32_t count, void* buffer);

protected:
    // Undoes the scrambling of `count` raw blocks of 2,352 bytes when the reader's sectors are stored
    // scrambled; other block sizes are left as they are.
    void Descramble(void* buffer, int32_t count) const;
    // `count` bytes at byte `offset` of the data (after the pregap), in the block size's terms.
    virtual void ReadBytes(int64_t offset, int64_t count, void* buffer);

    int32_t fBlockSize = 2048;
    uint8_t fMode = 1;
    uint32_t fPregap = 0;
    bool fScrambled = false;
};

// A reader on an open image file: its data starts at `offset` and is `length` bytes long (a negative
// length: to the end of the file).
class CImageFileReader : public CReader {
public:
    CImageFileReader(CBigFile* file, int32_t blockSize, int64_t offset, int64_t length, bool ownsFile);
    ~CImageFileReader() override;

    int64_t GetNumBlocks() override;
    void ReadBlocks(int64_t first, int32_t count, void* buffer) override;
    CBigFile* GetFile() const { return fFile; }

protected:
    void ReadBytes(int64_t offset, int64_t count, void* buffer) override;

private:
    CBigFile* fFile = nullptr;
    int64_t fOffset = 0;
    int64_t fLength = 0;
    bool fOwnsFile = false;
};

// Reads the medium in the current recorder (gRecorder) in sectors of `sectorSize`; throws
// kErrNoRecorder when there is no recorder, or one that cannot read.
class CCDReader : public CReader {
public:
    CCDReader(bool raw, int32_t sectorSize);

    int64_t GetNumBlocks() override;
    void ReadBlocks(int64_t first, int32_t count, void* buffer) override;

private:
    bool fRaw = false;
};
