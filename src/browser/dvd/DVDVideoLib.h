#pragma once

// DVD-Video discs as the media browser sees them: a disc of titles, each title of clips (its chapters)
// in play order, read through a simple file system of named files. The navigation files are parsed by
// the IFO editor; a title's bytes are its cells' sectors of the title set's VOB segments, one program
// stream of 2,048-byte packs.

#include "core/types/Int64.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the DVD-Video code reads a disc through. Names are relative to the file system's root
// ("VIDEO_TS/VTS_01_1.VOB").
class CSimpleFileSystem {
public:
    CSimpleFileSystem() = default;
    CSimpleFileSystem(const CSimpleFileSystem&) = delete;
    CSimpleFileSystem& operator=(const CSimpleFileSystem&) = delete;
    virtual ~CSimpleFileSystem() = default;

    // 0 when the files can be read.
    virtual int32_t StartAccess() { return 0; }
    virtual void StopAccess(bool /*release*/) {}
    // 0 for a file that is not there.
    virtual int64_t GetFileSize(const char* name) = 0;
    // The bytes read (short only at the end of the file), or a negative error.
    virtual int32_t Read(const char* name, int64_t offset, int32_t count, void* buffer) = 0;
    // The label of the volume the disc lies on, when it has one of its own.
    virtual std::string GetVolumeName() const { return {}; }
};

// A text of a disc with the encoding it is written in.
struct DVDVideoName {
    enum Type : int32_t {
        kNone = 0,
        kMacRoman = 1,
        kLatin1 = 2,
        kShiftJIS = 3,
        kJohab = 4,
        kJohab2 = 5,
    };
    int32_t type = kNone;
    std::string bytes;
};

// Codes of the format record.
enum : int32_t {
    kDVDVideoCodingMPEG1 = 2,
    kDVDVideoCodingMPEG2 = 3,
    kDVDVideoStandardNTSC = 1,
    kDVDVideoStandardPAL = 2,
    kDVDAudioCodingMPEG = 2,
    kDVDAudioCodingAC3 = 3,
    kDVDAudioCodingLPCM = 4,
    kDVDAudioCodingDTS = 5,
    kDVDAudioCodingSDDS = 6,
    kDVDAspect4x3 = 1,
    kDVDAspect16x9 = 2,
};

struct DVDVideoAudioFormat {
    int32_t coding = 0;
    int32_t sampleRate = 0;
    int32_t sampleSize = 0;
    int32_t channels = 0;
    int32_t codingMode = 0;
    int32_t streamNumber = 0;  // the MPEG stream id (0xC0...) or the private stream's substream (0x80...)
    int32_t languageCode = 0;  // two letters, big-endian; 0 when none
};

struct DVDVideoFormatInfo {
    static constexpr size_t kMaxAudioStreams = 8;
    int32_t videoCoding = 0;
    int32_t videoStandard = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved = 0;
    int32_t audioCount = 0;
    std::array<DVDVideoAudioFormat, kMaxAudioStreams> audio{};
};

// A run of sectors of a title set's title VOBs, counted from the first sector of VTS_nn_1.VOB.
struct DVDSectorRange {
    uint32_t first = 0;
    uint32_t last = 0;
};

// The sizes of a title set's title VOBs, VTS_nn_1.VOB to VTS_nn_9.VOB, as the disc was read.
using DVDVobSizes = std::array<int64_t, 9>;

// The sectors of a title or clip, read as one stream.
class CDVDVideoSectors {
public:
    int64_t GetSize() const { return fSize; }
    // The bytes read, 0 at the end, or a negative error of the file system.
    int32_t Read(CSimpleFileSystem* fs, int64_t offset, int32_t count, void* buffer) const;

protected:
    void SetSectors(int32_t titleSet, std::vector<DVDSectorRange> ranges, const DVDVobSizes& vobs);

private:
    int32_t fTitleSet = 0;
    std::vector<DVDSectorRange> fRanges;
    DVDVobSizes fVobs{};
    int64_t fSize = 0;
};

class CDVDVideoClip : public CDVDVideoSectors {
public:
    Int64 GetUniqueID() const { return fID; }
    Int64 GetDuration() const { return fDuration; }
    int32_t GetChapterNum() const { return fChapter; }
    int32_t GetAngleNum() const { return fAngle; }
    int32_t GetAspectRatio() const { return 0; }

private:
    friend class CDVDVideoDisc;
    Int64 fID = 0;
    Int64 fDuration = 0;
    int32_t fChapter = 0;
    int32_t fAngle = 0;
};

class CDVDVideoTitle : public CDVDVideoSectors {
public:
    Int64 GetUniqueID() const { return fID; }
    DVDVideoName GetName() const { return {}; }
    DVDVideoName GetSecondaryName() const { return {}; }
    Int64 GetDuration() const { return fDuration; }
    Int64 GetThumbnailTime() const { return 0; }
    int32_t GetAspectRatio() const { return fAspect; }
    int32_t GetAnglesCount() const { return fAngles; }
    int32_t GetTitleSet() const { return fTitleSet; }
    const std::vector<CDVDVideoClip>& GetClips() const { return fClips; }
    const DVDVideoFormatInfo& GetFormatInfo() const { return fFormat; }

private:
    friend class CDVDVideoDisc;
    Int64 fID = 0;
    Int64 fDuration = 0;
    int32_t fAspect = 0;
    int32_t fAngles = 1;
    int32_t fTitleSet = 0;
    std::vector<CDVDVideoClip> fClips;
    DVDVideoFormatInfo fFormat;
};

class CDVDVideoDisc {
public:
    // The disc in the file system, or null when it holds no readable DVD-Video. `why`, when given, is
    // why the disc or some of its titles could not be read (a file missing, an information file that
    // cannot be read, VOBs cut short), empty when all was read; without `why` it goes into the log.
    // Never throws.
    static std::unique_ptr<CDVDVideoDisc> CreateFromFileSystem(CSimpleFileSystem* fs,
                                                               std::string* why = nullptr);

    // Made from the navigation files and the sizes of the VOBs, so that two discs that differ in either
    // never share it.
    Int64 GetUniqueID() const { return fID; }
    const DVDVideoName& GetName() const { return fName; }
    const DVDVideoName& GetSecondaryName() const { return fSecondaryName; }
    const std::vector<CDVDVideoTitle>* GetTitles() const { return &fTitles; }

private:
    Int64 fID = 0;
    DVDVideoName fName;
    DVDVideoName fSecondaryName;
    std::vector<CDVDVideoTitle> fTitles;
};

// Unique ids: bits 0-11 the clip number (0 for a title or disc), bits 12-19 the title number (0 for a
// disc), bits 20-54 the disc's key. Bit 23 of the high word (bit 55) and the sign stay clear.
struct CDVDVideoLib {
    static constexpr int64_t kListBit = int64_t(0x00800000) << 32;
    static int32_t GetTitleIDFromUniqueID(Int64 id) { return int32_t((id >> 12) & 0xFF); }
    static int32_t GetClipIDFromUniqueID(Int64 id) { return int32_t(id & 0xFFF); }
    static Int64 MakeUniqueID(int64_t discKey, int32_t title, int32_t clip);
};

// The VIDEO_TS folder's files, looked up without regard to case by the file systems.
constexpr const char* kVideoTSFolderName = "VIDEO_TS";
