/*
 * Collects what a drive can tell about its disc into one fFacts record and reports each step to a
 * listener. Preflight reads the quick facts on the caller's thread. StartGathering then runs
 * Gather on a worker, which lists tracks, probes their volumes, reads audio codes and derives
 * sessions, title and speeds, each step building on the tracks stored before it. fLock guards
 * fFacts, while fTOC and fHasTOC are read without it, because Preflight alone changes them, after
 * Stop has joined the worker. The free functions at the end look up a medium's maker and turn bit
 * sets into text.
 */
#include "app/CDiscInfoStore.h"

#include "audio/sources/CDTextGroup.h"
#include "core/LException.h"
#include "core/Log.h"
#include "images/UFileSystemDetector.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/TDriver.h"
#include "recording/CBlankDiscThread.h"
#include "recording/CReader.h"
#include "recording/devices/CMMC3Drive.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/MMCRecords.h"
#include "recording/devices/UMMC3.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Bounds both the read of the table resource and each search in it.
constexpr size_t kMaxMakerTable = 1024 * 1024;
constexpr size_t kMaxMakerNameBytes = 200;
// Of a BD's disc information unit: the byte whose top bits give the disc size, 80 mm from this value.
constexpr size_t kBDDiscSizeByte = 11;
constexpr uint8_t kBD80mmAtLeast = 0x40;
// Where an ISO 9660 volume keeps its primary descriptor, and the disc type of a CD-i.
constexpr int64_t kVolumeDescriptorSector = 16;
constexpr uint8_t kDiscTypeCDi = 0x10;
constexpr size_t kMCNLength = 13;
constexpr size_t kISRCLength = 12;
// The copyright information: its length word, two reserved bytes, the protection and the regions.
constexpr size_t kCopyrightResponseLength = 8;

struct tProfileName {
    uint16_t profile;
    const char* name;
};

// Preflight searches this by profile number. Several numbers may share a name, and one that is not
// listed ends as "Unknown medium".
constexpr tProfileName kProfileNames[] = {
    {0x08, "CD-ROM"},  {0x09, "CD-R"},   {0x0A, "CD-RW"},     {0x10, "DVD-ROM"},  {0x11, "DVD-R"},
    {0x12, "DVD-RAM"}, {0x13, "DVD-RW"}, {0x14, "DVD-RW"},    {0x15, "DVD-R DL"}, {0x16, "DVD-R DL"},
    {0x1A, "DVD+RW"},  {0x1B, "DVD+R"},  {0x2A, "DVD+RW DL"}, {0x2B, "DVD+R DL"}, {0x40, "BD-ROM"},
    {0x41, "BD-R"},    {0x42, "BD-R"},   {0x43, "BD-RE"},
};

// Indexed by a book type masked to four bits, so it must keep sixteen slots. A null slot leaves
// the book type text empty.
const char* const kBookTypes[16] = {"DVD-ROM",  "DVD-RAM",   "DVD-R",    "DVD-RW", "HD DVD-ROM", "HD DVD-RAM",
                                    "HD DVD-R", nullptr,     nullptr,    "DVD+RW", "DVD+R",      nullptr,
                                    nullptr,    "DVD+RW DL", "DVD+R DL", nullptr};

bool IsCDProfile(uint16_t profile)
{
    return profile >= 0x08 && profile <= 0x0A;
}
// Profile 0, which stands when the drive is not a CMMC3Drive, lies in neither this range nor the
// CD range.
bool IsBDProfile(uint16_t profile)
{
    return profile >= 0x40 && profile <= 0x43;
}

// Reads one track of the recorder's medium, its blocks counted from the track's start, so that the
// file-system tests find a later session's volume where that session begins.
class CTrackReader : public CReader {
public:
    // Keeps a reference to the drive, so a reader must not outlive it. The callers here make one
    // on the stack for a single track.
    CTrackReader(CMMCDrive& drive, int32_t start, int32_t length)
        : fDrive(drive), fStart(start), fLength(length)
    {
    }
    int64_t GetNumBlocks() override { return fLength; }
    void ReadBlocks(int64_t first, int32_t count, void* buffer) override
    {
        // Stops a test from running on into the next track. With a length of 100, block 99 with
        // count 1 passes and with count 2 throws. The callers catch that LException and keep what
        // they have.
        if (first < 0 || count < 0 || first + count > fLength)
            LException::Throw(kErrEndOfFile);
        // Block 0 of the reader is sector fStart of the disc. The buffer must hold 2048 bytes for
        // each block asked for.
        fDrive.ReadSectors(fStart + first, count, 2048, buffer);
    }

private:
    CMMCDrive& fDrive;
    int32_t fStart = 0;
    int32_t fLength = 0;
};

// A drive counts sectors in 32 bits without a sign; the window's counts have one. A count past what it
// can hold is shown as the most it can, never as a negative one.
int32_t SectorCount(int64_t count)
{
    return int32_t(std::clamp<int64_t>(count, 0, INT32_MAX));
}

// Appends the printable bytes (no space) of a run to `out`, stopping at the first other byte.
void AppendRun(std::string& out, std::span<const uint8_t> bytes, size_t at, size_t run)
{
    // Checks both the run and the data's end, so a start past the data appends nothing. The bytes
    // "ABC", 0, "D" append only "ABC".
    for (size_t i = at; i < at + run && i < bytes.size(); ++i) {
        if (bytes[i] < 0x21 || bytes[i] > 0x7E)
            return;
        out.push_back(char(bytes[i]));
    }
}

}  // namespace

// The pointer leads into this record's own vector: it dies with the record or when the tracks
// change, so keep the copy from Facts() alive while using it.
const tDiscTrackInfo* tDiscInfoFacts::Track(long number) const
{
    const auto found = std::find_if(tracks.begin(), tracks.end(),
                                    [number](const tDiscTrackInfo& t) { return t.track == number; });
    return found == tracks.end() ? nullptr : &*found;
}

CDiscInfoStore::CDiscInfoStore(CMMCDrive& drive, Listener listener)
    : fDrive(drive), fListener(std::move(listener))
{
}

CDiscInfoStore::~CDiscInfoStore()
{
    // The worker uses the members, and destroying a std::thread that is still joinable ends the
    // program, so it has to be joined before they go.
    Stop();
}

void CDiscInfoStore::SetManufacturerTable(std::string table)
{
    std::lock_guard lock(fLock);
    fMakers = std::move(table);
    // Keeps ReadStructure from loading the resource over this table. Even an empty table counts as
    // loaded.
    fMakersLoaded = true;
}

// Each call copies the whole record, and two calls during a gathering may differ. Code that
// compares several facts should take one copy and work from that.
tDiscInfoFacts CDiscInfoStore::Facts() const
{
    std::lock_guard lock(fLock);
    return fFacts;
}

bool CDiscInfoStore::IsGathering() const
{
    std::lock_guard lock(fLock);
    return fFacts.gathering;
}

// Called with fLock released, so a listener may wait for another thread that calls Facts(). When
// the worker makes the call, the listener must not call Stop or anything that begins with it, as
// the thread would be joining itself.
void CDiscInfoStore::Notify(uint32_t changes)
{
    if (fListener)
        fListener(changes);
}

void CDiscInfoStore::Preflight()
{
    // The worker uses the drive and reads fTOC without the lock, so it must have ended before
    // either is touched here.
    Stop();
    tDiscInformationBlockBE info;
    const int32_t error = fDrive.ReadDiscInformation(info);
    // Thrown before fFacts is reset, so after a failure the facts of the earlier read still stand.
    if (error != kNoErr)
        LException::Throw(error);
    {
        std::lock_guard lock(fLock);
        const std::string maker = fFacts.manufacturer;  // looked up once per window
        fFacts = tDiscInfoFacts{};
        fFacts.manufacturer = maker;
        fFacts.discStatus = info.DiscStatus();
        fFacts.erasable = info.IsErasable();
        fFacts.lastTrack = info.LastTrackInLastSession();
        fFacts.discType = info.fDiscType;
        uint8_t sessionState = info.LastSessionState();
        // For any other kind of drive the profile stays 0, which also keeps ReadStructure from
        // asking for disc structures.
        if (auto* mmc3 = dynamic_cast<CMMC3Drive*>(&fDrive))
            fFacts.profile = mmc3->GetCurrentProfile();
        // A formatted overwritable medium calls itself complete, however much or little it holds: its
        // file system tells what is used, and without one it is blank.
        fFacts.overwritable = CMMC3Drive::IsOverwritableProfile(fFacts.profile);
        int64_t recorded = 0;
        // When the volume's size cannot be read, an erasable BD still gets the second test below,
        // which asks the drive itself whether the disc is blank.
        if (fFacts.overwritable && fDrive.GetRecordedVolumeSectors(&recorded) == kNoErr) {
            fFacts.recordedSectors = int32_t(std::min<int64_t>(recorded, INT32_MAX));
            if (recorded == 0) {
                fFacts.discStatus = 0;
                // The session state has to follow the status, because the free space test further
                // down looks at both.
                sessionState = 0;
            }
        } else if (fFacts.erasable && IsBDProfile(fFacts.profile)) {
            bool appendable = false, blank = false, erasable = false;
            if (fDrive.GetDiscStatus(appendable, blank, erasable) == kNoErr && blank) {
                fFacts.discStatus = 0;
                sessionState = 0;
            }
        }
        for (const auto& entry : kProfileNames)
            if (entry.profile == fFacts.profile)
                fFacts.mediumName = entry.name;
        if (fFacts.mediumName.empty())
            fFacts.mediumName = "Unknown medium";
        fFacts.recorderCanBlank = fDrive.CanBlank();
        fFacts.canBlank = fFacts.recorderCanBlank && fFacts.erasable;
        if (fFacts.overwritable) {
            // The medium's whole size, less what its file system takes.
            int64_t free = 0;
            // For this kind of medium the answer is taken as the whole size, and free space is
            // what remains: 1000 sectors with 300 recorded leave 700. The lower bound of 0 covers
            // a file system that claims more than the medium has.
            if (fDrive.GetFreeSpace(&free) == kNoErr) {
                fFacts.capacity = int32_t(std::min<int64_t>(free, INT32_MAX));
                fFacts.freeSectors = std::max(fFacts.capacity - fFacts.recordedSectors, 0);
            }
            fFacts.usedSectors = fFacts.recordedSectors;
        } else if (fFacts.discStatus <= 1 && sessionState == 0) {
            // Reached for a blank or appendable disc whose last session is empty. In other states
            // freeSectors stays 0, and Gather then reads speeds only if the medium is erasable.
            int64_t free = 0;
            if (fDrive.GetFreeSpace(&free) == kNoErr)
                fFacts.freeSectors = int32_t(std::min<int64_t>(free, INT32_MAX));
        }
        fTOC = CTOC();
        fHasTOC = false;
        // A blank disc is not asked for a TOC. A failed read or a TOC without tracks leaves
        // fHasTOC false, and ReadTracks then turns to the drive's track information where it
        // applies.
        if (fFacts.discStatus != 0 && IsCDProfile(fFacts.profile) && fDrive.GetTOC(fTOC) == kNoErr)
            fHasTOC = fTOC.GetNumTracks() > 0;
        if (fHasTOC) {
            fFacts.usedSectors = fTOC.DiscSize();
            fFacts.capacity = fTOC.GetOutermostLeadOut();
        }
    }
    // Needs the profile stored above. It takes the lock itself for the short moments it touches
    // fFacts, so its drive commands do not hold up readers.
    ReadStructure();
    {
        std::lock_guard lock(fLock);
        // No tracks are listed at this point, so a recorded CD with a TOC is given kDataUnknownYet
        // until the first track arrives.
        UpdateDataType();
    }
    Notify(kDiscInfoMedium | kDiscInfoSpace);
}

void CDiscInfoStore::StartGathering()
{
    Stop();
    {
        std::lock_guard lock(fLock);
        fFacts.tracks.clear();
        fFacts.sessions.clear();
        // Set before the thread starts. Set afterwards, it could overwrite the false of a worker
        // that had already finished, and the store would seem to gather for ever.
        fFacts.gathering = true;
        fFacts.error = 0;
    }
    // Cleared only after the old worker is joined. Cleared sooner, that worker could miss the
    // request to stop.
    fStop = false;
    fWorker = std::thread([this] { Gather(); });
}

void CDiscInfoStore::Stop()
{
    fStop = true;
    // The lock is taken only after the join, because the worker needs it to finish and both would
    // wait for each other. The wait can last as long as the drive command under way, since the
    // flag is looked at between steps.
    if (fWorker.joinable())
        fWorker.join();
    std::lock_guard lock(fLock);
    fFacts.gathering = false;
}

void CDiscInfoStore::Erase(uint8_t kind)
{
    // The worker must be off the drive before the erase begins.
    Stop();
    std::optional<LException> failure;
    try {
        CBlankDiscThread::Erase(fDrive, kind, false, nullptr);
    } catch (const LException& e) {
        failure = e;
    }
    // Whatever the erase did, the medium is no longer what the window showed: the drive tells what it is.
    Preflight();
    StartGathering();
    // With the place that raised it in the erase.
    if (failure)
        throw *failure;
}

// Runs on the worker thread. ReadTracks comes first because the codes, the sessions and the title
// all work on the tracks it stores. No exception may leave this function, since one escaping a
// thread ends the program.
void CDiscInfoStore::Gather()
{
    int32_t error = kNoErr;
    // Kept apart from `error`, so that a listing cut short does not keep the tracks already found
    // from getting codes, sessions and a title.
    int32_t listing = kNoErr;
    try {
        Notify(kDiscInfoMedium);
        if (!Stopping() && Facts().discStatus != 0)
            listing = ReadTracks();
        if (!Stopping() && fHasTOC)
            ReadCodes();
        if (!Stopping())
            MakeSessions();
        if (!Stopping()) {
            UpdateTitle();
            Notify(kDiscInfoTitle | kDiscInfoTracks | kDiscInfoFileSystems | kDiscInfoSpace);
        }
        const tDiscInfoFacts facts = Facts();
        // Speeds are read only for a medium that can still be written: one that is erasable or has
        // room left.
        if (!Stopping() && (facts.erasable || facts.freeSectors > 0))
            ReadSpeeds();
    } catch (const LException& e) {
        error = e.GetErrorCode();
    } catch (...) {
        LogCaught();
        error = kErrParam;
    }
    {
        std::lock_guard lock(fLock);
        fFacts.gathering = false;
        // An exception from a later step takes precedence over the error that cut the track list
        // short.
        fFacts.error = error != kNoErr ? error : listing;
    }
    // Sent after a stop or a failure too, so a listener can rely on it as the end of each
    // gathering.
    Notify(kDiscInfoFinished);
}

// First lists the tracks in a local vector, then probes them one by one and publishes each when it
// is done. Readers therefore see a growing list, but no track that is half probed.
int32_t CDiscInfoStore::ReadTracks()
{
    const tDiscInfoFacts facts = Facts();
    std::vector<tDiscTrackInfo> tracks;
    int32_t listing = kNoErr;
    if (fHasTOC) {
        for (int16_t n = 1; n <= fTOC.GetNumTracks() && !Stopping(); ++n) {
            const tTOCEntry& entry = fTOC.Track(n);
            tDiscTrackInfo track;
            track.session = entry.fSession;
            track.track = uint8_t(n);
            track.start = entry.fStart;
            track.length = entry.fSize;
            // The test for 0x0F comes first because that value also has the data bit 0x04 set. A
            // control of 0x04 gives data, and 0x00 or 0x02 gives audio.
            track.kind = entry.fControl == 0x0F    ? ETrackKind::kOther
                         : (entry.fControl & 0x04) ? ETrackKind::kData
                                                   : ETrackKind::kAudio;
            tracks.push_back(track);
        }
    } else if (facts.lastTrack > 0 && (facts.discStatus == 1 || !IsCDProfile(facts.profile))) {
        // The number goes to the drive and into the record as one byte, hence the limit of 255.
        // The wider counter can pass that limit without wrapping to 0.
        for (int32_t n = 1; n <= facts.lastTrack && n <= 255 && !Stopping(); ++n) {
            tTrackInformationBlockBE block;
            tDiscTrackInfo track;
            track.track = uint8_t(n);
            // A drive that cannot tell a track (the medium taken out, a number it does not know) ends
            // the list there: listing the rest as empty tracks would show tracks that are not there.
            listing = fDrive.ReadTrackInformation(uint8_t(n), block);
            if (listing != kNoErr)
                break;
            track.session = uint8_t(block.Session());
            track.start = SectorCount(block.fTrackStart);
            track.length = SectorCount(block.fTrackSize);
            track.blank = block.IsBlank();
            // The one track of an overwritable medium holds what its file system takes.
            if (facts.overwritable) {
                // A length of 0 and the blank mark also keep an empty medium from being probed
                // below.
                track.length = facts.recordedSectors;
                track.blank = facts.recordedSectors == 0;
            }
            tracks.push_back(track);
        }
    }
    // The later data tracks of a Video CD hold its MPEG streams; only the first has a volume to probe.
    // A DVD-Video disc is one track whose volume has a VIDEO_TS folder.
    bool dvdVideo = false;
    // A first track that is audio or blank is not read at all, and dvdVideo then stays false.
    uint8_t videoCD = !tracks.empty() && tracks[0].kind == ETrackKind::kData && !tracks[0].blank
                          ? CheckForVideoCD(tracks[0], dvdVideo)
                          : 0;
    // A Video CD needs a further track for its streams, so a single track with that layout counts
    // as plain data.
    if (tracks.size() < 2)
        videoCD = 0;
    // Done before the probing loop, which skips every track that is not kData and so does not look
    // for volumes in the streams.
    if (videoCD != 0)
        for (size_t n = 1; n < tracks.size(); ++n)
            if (tracks[n].kind == ETrackKind::kData)
                tracks[n].kind = ETrackKind::kMPEG;
    {
        std::lock_guard lock(fLock);
        // Stored before the first track is published, because UpdateDataType reads both values
        // each time a track is added.
        fFacts.videoCD = videoCD;
        fFacts.dvdVideo = dvdVideo && !IsCDProfile(fFacts.profile);
    }
    for (auto& track : tracks) {
        if (Stopping())
            return listing;
        if (track.kind == ETrackKind::kData && !track.blank && track.length > 0)
            ProbeFileSystems(track);
        {
            std::lock_guard lock(fLock);
            fFacts.tracks.push_back(track);
            UpdateDataType();
            if (!fHasTOC) {
                // The sum is made in 64 bits, since two large 32-bit values could overflow before
                // SectorCount limits them.
                const int32_t end = SectorCount(int64_t(track.start) + track.length);
                // Without a TOC the used space is the furthest end of a written track. Tracks at 0
                // with length 1000 and at 1200 with length 500 give 1000, then 1700; a blank track
                // adds nothing.
                fFacts.usedSectors = std::max(fFacts.usedSectors, track.blank ? 0 : end);
            }
        }
        Notify(kDiscInfoTracks);
    }
    return listing;
}

// Runs every test instead of stopping at the first match, since a hybrid disc holds several file
// systems in one track. Each match sets its bit and its name before the next test begins, so a
// read error loses only the tests still to come.
void CDiscInfoStore::ProbeFileSystems(tDiscTrackInfo& track)
{
    CTrackReader reader(fDrive, track.start, track.length);
    std::vector<uint8_t> buffer(2352);
    int32_t start = 0;
    uint32_t kind = 0;
    TCFString name;
    try {
        std::array<uint8_t, 28> hfs{};
        if (UFileSystemDetector::FindHFSVolume(&reader, buffer.data(), hfs, start, 0)) {
            track.fileSystems |= kFSHFS;
            // The name carries its length in byte 0 and its text from byte 1. The limit of 27
            // keeps a wrong length inside the 28 bytes.
            track.hfsName.assign(reinterpret_cast<const char*>(hfs.data() + 1), std::min<size_t>(hfs[0], 27));
        }
        if (UFileSystemDetector::FindHFSPlusVolume(&reader, buffer.data(), name, start, 0)) {
            track.fileSystems |= kFSHFSPlus;
            track.hfsPlusName = name.UTF8();
        }
        if (UFileSystemDetector::FindUFSVolume(&reader, buffer.data(), name, start, 0)) {
            track.fileSystems |= kFSUFS;
            track.ufsName = name.UTF8();
        }
        if (UFileSystemDetector::FindMSDOSVolume(&reader, buffer.data(), name, start, 0)) {
            track.fileSystems |= kFSFAT;
            track.fatName = name.UTF8();
        }
        if (UFileSystemDetector::FindISOVolume(&reader, buffer.data(), name, kind, 0)) {
            track.fileSystems |= kFSISO9660;
            track.isoName = name.UTF8();
        }
        if (UFileSystemDetector::FindUDFVolume(&reader, buffer.data(), name, track.udfRevision)) {
            track.fileSystems |= kFSUDF;
            track.udfName = name.UTF8();
        }
    } catch (const LException&) {
        // What was found before an unreadable sector still stands.
    }
}

// Groups neighbouring tracks with the same session number, so it relies on the track list being in
// disc order.
void CDiscInfoStore::MakeSessions()
{
    std::lock_guard lock(fLock);
    std::vector<tDiscSessionInfo> sessions;
    for (const auto& track : fFacts.tracks) {
        // A track for which no session was told belongs to no group.
        if (track.session == 0)
            continue;
        if (sessions.empty() || sessions.back().session != track.session) {
            tDiscSessionInfo session;
            session.session = track.session;
            session.start = track.start;
            // The first track alone decides whether the session counts as open.
            session.open = track.blank;
            sessions.push_back(session);
        }
        tDiscSessionInfo& session = sessions.back();
        // Measured from the session's start to the end of its latest track, so gaps count. Tracks
        // at 1000 with length 200 and at 1400 with length 100 give 200, then 500.
        session.length = SectorCount(int64_t(track.start) + track.length - session.start);
        session.tracks.push_back(track.track);
    }
    fFacts.sessions = std::move(sessions);
}

void CDiscInfoStore::ReadStructure()
{
    uint16_t profile = 0;
    {
        std::lock_guard lock(fLock);
        profile = fFacts.profile;
    }
    if (IsCDProfile(profile) || profile == 0 || !dynamic_cast<CMMC3Drive*>(&fDrive))
        return;
    // Results gather in locals and are stored together at the end. Whatever the drive does not
    // tell is stored as 0 or empty, which the facts read as unknown.
    std::string id, book;
    uint8_t layers = 0, size = 0, path = 0;
    std::optional<std::array<uint8_t, 2>> copyright;
    if (IsBDProfile(profile)) {
        tBDStructurePhysicalDataBE bd;
        const int32_t error = UMMC3::ReadBDStructurePhysicalData(fDrive.GetDeviceRef(), bd);
        if (error == kNoErr) {
            layers = bd.Layers();
            // The disc size sits in the top two bits of the first unit's byte 11.
            if (bd.fUnits.size() > kBDDiscSizeByte)
                size = bd.fUnits[kBDDiscSizeByte] >= kBD80mmAtLeast ? kDiscSize80mm : kDiscSize120mm;
            const auto type = bd.DiscTypeIdentifier();
            // More than 109 bytes are needed, so that both runs, 100 to 105 and 106 to 108, lie
            // inside the data. A disc of type BDO gets no manufacturer identifier.
            if (bd.fUnits.size() > 109 && std::string(type.data(), 3) != "BDO") {
                // Each run ends at its own first unprintable byte, so padding in the first does
                // not lose the second: "ABC" with zeros and then "R01" give "ABCR01".
                AppendRun(id, bd.fUnits, 100, 6);
                AppendRun(id, bd.fUnits, 106, 3);
            }
        }
    } else {
        tDVDStructurePhysicalDataBE dvd;
        const int32_t error = UMMC3::ReadDVDStructurePhysicalData(fDrive.GetDeviceRef(), dvd);
        // An answer with a length of 0 is treated like a failed command.
        if (error == kNoErr && dvd.fLength != 0) {
            layers = dvd.fLayers;
            if (layers == 2)
                path = dvd.fOppositeTrackPath ? kOppositeTrackPath : kParallelTrackPath;
            size = dvd.fDiscSize != 0 ? kDiscSize80mm : kDiscSize120mm;
            if (kBookTypes[dvd.fBookType & 0x0F])
                book = kBookTypes[dvd.fBookType & 0x0F];
            if (dvd.fBookType == 0)
                copyright = ReadCopyright();
            // Bytes 19 and 27 of the physical format information, counted from byte 17.
            AppendRun(id, dvd.fMediaSpecific, 2, 6);
            AppendRun(id, dvd.fMediaSpecific, 10, 3);
        }
    }
    std::lock_guard lock(fLock);
    fFacts.layers = layers;
    fFacts.trackPath = path;
    fFacts.hasCopyright = copyright.has_value();
    fFacts.protection = copyright ? (*copyright)[0] : 0;
    fFacts.regionMask = copyright ? (*copyright)[1] : 0;
    fFacts.discSize = size;
    fFacts.bookType = book;
    fFacts.manufacturerID = id;
    if (fFacts.manufacturer.empty() && !id.empty()) {
        // The table is loaded when the first identifier needs it and then kept. A load that gives
        // nothing is not tried again.
        if (!fMakersLoaded) {
            fMakers = LoadManufacturerTable();
            fMakersLoaded = true;
        }
        fFacts.manufacturer = LookupManufacturer(fMakers, id);
    }
}

uint8_t CDiscInfoStore::CheckForVideoCD(const tDiscTrackInfo& first, bool& dvdVideo)
{
    dvdVideo = false;
    // Block 16 exists only in a track of at least 17 blocks.
    if (first.length <= kVolumeDescriptorSector)
        return 0;
    // A disc that cannot be read this way is simply no Video CD.
    try {
        CTrackReader reader(fDrive, first.start, first.length);
        std::vector<uint8_t> descriptor(2048);
        reader.ReadBlocks(kVolumeDescriptorSector, 1, descriptor.data());
        // Only a primary descriptor has the path table that tells the root's folders.
        static constexpr std::string_view kPrimary("\x01"
                                                   "CD001",
                                                   6);
        // The signature is the type byte 1 followed by "CD001". It is written as two literals
        // because C, D and the digits are hexadecimal too, and the escape would swallow them.
        if (std::string_view(reinterpret_cast<const char*>(descriptor.data()), kPrimary.size()) != kPrimary)
            return 0;
        return uint8_t(UFileSystemDetector::IsVCD(&reader, descriptor.data(), &dvdVideo));
    } catch (const LException&) {
        return 0;
    }
}

// The order of the tests is their priority. It runs again after each published track, so the
// answer can change: a CD that starts with sound reads as audio until its first data track
// arrives.
void CDiscInfoStore::UpdateDataType()
{
    const auto& tracks = fFacts.tracks;
    const auto audio = [](const tDiscTrackInfo& t) { return t.kind == ETrackKind::kAudio; };
    const size_t sounds = size_t(std::count_if(tracks.begin(), tracks.end(), audio));
    // True when every track of the session is sound, or none is, as asked; a session without
    // tracks passes too. Sound throughout session 1 and none in session 2 makes an enhanced CD,
    // while one data track in session 1 makes it mixed.
    const auto onlyIn = [&](uint8_t session, bool sound) {
        return std::all_of(tracks.begin(), tracks.end(), [&](const tDiscTrackInfo& t) {
            return t.session != session || audio(t) == sound;
        });
    };
    // Stays for a recorded CD that has no usable TOC and was not found to be a Video CD.
    uint8_t type = kDataOther;
    if (fFacts.discStatus == 0)
        type = kDataBlank;
    else if (fFacts.videoCD == 1)
        type = kDataVideoCD;
    else if (fFacts.videoCD == 2)
        type = kDataSuperVideoCD;
    else if (fFacts.dvdVideo)
        type = kDataDVDVideo;
    else if (fHasTOC) {
        if (tracks.empty())
            type = kDataUnknownYet;
        else if (sounds == tracks.size())
            type = kDataAudio;
        else if (sounds == 0)
            type = fFacts.discType == kDiscTypeCDi ? kDataCDi : kDataData;
        else
            type = fTOC.GetLastSession() == 2 && onlyIn(1, true) && onlyIn(2, false) ? kDataEnhanced
                                                                                     : kDataMixed;
    } else if (!IsCDProfile(fFacts.profile))
        type = kDataData;
    fFacts.dataType = type;
}

void CDiscInfoStore::ReadCodes()
{
    // The numbers are copied out under the lock, so that the slow drive reads that follow can run
    // without it.
    std::vector<uint8_t> audio;
    bool soundInFirstSession = false;
    {
        std::lock_guard lock(fLock);
        for (const tDiscTrackInfo& track : fFacts.tracks)
            if (track.kind == ETrackKind::kAudio) {
                audio.push_back(track.track);
                soundInFirstSession = soundInFirstSession || track.session == 1;
            }
    }
    if (audio.empty())
        return;
    // A drive that cannot tell a code leaves it empty: the rest of the window does not depend on it.
    const TDriver driver = TDriver::GetDeviceDriver(fDrive.GetDeviceRef());
    // One byte longer than the code and filled with zeros, so a full 13 characters still end in a
    // null.
    std::array<char, kMCNLength + 1> mcn{};
    if (soundInFirstSession && driver.ReadMCN(mcn.data()) == kNoErr && mcn[0] != 0) {
        {
            std::lock_guard lock(fLock);
            fFacts.mcn = mcn.data();
        }
        Notify(kDiscInfoMCN);
    }
    CDTextGroup text;
    if (text.ReadFrom(driver)) {
        std::lock_guard lock(fLock);
        // Index 0 stands for the disc as a whole; the tracks are asked for by their own numbers.
        fFacts.cdTextTitle = text.GetTitle(0).UTF8();
        fFacts.cdTextPerformer = text.GetArtist(0).UTF8();
        for (tDiscTrackInfo& track : fFacts.tracks)
            if (track.kind == ETrackKind::kAudio) {
                track.cdTextTitle = text.GetTitle(track.track).UTF8();
                track.cdTextPerformer = text.GetArtist(track.track).UTF8();
            }
    }
    for (const uint8_t number : audio) {
        // Each code is a separate request to the drive, so a stop is noticed between tracks.
        if (Stopping())
            return;
        std::array<char, kISRCLength + 1> isrc{};
        // One track without a code does not end the search for the others.
        if (driver.ReadISRC(number, isrc.data()) != kNoErr || isrc[0] == 0)
            continue;
        std::lock_guard lock(fLock);
        for (tDiscTrackInfo& track : fFacts.tracks)
            if (track.track == number)
                track.isrc = isrc.data();
    }
    Notify(kDiscInfoTracks);
}

std::optional<std::array<uint8_t, 2>> CDiscInfoStore::ReadCopyright()
{
    std::array<uint8_t, kCopyrightResponseLength> response{};
    if (UMMC3::ReadDVDStructure(fDrive.GetDeviceRef(), platform::mmc::kStructureCopyright, response.data(),
                                int32_t(response.size()), 0, 0) != kNoErr)
        return std::nullopt;
    // The fields are big-endian and read in order. The bytes 00 06 00 00 01 FE give protection 1
    // and region mask FE, which bars regions 2 to 8 and leaves region 1.
    platform::BigEndianReader in(response);
    if (in.U16() == 0)
        return std::nullopt;  // the drive told nothing
    in.Skip(2);
    const uint8_t protection = in.U8();
    return std::array<uint8_t, 2>{protection, in.U8()};
}

void CDiscInfoStore::ReadSpeeds()
{
    // Caught here because Gather would otherwise record the failure as the error of the whole
    // gathering.
    try {
        const uint64_t map = fDrive.GetMediaSpeedMap(fDrive.GetMediaType());
        {
            std::lock_guard lock(fLock);
            fFacts.speedMap = map;
        }
        Notify(kDiscInfoSpeeds);
    } catch (const LException&) {
        // The speeds are a nicety: the drive that cannot tell them still shows the rest.
    }
}

void CDiscInfoStore::UpdateTitle()
{
    std::lock_guard lock(fLock);
    std::string title;
    // The first track that is not audio and has a file system decides, even if none of its volumes
    // has a name. Later tracks are not consulted.
    for (const auto& track : fFacts.tracks) {
        if (track.kind == ETrackKind::kAudio || track.fileSystems == 0)
            continue;
        // The order is the preference when a hybrid carries several names: "Work" on HFS+ wins
        // over "WORK" on ISO 9660.
        for (const std::string* name : {&track.hfsPlusName, &track.hfsName, &track.udfName, &track.ufsName,
                                        &track.isoName, &track.fatName})
            if (title.empty() && !name->empty())
                title = *name;
        break;
    }
    if (title.empty()) {
        // The check for an empty list is needed because all_of is true of no tracks, which would
        // call an unlisted disc an audio CD.
        const bool allAudio =
            !fFacts.tracks.empty() &&
            std::all_of(fFacts.tracks.begin(), fFacts.tracks.end(),
                        [](const tDiscTrackInfo& t) { return t.kind == ETrackKind::kAudio; });
        if (fFacts.discStatus == 0)
            title = "Blank disc";
        else if (allAudio)
            title = "Audio CD";
        else
            title = "Untitled disc";
    }
    fFacts.title = title;
}

// Goes from the identifier to a number, and from the number to a name. With "XYZ01@=@12" and later
// "M#0012$=$Some Maker\r", the identifier XYZ01 gives the key M#0012 and then "Some Maker".
std::string LookupManufacturer(std::string_view table, std::string_view mediumID)
{
    table = table.substr(0, std::min(table.size(), kMaxMakerTable));
    // An empty string is found at position 0 of any table, so without this test it would yield the
    // first entry's maker.
    if (mediumID.empty())
        return {};
    const size_t at = table.find(mediumID);
    if (at == std::string_view::npos)
        return {};
    const size_t sep = table.find("@=@", at);
    if (sep == std::string_view::npos)
        return {};
    size_t digits = sep + 3;
    int number = 0, count = 0;
    // Six digits at most keep the number well inside an int, whatever the table holds.
    while (digits < table.size() && count < 6 && table[digits] >= '0' && table[digits] <= '9') {
        number = number * 10 + (table[digits] - '0');
        ++digits;
        ++count;
    }
    // Leaves 1 to 9998, so the key below has exactly four digits and six characters, which the
    // offsets 6 and 9 depend on.
    if (count == 0 || number == 0 || number >= 9999)
        return {};
    char key[16];
    std::snprintf(key, sizeof key, "M#%04d", number);
    // Searches forward from the number, so the maker entries have to come after the medium
    // entries.
    const size_t entry = table.find(key, sep + 3);
    // The size is tested before substr is called, because substr throws when its start lies past
    // the end.
    if (entry == std::string_view::npos || entry + 9 > table.size() || table.substr(entry + 6, 3) != "$=$")
        return {};
    const size_t end = table.find('\r', entry + 9);
    if (end == std::string_view::npos || end == entry + 9)
        return {};
    std::string name(table.substr(entry + 9, std::min(end - entry - 9, kMaxMakerNameBytes)));
    // Replaces byte for byte, so the length stays the same and a two-byte UTF-8 character becomes
    // two question marks.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return name;
}

std::string LoadManufacturerTable()
{
    QFile file(":/data/manufacturers_v2.dat");
    // Without the resource the table is empty, and every lookup then gives an empty name.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(qint64(kMaxMakerTable)).toStdString();
}

std::string SpeedMapText(uint64_t map)
{
    std::string text;
    for (int n = 0; n < 64; ++n) {
        // The 1 is widened first, since shifting an int by 32 or more is undefined. The map 0x88
        // has bits 3 and 7 and gives "4x, 8x"; a map of 0 gives empty text.
        if (!(map & (uint64_t(1) << n)))
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(n + 1) + "x";
    }
    return text;
}

std::string FileSystemsText(const tDiscTrackInfo& track)
{
    std::string text;
    auto add = [&](uint16_t bit, const std::string& name) {
        if (!(track.fileSystems & bit))
            return;
        if (!text.empty())
            text += ", ";
        text += name;
    };
    char udf[32];
    // The minor part is printed as hexadecimal because it is BCD: 0x0250 gives "UDF 2.50", where a
    // decimal print would give 2.80.
    std::snprintf(udf, sizeof udf, "UDF %d.%02x", track.udfRevision >> 8, track.udfRevision & 0xFF);
    // The order of these calls is the order of the names in the text. A revision of 0 gives plain
    // "UDF".
    add(kFSISO9660, "ISO 9660");
    add(kFSUDF, track.udfRevision ? std::string(udf) : std::string("UDF"));
    add(kFSHFSPlus, "Mac OS Extended");
    add(kFSHFS, "Mac OS Standard");
    add(kFSFAT, "FAT");
    add(kFSUFS, "UFS");
    return text;
}
