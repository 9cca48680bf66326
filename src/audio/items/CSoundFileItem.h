#pragma once

#include "audio/items/CSoundItemSource.h"

#include <memory>

class CSoundFile;

// A source over any sound-file reader opened for CD audio (big-endian 16-bit stereo at 44,100 Hz): Ogg
// Vorbis and FLAC files, and the tracks of multitrack images.
class CSoundFileItem : public CSoundItemSource {
public:
    // Opens the file for CD audio; a file no reader takes: 'asrt'.
    CSoundFileItem(SoundItemType type, const TFSSpec& file);
    // Over a reader the caller opened for CD audio, which the item then owns; none: 'asrt'. A positive
    // `track` says the reader serves that track of a multitrack image file.
    CSoundFileItem(SoundItemType type, std::unique_ptr<CSoundFile> reader, int32_t track = 0);
    // Opens a reader of its own on the same file (the same track of an image), so that copies never
    // share a read position.
    CSoundFileItem(const CSoundFileItem& other);
    ~CSoundFileItem() override;

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CSoundFileItem(*this)); }

    // Always the count asked for: past the end, silence. A negative position: -50.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;

    // The file and, for a track of an image, the track: what opens the same sound again.
    CSoundItemSpec GetSoundItemSpec() const override;
    // The title when there is one (a track of an image: its name there), else the file's name without
    // its suffix.
    TCFString GetItemName() const override;
    // The reader's own description.
    void GetDescription(TCFString& name, TCFString& kind) const override;
    TCFString GetSourceArtist() const override { return fArtist; }
    TCFString GetSourceTitle() const override { return fTitle; }
    TCFString GetSourceAlbum() const override { return fAlbum; }
    uint32_t GetTimeStamp() const override;
    int64_t GetFileLength() const override;
    void CloseSoundItemFiles() override {}
    bool ReopenSoundItemFiles() override { return false; }
    // These formats are always converted into a cached file before writing.
    bool ShouldPrecache() const override { return true; }

private:
    void TakeReader(std::unique_ptr<CSoundFile> reader);

    std::unique_ptr<CSoundFile> fSoundFile;
    int32_t fTrack = 0;
    int64_t fPosition = 0;
    TCFString fArtist;
    TCFString fTitle;
    TCFString fAlbum;
};
