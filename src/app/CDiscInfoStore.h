#pragma once

#include "audio/sources/CTOC.h"
#include "core/types/TCFString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CMMCDrive;

// What changed in the store, as the notifications carry it; one notification may carry several.
enum EDiscInfoChange : uint32_t {
    kDiscInfoNothing = 0x0000,  // only the table needs a rebuild
    kDiscInfoTitle = 0x0001,
    kDiscInfoMedium = 0x0002,
    kDiscInfoTracks = 0x0004,
    kDiscInfoFileSystems = 0x0008,
    kDiscInfoMCN = 0x0010,
    kDiscInfoSpeeds = 0x0200,
    kDiscInfoSpace = 0x0400,
    kDiscInfoFinished = 0x0800,
};

// The file systems a track holds.
enum EDiscFileSystem : uint16_t {
    kFSHFS = 0x01,
    kFSHFSPlus = 0x02,
    kFSUFS = 0x04,
    kFSFAT = 0x08,
    kFSISO9660 = 0x10,
    kFSUDF = 0x20,
};

enum class ETrackKind : uint8_t { kData = 0, kAudio = 1, kMPEG = 2, kOther = 15 };

// The bytes a sector of a track of this kind holds for the user: all of an audio sector, the stream of
// an MPEG one, the user data of any other.
constexpr int64_t SectorBytes(ETrackKind kind)
{
    return kind == ETrackKind::kAudio ? 2352 : kind == ETrackKind::kMPEG ? 2324 : 2048;
}

struct tDiscTrackInfo {
    uint8_t session = 0;
    uint8_t track = 0;
    ETrackKind kind = ETrackKind::kData;
    int32_t start = 0;   // sectors
    int32_t length = 0;  // sectors
    bool blank = false;  // the drive reports the track as not yet written
    uint16_t fileSystems = 0;
    std::string isoName, udfName, fatName, hfsName, hfsPlusName, ufsName;
    uint16_t udfRevision = 0;  // major in the high byte, minor (BCD) in the low one
    std::string isrc;          // of an audio track, empty when it has none
    std::string cdTextTitle;   // the track's CD-Text, empty when it has none
    std::string cdTextPerformer;
};

// What a disc holds, as the contents row names it (0 not known yet).
enum EDiscDataType : uint8_t {
    kDataUnknownYet = 0,
    kDataBlank = 1,
    kDataAudio = 2,
    kDataData = 3,
    kDataOther = 4,
    kDataDVDVideo = 5,
    kDataCDi = 8,
    kDataVideoCD = 9,
    kDataSuperVideoCD = 10,
    kDataMixed = 11,
    kDataEnhanced = 12,
};

struct tDiscSessionInfo {
    uint8_t session = 0;
    bool open = false;  // the not yet written next session of an appendable disc
    int32_t start = 0;
    int32_t length = 0;
    std::vector<uint8_t> tracks;  // track numbers, in order
};

constexpr uint8_t kDiscSize120mm = 1;
constexpr uint8_t kDiscSize80mm = 2;
constexpr uint8_t kParallelTrackPath = 1;
constexpr uint8_t kOppositeTrackPath = 2;

// A copy of everything the store knows, taken under its lock.
struct tDiscInfoFacts {
    uint8_t discStatus = 0;  // 0 blank, 1 appendable, 2 complete, 3 other
    bool erasable = false;
    uint8_t discType = 0;   // of the disc information: 10h CD-i, 20h CD-ROM XA, else 0
    uint8_t videoCD = 0;    // 0 none, 1 Video CD, 2 Super Video CD
    bool dvdVideo = false;  // the first volume's root holds a VIDEO_TS folder
    uint8_t dataType = kDataUnknownYet;
    bool recorderCanBlank = false;  // the recorder erases rewritable media
    bool canBlank = false;          // the recorder can erase this medium
    uint16_t profile = 0;
    std::string mediumName;
    int32_t freeSectors = 0;
    int32_t usedSectors = 0;
    int32_t capacity = 0;
    // Of an overwritable medium (DVD+RW, DVD-RAM, BD-RE, DVD-RW in restricted overwrite), which is one
    // track over all of it whatever it holds: the sectors its file system takes, 0 when it holds none.
    bool overwritable = false;
    int32_t recordedSectors = 0;
    int32_t lastTrack = 0;
    uint8_t layers = 0;
    uint8_t trackPath = 0;  // of a DVD of two layers: 0 not told, else kParallel/kOppositeTrackPath
    uint8_t discSize = 0;   // 0 unknown, else kDiscSize120mm or kDiscSize80mm
    std::string bookType;
    // The copyright information of a disc whose book type reads DVD-ROM: its copy protection system
    // (0 none, 1 CSS, 2 CPRM) and the regions it bars (bit n-1 set: not region n; 0 plays everywhere).
    bool hasCopyright = false;
    uint8_t protection = 0;
    uint8_t regionMask = 0;
    std::string manufacturerID;
    std::string manufacturer;
    uint64_t speedMap = 0;  // bit n: n+1 times the base speed
    std::string title;
    std::string mcn;          // the media catalogue number of a CD with sound, empty when it has none
    std::string cdTextTitle;  // the disc's CD-Text, empty when it has none
    std::string cdTextPerformer;
    std::vector<tDiscTrackInfo> tracks;
    std::vector<tDiscSessionInfo> sessions;
    bool gathering = false;
    int32_t error = 0;  // what ended the last gathering early, 0 when nothing did

    // The record of the track of this number, or null when the disc has none.
    const tDiscTrackInfo* Track(long number) const;
};

// The facts about the medium in one recorder: a quick read on the caller's thread (Preflight), then the
// slower reads (tracks, file systems, speeds, sessions) on a worker thread. The worker never touches a
// window: it calls the listener, from its own thread, with what changed, and readers pull copies with
// Facts(). Stopping (and every operation that changes the drive's medium) joins the worker first.
class CDiscInfoStore {
public:
    using Listener = std::function<void(uint32_t changes)>;

    explicit CDiscInfoStore(CMMCDrive& drive, Listener listener = {});
    ~CDiscInfoStore();
    CDiscInfoStore(const CDiscInfoStore&) = delete;
    CDiscInfoStore& operator=(const CDiscInfoStore&) = delete;

    // Reads the disc information, the TOC of a CD, the medium kind and the space. Throws LException
    // with the drive's code when the drive cannot tell.
    void Preflight();
    // Joins a running gathering, forgets the tracks and starts a fresh gathering.
    void StartGathering();
    // Asks the worker to stop at its next step and waits for it.
    void Stop();
    bool IsGathering() const;
    // Joins the worker, erases the medium (kind 0 whole, 1 quickly), then reads everything again.
    // Throws what the erase throws; the facts are read again either way.
    void Erase(uint8_t kind);

    tDiscInfoFacts Facts() const;
    // The resource text of the makers' table, replaceable for tests.
    void SetManufacturerTable(std::string table);

private:
    void Gather();
    bool Stopping() const { return fStop.load(); }
    void Notify(uint32_t changes);
    // Answers the drive's error when it could not tell every track the disc information counts.
    int32_t ReadTracks();
    void ProbeFileSystems(tDiscTrackInfo& track);
    void MakeSessions();
    void ReadStructure();
    void ReadSpeeds();
    // 1 or 2 when the first track's volume is laid out as a Video CD or a Super Video CD, else 0.
    // 0 none, 1 Video CD, 2 Super Video CD; `dvdVideo` says whether the volume has a VIDEO_TS folder.
    uint8_t CheckForVideoCD(const tDiscTrackInfo& first, bool& dvdVideo);
    // Under the lock, from the medium, its TOC and the tracks read so far.
    void UpdateDataType();
    // The catalogue number of a CD whose first session holds sound, and the codes of its audio tracks.
    void ReadCodes();
    // The copy protection and region bytes, when the drive tells them.
    std::optional<std::array<uint8_t, 2>> ReadCopyright();
    void UpdateTitle();

    CMMCDrive& fDrive;
    Listener fListener;
    mutable std::recursive_mutex fLock;
    tDiscInfoFacts fFacts;
    CTOC fTOC;
    bool fHasTOC = false;
    std::string fMakers;
    bool fMakersLoaded = false;
    std::thread fWorker;
    std::atomic<bool> fStop{false};
};

// The maker of a medium in the makers' table: entries "<medium id>@=@<number>" and
// "M#<four digits>$=$<name>\r". Every search stays inside the table's first MiB; an unknown identifier,
// a number of 0 or 9999, or a name without its line end gives an empty name.
std::string LookupManufacturer(std::string_view table, std::string_view mediumID);
// The table compiled in with the program.
std::string LoadManufacturerTable();

// "4x, 8x, 16x" for bits 3, 7 and 15.
std::string SpeedMapText(uint64_t map);
// The names of the file systems in a set, hybrid sets included: "ISO 9660, UDF 1.02".
std::string FileSystemsText(const tDiscTrackInfo& track);
