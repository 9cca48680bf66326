#pragma once

#include "core/types/CBigFile.h"

#include <cstdint>
#include <memory>
#include <vector>

// One logical file stored as numbered segment files side by side (image.001, image.002 ...), each at most
// one segment size long, for volumes whose files cannot be large. Both image.iso (segments image.iso.001
// and on) and image.001 (segments image.001 and on) name a segmented file.
class CSegmentedFile : public CBigFile {
public:
    static constexpr int64_t kSegmentSize = 0x40000000;
    static constexpr int32_t kMaxSegments = 999;

    struct tChunk {
        std::unique_ptr<CBigFile> file;
        int64_t length = 0;
    };

    // Collects the segments that exist. `segmentSize` is fixed for the object's life.
    explicit CSegmentedFile(const TFSSpec& spec, int64_t segmentSize = kSegmentSize);
    ~CSegmentedFile() override;

    static bool IsSegmentedFileName(const TCFString& name);

    // The name of segment n (from 0): the base name, a period and n + 1 in three digits; -50 above 999.
    TCFString ChunkName(int32_t n) const;
    virtual void CollectChunks();
    size_t NumChunks() const { return fChunks.size(); }

    void Open(int8_t permission) override;
    void Close() override;
    bool IsOpen() const override;
    // True when a segment exists on disk, the first one alone included.
    bool ExistsOnDisk() const override;
    // -50 when the file already has segments.
    void CreateNew(uint32_t creator, uint32_t fileType) override;
    // Deletes every segment file from disk.
    void ThrowOut() override;
    void ChangeName(const TCFString& name) override;

    int64_t GetLength() override;
    // Growing adds segments; shrinking deletes the segment files it drops.
    void SetLength(int64_t length) override;
    void Allocate(int64_t length) override { SetLength(length); }
    void Read(void* buffer, int32_t count, int64_t position) override;
    void Write(const void* buffer, int32_t count, int64_t position) override;
    int32_t ReserveBandwidth(uint32_t, uint8_t) override { return 0; }
    int32_t ClearBandwidthReservation() override { return 0; }

    // The segment holding `position`; on return `position` is within it and `count` what it holds from
    // there (unchanged past the end, where a write lengthens the last segment).
    CBigFile& FindChunk(int64_t& position, int32_t& count);

private:
    TCFString BaseName() const;
    TFSSpec ChunkSpec(int32_t n) const;
    void CreateNewChunk();
    void OpenChunk(size_t n);
    void SetChunkLength(size_t n, int64_t length);
    void DeleteLastChunk(bool fromDisk);
    template <class Buffer, class Move>
    void Transfer(Buffer buffer, int32_t count, int64_t position, Move move);

    std::vector<tChunk> fChunks;
    int64_t fSegmentSize = kSegmentSize;
    int8_t fPermission = kFileReadPermission;
    uint32_t fCreator = 0x3F3F3F3F;  // '????'
    uint32_t fFileType = 0x3F3F3F3F;
    bool fOpen = false;
};
