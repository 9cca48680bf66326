/*
 * Copies tracks one behind the other into a single file and hands out substitute tracks that read
 * from it. A track is filled by BeginTrack, Append for its sectors in order, and EndTrack; after
 * that CachedTrack gives the copy. Each copy refers to its original and to the file, so both must
 * outlive it. The cache owns the file from constructor to destructor, and a counter shared by all
 * caches tells when one is being filled.
 */
#include "recording/CHardDiskCache.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <atomic>

namespace {

constexpr const char* kCacheSubfolder = "/quilvar/disc-cache";
constexpr const char* kCacheFileName = "/track-cache";

// Raised by BeginTrack and lowered by EndTrack, or by the destructor when a filling was broken
// off. Atomic, so that IsCaching can be asked from another thread.
std::atomic<int> sFilling{0};

}  // namespace

// A track as its cached copy: the data is read back from the cache file; what the write asks of the
// data beyond its sectors comes from the original.
class CHardDiskCache::CCachedTrack : public CRecordableTrack, public CRecordableTrackData {
public:
    CCachedTrack(CRecordableTrack& original, CBigFile& file, int64_t offset)
        : fOriginal(original), fFile(file), fOffset(offset), fSectorSize(original.GetSectorSize()),
          fSectors(original.GetNumSectors())
    {
    }

    // The track.
    CRecordableTrackData* GetRecordableData() override { return this; }
    int16_t GetTrackType() override { return fOriginal.GetTrackType(); }
    int64_t GetNumSectors() override { return fSectors; }
    int32_t GetSectorSize() override { return fSectorSize; }
    uint8_t GetMode() override { return fOriginal.GetMode(); }
    int32_t GetPauseBeforeTrack() override { return fOriginal.GetPauseBeforeTrack(); }

    // Its data.
    int32_t GetTrackPause() override { return fOriginal.GetRecordableData()->GetTrackPause(); }
    int64_t GetLayerBreak() override { return fOriginal.GetRecordableData()->GetLayerBreak(); }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        // Only sectors already appended can be read. Their place is the track's start in the
        // shared file plus the sectors before them: behind a first track of 1000 sectors of 2352
        // bytes, sector 10 of a 2048-byte track lies at 2,352,000 + 20,480 = 2,372,480.
        if (first < 0 || count < 0 || first + count > fFilled)
            LException::Throw(kErrEndOfFile);
        fFile.Read(buffer, count * fSectorSize, fOffset + first * fSectorSize);
    }

    CRecordableTrack& Original() { return fOriginal; }
    int64_t fFilled = 0;

private:
    CRecordableTrack& fOriginal;
    CBigFile& fFile;
    int64_t fOffset = 0;
    int32_t fSectorSize = 0;
    int64_t fSectors = 0;
};

std::string CHardDiskCache::GetFolder()
{
    std::string folder;
    platform::GetStandardFolder(platform::StandardFolder::kCache, folder);
    folder += kCacheSubfolder;
    int32_t error = platform::MakeFolders(folder, 0700);
    // A cache the size of a disc does not belong in memory.
    if (error == kNoErr && platform::IsMemoryBacked(folder)) {
        error = platform::GetLargeTemporaryFolder(folder);
        if (error == kNoErr && platform::IsMemoryBacked(folder))
            LException::Throw(kErrDiskFull, TCFString("There is no folder on a disk for the disc's cache."));
    }
    // Catches the failures of both attempts, the cache folder's and the temporary one's.
    if (error != kNoErr)
        LException::Throw(error, TCFString("The folder for the disc's cache cannot be made."));
    return folder;
}

void CHardDiskCache::CheckRoom(int64_t bytes)
{
    const TFSSpec folder = TFSSpec::FromPOSIXPath(GetFolder());
    if (UHFS::GetVolumeFreeBytes(folder.GetVolume()) < bytes)
        LException::Throw(kErrDiskFull,
                          TCFString("The disc's cache does not fit in the free space of the disk."));
}

CHardDiskCache::CHardDiskCache()
{
    const TFSSpec file = UFSSpec::MakeUniqueName(TFSSpec::FromPOSIXPath(GetFolder() + kCacheFileName));
    UFSSpec::CreateFile(file, 0, 0);
    fPath = file.GetPOSIXPath();
    try {
        fFile = std::make_unique<CBigFile>(file, false);
        fFile->Open(kFileReadWritePermission);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the new file is removed
        // here.
        fFile.reset();
        UFSSpec::Delete(file, false, false);
        throw;
    }
}

CHardDiskCache::~CHardDiskCache()
{
    // Still set when an exception ended a filling before EndTrack; without this, IsCaching would
    // stay true.
    if (fFilling)
        --sFilling;
    // The cached tracks refer to *fFile, so they go before it.
    fTracks.clear();
    try {
        if (fFile)
            fFile->Close();
    } catch (...) {
        LogCaught();
        // The file goes whatever its closing says: nothing of it is kept.
    }
    fFile.reset();
    UFSSpec::Delete(TFSSpec::FromPOSIXPath(fPath), false, false);
}

bool CHardDiskCache::IsNeeded(CRecordableDisc& disc)
{
    for (int16_t n = 1; n <= disc.GetNumTracks(); ++n)
        if (CRecordableTrack* track = disc.NthRecordableTrack(n);
            track && track->GetRecordableData()->RequiresHardDiskCache())
            return true;
    return false;
}

void CHardDiskCache::BeginTrack(CRecordableTrack& track)
{
    if (fFilling)
        LException::Throw(kErrThreadProtocol);
    // fLength is the end of what has been appended, so the new track starts right behind the one
    // before.
    fTracks.push_back(std::make_unique<CCachedTrack>(track, *fFile, fLength));
    fFilling = fTracks.back().get();
    ++sFilling;
}

void CHardDiskCache::Append(const uint8_t* data, int32_t count, int32_t sectorSize)
{
    if (!fFilling || sectorSize != fFilling->GetSectorSize())
        LException::Throw(kErrParam);
    const int64_t bytes = int64_t(count) * sectorSize;
    fFile->Write(data, int32_t(bytes), fLength);
    // Both counts move after the write, so one that throws leaves them at the last complete
    // append.
    fLength += bytes;
    fFilling->fFilled += count;
}

void CHardDiskCache::EndTrack()
{
    if (!fFilling)
        LException::Throw(kErrThreadProtocol);
    // The filling is ended before the length is checked, so a track that came short does not keep
    // the counter up.
    CCachedTrack* filled = std::exchange(fFilling, nullptr);
    --sFilling;
    if (filled->fFilled < filled->GetNumSectors())
        LException::Throw(kErrEndOfFile, TCFString("The source ended before all of the track was cached."));
}

CRecordableTrack* CHardDiskCache::CachedTrack(CRecordableTrack* track)
{
    // Found by the original's address. A track still being filled is passed over, as its sectors
    // are not all there.
    for (const auto& cached : fTracks)
        if (&cached->Original() == track && cached.get() != fFilling)
            return cached.get();
    return nullptr;
}

bool UCacheSupport::IsCaching()
{
    return sFilling.load() > 0;
}
