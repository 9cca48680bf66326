/*
 * Delivers a sound file, or one track of an image, by passing each read to a CSoundFile reader
 * that the item owns alone. The constructors settle the track first and end in TakeReader, which
 * puts the reader at its start and collects the artist, title and album. Read then keeps fPosition
 * in step with the reader's mark, so that reads in sequence need no seek.
 */
#include "audio/items/CSoundFileItem.h"

#include "audio/files/CSoundFile.h"
#include "audio/items/USoundItem.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

// The reader's format, which the item's traits must match.
const CSoundTraits kCDTraits(CSampleType::kSwapped16Bit, 2, CSoundItemSource::kCDRate);

}  // namespace

CSoundFileItem::CSoundFileItem(SoundItemType type, const TFSSpec& file) : CSoundItemSource(type, kCDTraits)
{
    TakeReader(CSoundFile::OpenSoundFile(file, kSoundModeCD));
}

CSoundFileItem::CSoundFileItem(SoundItemType type, std::unique_ptr<CSoundFile> reader, int32_t track)
    : CSoundItemSource(type, kCDTraits), fTrack(std::max(track, 0))
{
    TakeReader(std::move(reader));
}

CSoundFileItem::CSoundFileItem(const CSoundFileItem& other)
    : CRack(other), CSoundItemSource(other), fTrack(other.fTrack)
{
    // The file alone would not say which of an image's tracks the copy plays.
    const TFSSpec file = other.fSoundFile->GetFSSpec();
    TakeReader(fTrack > 0 ? USoundItem::GetServices().OpenMultitrackTrack(file, fTrack)
                          : CSoundFile::OpenSoundFile(file, kSoundModeCD));
}

// Defined here, where CSoundFile is a complete type, because unique_ptr needs that to delete it.
CSoundFileItem::~CSoundFileItem() = default;

void CSoundFileItem::TakeReader(std::unique_ptr<CSoundFile> reader)
{
    if (!reader)
        LException::Throw(kErrAssertion);
    fSoundFile = std::move(reader);
    fPosition = 0;
    fSoundFile->SetSoundMark(0);
    ReadFileTexts(fSoundFile->GetFSSpec(), fArtist, fTitle, &fAlbum);
    // Needs fTrack to be set already. A track without a title in the file texts takes the reader's
    // name for it.
    if (fTrack > 0 && fTitle.IsEmpty()) {
        TCFString kind;
        fSoundFile->GetDescription(fTitle, kind);
    }
}

int32_t CSoundFileItem::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0 || (position < 0 && position != kCurrentPosition))
        LException::Throw(kErrParam);
    const int32_t frameSize = GetFrameSize();
    // Only a jump seeks. With 4-byte frames, a read at frame 1000 after one that ended at 500 sets
    // the mark to byte 4000.
    if (position != kCurrentPosition && position != fPosition) {
        fSoundFile->SetSoundMark(position * frameSize);
        fPosition = position;
    }
    fSoundFile->ReadSoundBytes(static_cast<char*>(buffer), frames * frameSize);
    fPosition += frames;
    return frames;
}

int64_t CSoundFileItem::GetFrameCount() const
{
    // The division drops a partial frame at the end of the data.
    return fSoundFile->GetSoundDataLength() / GetFrameSize();
}

CSoundItemSpec CSoundFileItem::GetSoundItemSpec() const
{
    return CSoundItemSpec(fSoundFile->GetFSSpec(), fTrack);
}

TCFString CSoundFileItem::GetItemName() const
{
    return TitleOrFileName(fTitle, fSoundFile->GetFSSpec());
}

void CSoundFileItem::GetDescription(TCFString& name, TCFString& kind) const
{
    fSoundFile->GetDescription(name, kind);
}

uint32_t CSoundFileItem::GetTimeStamp() const
{
    return TimeStampOf(fSoundFile->GetFSSpec());
}

int64_t CSoundFileItem::GetFileLength() const
{
    return UFSSpec::GetLength(fSoundFile->GetFSSpec());
}
