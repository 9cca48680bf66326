#pragma once

#include "disc/CDataFilesNFolders.h"

#include <cstdint>
#include <span>
#include <vector>

class CDisc;

// The data track of a Video CD or Super Video CD: an ISO 9660 volume of Mode 2 sectors whose tree holds
// the control folder with INFO and ENTRIES (memory files with their fixed fields written), the MPEG
// folder and, on a Video CD, the CD-i folder. The MPEG tracks are tracks of the disc of their own; what
// this track adds for them is the work of Finalize, which the kinds of Video CD provide.
class CDataVCD : public CDataFilesNFolders {
public:
    // The folders and files of the volume, by the index NameOf takes.
    enum ENames : int16_t {
        kControlFolder = 1,
        kCDIFolder = 2,
        kMPEGFolder = 3,
        kCDDAFolder = 4,
        kInfoFile = 5,
        kEntriesFile = 6,
        kSegmentFolder = 8,
        kLOTFile = 9,
        kPSDFile = 10,
        kTracksFile = 11,
        kSearchFile = 15,
    };

    explicit CDataVCD(bool superVideoCD);
    ~CDataVCD() override;

    uint8_t GetMode() override { return 2; }
    // The recorder writes the track's sectors as they are on the disc: raw Mode 2 sectors of 2,352
    // bytes, Form 1 around the volume's sectors and the segment items' own Form 2 sectors, read through
    // ReadSectors rather than streamed from the builder.
    int32_t GetSectorSize() override;
    // The volume, followed by empty Form 1 sectors up to the shortest track a CD holds.
    int64_t GetNumSectors() override;
    CBuilder* GetVolumeBuilder() override { return nullptr; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    bool IsSuperVideoCD() const { return fSuperVideoCD; }

    // The name of a folder or file on this kind of disc; empty for an index that has none here.
    TCFString NameOf(ENames which) const;
    // The volume name and the album name in INFO (cut to what each holds).
    void SetDiscName(const TCFString& name);
    // The MPEG file of disc track `track` (from 2): AVSEQnn with nn = track - 1.
    TCFString MPEGFileName(int16_t track) const;
    // The file of audio track `track`: AUDIOnn.DAT.
    static TCFString AudioFileName(int16_t track);

    // Names the disc's movies in the volume: each MPEG track (from track 2 up to the first audio track)
    // becomes a file of the MPEG folder over its extent between the margins, and on a Video CD a file of
    // its entry points in the CD-i folder. kErrParam for a track there that is not an MPEG track.
    // `starts` and `lengths` (one for each track) are where the tracks lie, as the layout being made
    // places them.
    void AddQTMovies(CDisc* disc, std::span<const int64_t> starts, std::span<const int64_t> lengths);
    // Takes out what Finalize adds for the tracks: the MPEG references, the CD-i entry files and the
    // audio folder; on the first pass also the playback-control files and the segment items.
    void RemoveAllOptionalFiles(bool firstPass);
    // Finalize(disc, 1), then Finalize(disc, 2) once the tracks lie where they will be written.
    void FinalizeVCD(CDisc* disc);
    // The kinds of Video CD lay themselves out here; the base answers kErrParam.
    virtual void Finalize(CDisc* disc, int16_t pass);

    // The control folder, the folder of the given index in the root; kErrFolderNotFound when missing.
    CISODir* FindFolder(ENames which) const;

protected:
    bool fSuperVideoCD = false;
};
