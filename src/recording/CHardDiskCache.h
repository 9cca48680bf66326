#pragma once

#include "recording/RecordableDisc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBigFile;

// The hard-disk cache of one write: the tracks whose data asks for it are copied, before the medium is
// touched, into one file of the user's cache folder, and written from there. The file lives only as long
// as the cache: it is removed when the cache goes, after a good write as after a failure or a cancel.
class CHardDiskCache {
public:
    // Makes the empty cache file; throws when the folder cannot take it.
    CHardDiskCache();
    ~CHardDiskCache();
    CHardDiskCache(const CHardDiskCache&) = delete;
    CHardDiskCache& operator=(const CHardDiskCache&) = delete;

    // Whether any track of the disc asks for the cache.
    static bool IsNeeded(CRecordableDisc& disc);
    // The folder cache files go in: the user's cache folder, or a large temporary folder when that one is
    // held in memory. Made when missing; throws when there is none.
    static std::string GetFolder();
    // Throws kErrDiskFull when the folder's volume has less than `bytes` free.
    static void CheckRoom(int64_t bytes);

    // Filling: a track's sectors are appended in order between BeginTrack and EndTrack. EndTrack throws
    // kErrEndOfFile when fewer sectors came than the track has.
    void BeginTrack(CRecordableTrack& track);
    void Append(const uint8_t* data, int32_t count, int32_t sectorSize);
    void EndTrack();

    // The cached copy of a filled track, or null when the track is not in the cache.
    CRecordableTrack* CachedTrack(CRecordableTrack* track);
    const std::string& GetPath() const { return fPath; }

private:
    class CCachedTrack;
    std::string fPath;
    std::unique_ptr<CBigFile> fFile;
    int64_t fLength = 0;
    std::vector<std::unique_ptr<CCachedTrack>> fTracks;
    CCachedTrack* fFilling = nullptr;
};

// Whether a write is filling its hard-disk cache at the moment.
namespace UCacheSupport {
bool IsCaching();
}
