#pragma once

#include "core/types/CBigFile.h"

#include <array>
#include <cstdint>
#include <memory>

// A numbered set of segment files (VTS_01_1.VOB, VTS_01_2.VOB ...; AOB sets alike; HD DVD EVO sets with
// two digits, TITLET01.EVO ...) as one file with 64-bit positions. A name that is no segment name is an
// ordinary CBigFile. A set opened read-only begins at its first navigation pack.
class CVOBFile : public CBigFile {
public:
    // The name of segment `number` of the set `name` belongs to; -50 for a number the set cannot have.
    static TCFString GetSegmentName(const TCFString& name, int32_t number);
    static bool IsValidSegmentName(const TCFString& name, int32_t* number);
    static bool IsSegmentedFile(const TFSSpec& file, int32_t* number);
    static bool InSameSet(const TFSSpec& a, const TFSSpec& b);
    // The offset of the first navigation pack among the DVD packs that begin the file; -1 when the file is
    // no whole number of packs, begins with something else, or has none in its first 2 MiB.
    static int64_t FindFirstNavPack(CBigFile& file, bool highDefinition);

    static constexpr int64_t kLargestSegmentSize = 0x3FFF8000;
    static constexpr int32_t kMaxSlots = 99;
    static constexpr int32_t kMaxVOBSegments = 9;

    CVOBFile(const TFSSpec& file, int64_t largestSegmentSize = kLargestSegmentSize);
    ~CVOBFile() override;

    void OpenFork(int8_t permission, bool resourceFork) override;
    void Open(int8_t permission) override { OpenFork(permission, false); }
    void Close() override;
    bool IsOpen() const override;

    int64_t GetLength() override;
    // -61 for a set open read-only; -50 for a negative length.
    void SetLength(int64_t length) override;
    void Allocate(int64_t length) override { SetLength(length); }
    int64_t GetMark() const override;
    void SetMark(int64_t position) override;
    void Read(void* buffer, int32_t count, int64_t position) override;
    void Write(const void* buffer, int32_t count, int64_t position) override;
    void ReadSome(void* buffer, int32_t count) override;
    void WriteSome(const void* buffer, int32_t count) override;
    void ChangeName(const TCFString& name) override;
    void ThrowOut() override;

private:
    struct Segment {
        std::unique_ptr<CBigFile> file;
        int64_t length = 0;
    };

    bool ReadOnly() const { return fPermission == kFileReadPermission; }
    int32_t SlotCount() const;
    TFSSpec SegmentSpec(int32_t number) const;
    Segment& AddSegment(int32_t slot);
    int64_t Extent(int32_t slot) const;
    void ResetState();

    std::array<Segment, kMaxSlots> fSegments;
    bool fSegmented = false;
    int8_t fOpenFork = 0;
    int8_t fPermission = 0;
    int64_t fSetMark = 0;
    int64_t fTotalLength = 0;
    int64_t fLargestSegmentSize = kLargestSegmentSize;
    int64_t fStartOffset = 0;
};
