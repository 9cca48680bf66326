#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Where a table of contents is stored in a project: the project saver of the disc model implements it.
class CTOCStore {
public:
    virtual ~CTOCStore() = default;
    virtual void SaveConfiguration(uint32_t type, int16_t id, const void* buffer, int32_t length) = 0;
    // Whether the resource exists (`optional`: its absence is no failure).
    virtual bool GetConfigurationResource(uint32_t type, int16_t id, bool optional) = 0;
    // Copies up to `size` bytes of the resource; answers the count copied.
    virtual int32_t GetConfiguration(uint32_t type, int16_t id, void* buffer, int32_t size) = 0;
};

constexpr uint32_t kTOCResourceType = 0x544F4320;  // 'TOC '
constexpr int32_t kTOCRecordMaxEntries = 100;
constexpr int32_t kTOCRecordBufferSize = 6 + 12 * kTOCRecordMaxEntries;

// One track of a table of contents.
struct tTOCEntry {
    uint8_t fControl = 0;  // ADR/control; 0x04 set: data
    uint8_t fTrackNumber = 0;
    uint8_t fSession = 0;
    uint8_t fReserved = 0;
    int32_t fStart = 0;  // logical block (0 = 00:02:00)
    int32_t fSize = 0;   // blocks
};

// The table of contents of one disc: its tracks in the order the drive listed them (index 1 to
// GetNumTracks()), their sessions, the disc type and the medium kind; filled from a full TOC, made up
// as one data track for DVD and BD media, or restored from a project.
class CTOC {
public:
    static constexpr int16_t kMaxTracks = 99;
    static constexpr int16_t kMediaUnknown = 128;

    CTOC() { Flush(); }
    virtual ~CTOC() = default;
    CTOC(const CTOC&) = default;
    CTOC& operator=(const CTOC&) = default;

    virtual void Flush();
    // Fills the table from a full-TOC answer (READ TOC format 2: 4-byte header, 11-byte descriptors);
    // `binary` false means the addresses and points are BCD. The buffer's POINT bytes may be rewritten.
    virtual void InitializeFromDeviceTOC(uint8_t* buffer, int32_t length, bool binary, int32_t extra);
    // One data track of `blocks`, as for a DVD or BD medium.
    virtual void CreateDVDTOC(int32_t blocks);

    int16_t GetNumTracks() const { return fNumTracks; }
    int16_t GetLastSession() const { return fLastSession; }
    uint8_t GetDiscType() const { return fDiscType; }
    bool IsMadeForDVD() const { return fMadeForDVD != 0; }
    int16_t GetMediaType() const { return fMediaType; }
    void SetMediaType(int16_t type) { fMediaType = type; }
    int32_t GetOutermostLeadOut() const { return fOutermostLeadOut; }
    int32_t GetExtra() const { return fExtra; }

    // The entry of index n (1 to GetNumTracks()); the caller keeps n in range (clamped to the slots).
    const tTOCEntry& Track(int16_t n) const;
    int32_t TrackStart(int16_t n) const { return Track(n).fStart; }
    int32_t TrackSize(int16_t n) const { return Track(n).fSize; }
    bool IsDataTrack(int16_t n) const { return (Track(n).fControl & 0x04) != 0; }
    bool IsAudioTrack(int16_t n) const { return !IsDataTrack(n); }
    int32_t DiscSize() const;

    // The first entry of session s; entry 1 when no entry has it.
    const tTOCEntry& Session(int16_t s) const;
    bool IsDataSession(int16_t s) const;
    bool IsAudioSession(int16_t s) const { return !IsDataSession(s); }
    int16_t NumTracksInSession(int16_t s) const;
    int16_t NumDataTracksInSession(int16_t s) const;
    int16_t NumAudioTracksInSession(int16_t s) const;
    int16_t LastTrackNumInSession(int16_t s) const;
    int16_t FirstAudioTrackNumInSession(int16_t s) const;
    int32_t LeadOutStart(int16_t s) const;
    // The index of the entry that holds `block` (0 when none), with the block's distance from its start;
    // a block in the 150-block pause before a session's first track gives a negative offset.
    int16_t FindTrack(int32_t block, int32_t* offset = nullptr) const;

    uint32_t GetDiscID() const;

    // The 'TOC ' record: 6 + 12 x track count bytes, big-endian.
    std::vector<uint8_t> MakeRecord() const;
    // Takes track count, last session, disc type and entries (at most 99) from a record; kErrParam for
    // a record that declares more than 100 entries or is shorter than it declares.
    int32_t ReadRecord(std::span<const uint8_t> record);
    void Save(CTOCStore& saver, int16_t id) const;
    bool Restore(CTOCStore& saver, int16_t id);

    // Two tables are equal when they list the same tracks of the same medium; the slots past the track
    // count hold nothing and are not compared.
    bool operator==(const CTOC& other) const;

protected:
    // Adds an entry at index track count + 1; false when the table is full.
    bool AddEntry(const tTOCEntry& entry);
    tTOCEntry& MutableTrack(int16_t n);

    int16_t fNumTracks = 0;
    int16_t fLastSession = 0;
    uint8_t fDiscType = 0;
    uint8_t fMadeForDVD = 0;
    int16_t fMediaType = kMediaUnknown;
    std::array<tTOCEntry, kMaxTracks> fEntries{};
    int32_t fOutermostLeadOut = 0;
    int32_t fExtra = -1;
};

// A block address of minute, second and frame (block 0 = 00:02:00), binary or BCD.
int32_t MSF2Long(uint8_t minute, uint8_t second, uint8_t frame);
int32_t BCD2Long(uint8_t minute, uint8_t second, uint8_t frame);
uint8_t BCDToBinary(uint8_t bcd);
