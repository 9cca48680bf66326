#pragma once

#include "disc/CTrackData.h"
#include "recording/RecordableDisc.h"

#include <array>
#include <cstdint>
#include <memory>

// One track of a disc. A track owns its data; its sector size and mode come from the data.
class CTrack : public CRecordableTrack {
public:
    // The codes a project file stores for the kind of track.
    enum ETrackKind : int16_t { kKindCDROM = 1, kKindXA = 2, kKindCDDA = 3 };

    explicit CTrack(CTrackData* data);
    CTrack(const CTrack&) = delete;
    CTrack& operator=(const CTrack&) = delete;
    ~CTrack() override;

    virtual int16_t GetTrackKind() const = 0;

    CTrackData* GetTrackData() const { return fData.get(); }
    CRecordableTrackData* GetRecordableData() override { return fData.get(); }
    // Replaces the data, which the track then owns; the old data is deleted.
    void SetTrackData(CTrackData* data);

    // 0 when the track has no data.
    int64_t GetNumSectors() override;
    int32_t GetSectorSize() override;
    uint8_t GetMode() override;

    // The pause before the track, in sectors.
    int32_t GetTrackPause();
    void SetTrackPause(int32_t sectors);
    int32_t GetPauseBeforeTrack() override { return GetTrackPause(); }

    bool IsCopyProhibited() const { return fCopyProhibited; }
    void SetCopyProhibited(bool prohibited) { fCopyProhibited = prohibited; }
    bool GetPreEmphasis() const { return fPreEmphasis; }
    void SetPreEmphasis(bool preEmphasis) { fPreEmphasis = preEmphasis; }
    // Length-prefixed, at most 12 characters; a longer one is ignored.
    void GetISRC(unsigned char* isrc) const;
    void SetISRC(const unsigned char* isrc);

    // Offsets of the sound, in sectors (0 to 99); kinds without sound keep them as fields only.
    uint16_t GetStartOffset() const { return fStartOffset; }
    uint16_t GetEndOffset() const { return fEndOffset; }
    void SetOffsets(uint16_t start, uint16_t end);
    virtual bool SupportsOffsets() const { return false; }

    TCFString GetTrackName();
    void GetDescription(TCFString& name, TCFString& kind, TCFString* more);
    // The name with ":" replaced by "-".
    static TCFString TrackNameToFileName(const TCFString& name);

    // The track record of a project file ('TRCK' id) and its data's record under the same id.
    void Save(CVeskoSaver& saver, int16_t id);
    // Reads a track stored under `id`; throws kErrProjectDamaged for a damaged record.
    static std::unique_ptr<CTrack> Open(CVeskoSaver& saver, int16_t id);
    // The kind of the track stored under `id`; 0 when its record cannot be read.
    static int16_t StoredKind(CVeskoSaver& saver, int16_t id);

protected:
    std::unique_ptr<CTrackData> fData;
    bool fCopyProhibited = false;
    bool fPreEmphasis = false;
    std::array<unsigned char, 13> fISRC{};
    uint16_t fStartOffset = 0;
    uint16_t fEndOffset = 0;
};

// A CD-ROM (or DVD) data track of 2,048-byte sectors.
class CCDROMTrack : public CTrack {
public:
    explicit CCDROMTrack(CTrackData* data) : CTrack(data) {}
    int16_t GetTrackType() override { return kDataTrack; }
    int16_t GetTrackKind() const override { return kKindCDROM; }
};

// A Mode 2 (CD-ROM XA) data track.
class CXATrack : public CTrack {
public:
    explicit CXATrack(CTrackData* data) : CTrack(data) {}
    int16_t GetTrackType() override { return kDataTrack; }
    int16_t GetTrackKind() const override { return kKindXA; }
};

// A CD-DA audio track.
class CCDDATrack : public CTrack {
public:
    explicit CCDDATrack(CTrackData* data) : CTrack(data) {}
    int16_t GetTrackType() override { return kAudioTrack; }
    int16_t GetTrackKind() const override { return kKindCDDA; }
    bool SupportsOffsets() const override { return true; }
};
