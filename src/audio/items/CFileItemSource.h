#pragma once

#include "audio/items/CSoundItemSource.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <memory>

class CBigFile;

// A source that decodes one file, which it keeps open for its whole life, and carries the file's
// artist, title and album. Copies open the file anew: they share no file, reader or decoder.
class CFileItemSource : public CSoundItemSource {
public:
    CFileItemSource(SoundItemType type, const CSoundTraits& traits, const TFSSpec& file);
    // The other's file reference and type; the file is not opened yet.
    CFileItemSource(const CFileItemSource& other);
    ~CFileItemSource() override;

    CSoundItemSpec GetSoundItemSpec() const override { return CSoundItemSpec(fFileSpec, 0); }
    TCFString GetSourceArtist() const override { return fArtist; }
    TCFString GetSourceTitle() const override { return fTitle; }
    TCFString GetSourceAlbum() const override { return fAlbum; }
    uint32_t GetTimeStamp() const override { return TimeStampOf(fFileSpec); }
    // The length of the open file.
    int64_t GetFileLength() const override;
    // The file stays open: nothing to close, nothing changes on reopening.
    void CloseSoundItemFiles() override {}
    bool ReopenSoundItemFiles() override { return false; }
    // Decoded sound is always converted into a cached file before a disc is written.
    bool ShouldPrecache() const override { return true; }

    const TFSSpec& GetFileSpec() const { return fFileSpec; }

protected:
    // Opens the file for reading.
    CBigFile& OpenFile();
    CBigFile& File() const { return *fFile; }
    // The artist, title and album of the file's metadata; whatever cannot be read stays empty.
    void ReadMetaData(bool withAlbum = true)
    {
        ReadFileTexts(fFileSpec, fArtist, fTitle, withAlbum ? &fAlbum : nullptr);
    }
    // The title when there is one, else the file's name without its suffix.
    TCFString TitleOrFileName() const { return CSoundItemSource::TitleOrFileName(fTitle, fFileSpec); }
    TCFString FileNameWithoutSuffix() const { return fFileSpec.GetName().RemoveSuffix(); }

private:
    TFSSpec fFileSpec;
    std::unique_ptr<CBigFile> fFile;
    TCFString fArtist;
    TCFString fTitle;
    TCFString fAlbum;
};
