#pragma once

#include "core/types/CBigFile.h"
#include "images/cd/CImageFileInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

// One track of a multi-track image as a file of its own: position 0 is the track's sector at index 1 and
// the length is the track's sectors. With the resource fork open, or closed, it is a plain CBigFile.
class CBinFile : public CBigFile {
public:
    static constexpr int16_t kForkClosed = 0;
    static constexpr int16_t kForkData = 1;
    static constexpr int16_t kForkResource = 2;

    // -50 for a track number outside the description.
    CBinFile(const CImageFileInfo& info, int32_t track);

    static bool IsValidMultitrackFile(const TFSSpec& file, CImageFileInfo& info);

    virtual int32_t GetCurrentTrack() const { return fTrack; }
    virtual uint16_t GetNumTracks() const { return fInfo.NumTracks(); }
    virtual void GetTrackInfo(ImageFileTrackInfo& out) const;
    virtual uint8_t GetTrackMode() const { return fInfo.GetTrackMode(int16_t(fTrack)); }
    virtual uint32_t GetSectorSize() const { return fInfo.GetSectorSize(int16_t(fTrack)); }
    virtual uint32_t GetNumSectors() const { return fInfo.GetNumSectors(int16_t(fTrack)); }
    virtual bool HasPregapData() const { return fInfo.HasPregapData(int16_t(fTrack)); }
    virtual int32_t GetPregapSize() const { return fInfo.GetPregapSize(int16_t(fTrack)); }
    virtual int32_t GetPostgapSize() const { return fInfo.GetPostgapSize(int16_t(fTrack)); }
    virtual TCFString GetTrackName() const;
    virtual bool GetCopyProhibited() const { return fInfo.GetCopyProhibited(int16_t(fTrack)); }
    virtual bool GetPreEmphasis() const { return fInfo.GetPreEmphasis(int16_t(fTrack)); }
    virtual const CImageFileInfo& GetCueInfo() const { return fInfo; }

    // Reads the description again from the image, so a changed image is seen anew.
    void OpenFork(int8_t permission, bool resourceFork) override;
    void Open(int8_t permission) override { OpenFork(permission, false); }
    void Close() override;

    int64_t GetLength() override;
    int64_t GetMark() const override;
    void SetMark(int64_t position) override;
    // Only the track's own length is accepted.
    void SetLength(int64_t length) override;
    void Allocate(int64_t length) override;
    void Read(void* buffer, int32_t count, int64_t position) override;
    void Write(const void* buffer, int32_t count, int64_t position) override;
    void ReadSome(void* buffer, int32_t count) override;
    void WriteSome(const void* buffer, int32_t count) override;

private:
    bool InTrack() const { return fOpenFork == kForkData; }
    void CheckSpan(int64_t position, int64_t count) const;
    void TakeTrackPlace();

    int16_t fOpenFork = kForkClosed;
    int8_t fPermission = 0;
    CImageFileInfo fInfo;
    int32_t fTrack = 0;
    int64_t fTrackOffset = 0;
    int64_t fTrackLength = 0;
    int64_t fTrackMark = 0;
};

// The sound format a CD audio track is read in: 44,100 Hz linear PCM, two 16-bit channels.
struct BinSoundFormat {
    static constexpr uint32_t kFlagsLittleEndian = 12;  // signed integer, packed
    static constexpr uint32_t kFlagsBigEndian = 14;     // signed integer, packed, big-endian
    double sampleRate = 44100.0;
    uint32_t formatID = 0x6C70636D;  // 'lpcm'
    uint32_t formatFlags = kFlagsLittleEndian;
    uint32_t bytesPerPacket = 4;
    uint32_t framesPerPacket = 1;
    uint32_t bytesPerFrame = 4;
    uint32_t channelsPerFrame = 2;
    uint32_t bitsPerChannel = 16;
};

// One audio track of a multi-track image as a sound, read straight from the image's data file and
// skipping the subchannel bytes of 2448-byte sectors. The Sound Designer II region base of the sound-file
// layer takes this over when that layer has one; until then the sound is read through these calls.
class CBinSoundFile {
public:
    static constexpr uint32_t kAudioSectorSize = 2352;
    static constexpr uint32_t kFramesPerSector = 588;

    explicit CBinSoundFile(int32_t track);
    virtual ~CBinSoundFile();
    CBinSoundFile(const CBinSoundFile&) = delete;
    CBinSoundFile& operator=(const CBinSoundFile&) = delete;

    static bool IsValidMultitrackSoundFile(const TFSSpec& file, CImageFileInfo& info);

    // Reads the description from `file` and opens its data file; -50 when already initialised or for a
    // track outside the image.
    virtual void Initialize(const TFSSpec& file);
    // Sets the format, length, name and markers from the track; -50 for a track that is not audio.
    virtual void ParseSound();

    int32_t GetCurrentTrack() const { return fTrack; }
    uint16_t GetNumTracks() const { return fInfo.NumTracks(); }
    void GetTrackInfo(ImageFileTrackInfo& out) const;
    uint32_t GetSectorSize() const { return fSectorSize; }
    uint32_t GetNumSectors() const { return fInfo.GetNumSectors(int16_t(fTrack)); }
    void GetISRC(unsigned char* out) const { fInfo.GetISRC(int16_t(fTrack), out); }
    const CImageFileInfo& GetCueInfo() const { return fInfo; }

    const BinSoundFormat& Format() const { return fFormat; }
    int64_t TotalFrames() const { return fTotalFrames; }
    const TCFString& Name() const { return fName; }
    const std::vector<uint8_t>& MarkerList() const { return fMarkers; }
    int64_t DataOffset() const { return fDataOffset; }

    // Sound bytes of the track; bytes past the sound's end are zeros.
    virtual void ReadNativeBytes(char* buffer, int32_t length, int64_t position);
    virtual void ReadNativeFrames(int64_t frame, int32_t count, void* buffer);
    // `count` sound bytes at a position counted in sound bytes (2352 per sector).
    virtual void ReadX(void* buffer, int32_t count, int64_t position);

private:
    int32_t fTrack = 0;
    CImageFileInfo fInfo;
    uint32_t fSectorSize = kAudioSectorSize;
    BinSoundFormat fFormat;
    int64_t fTotalFrames = 0;
    TCFString fName;
    std::vector<uint8_t> fMarkers;
    int64_t fDataOffset = 0;
    std::unique_ptr<CBigFile> fDataFile;
};
