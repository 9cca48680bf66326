#pragma once

#include "audio/files/CSD2File.h"
#include "core/types/CBigFile.h"
#include "images/cd/CImageFileInfo.h"

#include <cstdint>
#include <memory>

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

// One audio track of a multi-track image as a Sound Designer II region whose id is the track number:
// 44,100 Hz, two 16-bit channels, read straight from the image's data file and skipping the subchannel
// bytes of 2448-byte sectors.
class CBinSoundFile : public CSD2Region {
public:
    static constexpr uint32_t kAudioSectorSize = 2352;
    static constexpr uint32_t kFramesPerSector = 588;
    static constexpr uint32_t kFlagsLittleEndian = 12;  // signed integer, packed
    static constexpr uint32_t kFlagsBigEndian = 14;     // signed integer, packed, big-endian

    CBinSoundFile(int32_t track, const AudioStreamBasicDescription& outputFormat);
    ~CBinSoundFile() override;

    // The image is described and has at least one audio track; never throws.
    static bool IsValidMultitrackSoundFile(const TFSSpec& file, CImageFileInfo& info);
    // The reader of the only track of an image that holds one audio track and nothing else, initialised;
    // null for any other file. An image of several tracks names no track by itself.
    static std::unique_ptr<CSoundFile> OpenImageTrack(const TFSSpec& file,
                                                      const AudioStreamBasicDescription& mode);
    // Lets CSoundFile::OpenSoundFile read such a track; the program calls it at start-up.
    static void InstallImageTrackProbe();

    virtual int32_t GetCurrentTrack() const { return fRegionId; }
    virtual uint16_t GetNumTracks() const { return fInfo.NumTracks(); }
    virtual void GetTrackInfo(ImageFileTrackInfo& out) const;
    virtual uint8_t GetTrackMode() const { return fInfo.GetTrackMode(Track()); }
    virtual uint32_t GetSectorSize() const { return fSectorSize; }
    virtual uint32_t GetNumSectors() const { return fInfo.GetNumSectors(Track()); }
    virtual bool HasPregapData() const { return fInfo.HasPregapData(Track()); }
    virtual int32_t GetPregapSize() const { return fInfo.GetPregapSize(Track()); }
    virtual int32_t GetPostgapSize() const { return fInfo.GetPostgapSize(Track()); }
    virtual TCFString GetTrackName() const;
    virtual bool GetCopyProhibited() const { return fInfo.GetCopyProhibited(Track()); }
    virtual bool GetPreEmphasis() const { return fInfo.GetPreEmphasis(Track()); }
    virtual const CImageFileInfo& GetCueInfo() const { return fInfo; }
    // `count` sound bytes at a position counted in sound bytes (2352 per sector).
    virtual void ReadX(void* buffer, int32_t count, int64_t position);
    // A counted string of at most 12 characters.
    void GetISRC(unsigned char* out) const { fInfo.GetISRC(Track(), out); }

    // The track starts of the image that fall inside this track, relative to its start.
    int16_t GetMarkers(int16_t kinds, int16_t maxCount, uint32_t* positions) const override;
    // Describes the image from its cue sheet, data file or Nero image and opens the data file; -50 when
    // already initialised or for a track outside the image.
    void Initialize(const TFSSpec& file) override;
    // The format, length, name and markers of the track; -50 for a track that is not audio.
    void ParseSound() override;
    void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination) override;
    // Sound bytes of the track; bytes past the sound's end are zeros.
    void ReadNativeBytes(char* destination, int32_t byteCount, int64_t position) override;

private:
    // 0, a track of no image, for a number no image has.
    int16_t Track() const
    {
        return fRegionId < 1 || fRegionId > CImageFileInfo::kMaxTracks ? 0 : int16_t(fRegionId);
    }

    CImageFileInfo fInfo;
    uint32_t fSectorSize = kAudioSectorSize;
};
