#pragma once

// The recorder's index side file (".kavrii" beside the recording): one 40-byte big-endian record per
// indexed picture with its byte position and time. Loaded, cleaned and rebased so that the first
// random-access picture is at time 0, with scene changes and evenly spaced chapter points marked.

#include "core/types/Int64.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct MPEGInfoPacket {
    static constexpr int32_t kSize = 40;
    static constexpr uint16_t kMarker = 0xFCFC;
    static constexpr uint8_t kPictureEntry = 1;
    static constexpr int32_t kRandomAccess = 1;  // written by the recorder
    static constexpr int32_t kMarked = 2;        // a scene change or chapter point, set here

    uint16_t marker = 0;
    uint8_t type = 0;
    uint8_t reserved3 = 0;
    Int64 position = 0;
    Int64 time = 0;
    uint32_t reserved20 = 0;
    int32_t flags = 0;
    uint32_t reserved28 = 0;
    int32_t extra = 0;
    uint32_t reserved36 = 0;

    bool IsKey() const { return type == kPictureEntry && (flags & kRandomAccess); }

    // Exactly kSize bytes, big-endian.
    static MPEGInfoPacket Read(std::span<const uint8_t> bytes);
    void Write(std::span<uint8_t> bytes) const;
};

class MPEGStreamInfo {
public:
    MPEGStreamInfo() = default;
    virtual ~MPEGStreamInfo() = default;

    virtual void SetFSSpec(const TFSSpec& file) { fFile = file; }
    virtual void ReadAll();
    virtual void WriteAll();
    virtual std::unique_ptr<MPEGStreamInfo> CreateCopy() const;
    virtual int32_t Count() const { return int32_t(fRecords.size()); }
    virtual void Reset();
    virtual bool IsTransportStreamInfo() const { return true; }
    virtual bool IsValid() const;
    virtual void AddPacket(const MPEGInfoPacket& record);
    // -50 for an index outside the records.
    virtual void GetPacket(int32_t index, MPEGInfoPacket& record) const;
    virtual void CopyPackets(MPEGInfoPacket* records, int32_t count) const;
    // The first record from start + step on (step 0 walks back one by one) that is marked, or with
    // `marked` false that is marked or random-access; its index or -1.
    virtual int32_t FindGOPPacket(MPEGInfoPacket& record, bool marked, int32_t start, int32_t step) const;
    // The last such record at or before `time`.
    virtual int32_t FindGOPPacket(MPEGInfoPacket& record, bool marked, Int64 time) const;
    virtual Int64 FindGOPStart(Int64 time, bool marked) const;
    virtual Int64 GetStartTimeOffset() const { return fStartOffset; }
    virtual Int64 GetDuration90000() const;
    virtual int32_t BitRate();
    virtual void DetectSceneChanges();
    virtual void RecalcDuration();
    virtual void ValidateInfo();

    // Records from a side file's bytes, as ReadAll reads them (for callers that hold the bytes).
    void LoadFromBytes(std::span<const uint8_t> bytes);
    const std::vector<MPEGInfoPacket>& Records() const { return fRecords; }

private:
    void CalculateMaxBitRate();
    void RaisePeak(const MPEGInfoPacket& previous, const MPEGInfoPacket& next);
    int32_t MarkFirstKey();

    std::vector<MPEGInfoPacket> fRecords;
    Int64 fStartOffset = 0;
    Int64 fDuration = 0;
    int32_t fPeakBitRate = 0;
    TFSSpec fFile;
};
