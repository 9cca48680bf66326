#include "audio/items/CSoundFileItem.h"

#include "audio/files/CSoundFile.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

namespace {

// The reader's format, which the item's traits must match.
const CSoundTraits kCDTraits(CSampleType::kSwapped16Bit, 2, CSoundItemSource::kCDRate);

}  // namespace

CSoundFileItem::CSoundFileItem(SoundItemType type, const TFSSpec& file) : CSoundItemSource(type, kCDTraits)
{
    TakeReader(CSoundFile::OpenSoundFile(file, kSoundModeCD));
}

CSoundFileItem::CSoundFileItem(SoundItemType type, std::unique_ptr<CSoundFile> reader)
    : CSoundItemSource(type, kCDTraits)
{
    TakeReader(std::move(reader));
}

CSoundFileItem::CSoundFileItem(const CSoundFileItem& other) : CRack(other), CSoundItemSource(other)
{
    TakeReader(CSoundFile::OpenSoundFile(other.fSoundFile->GetFSSpec(), kSoundModeCD));
}

CSoundFileItem::~CSoundFileItem() = default;

void CSoundFileItem::TakeReader(std::unique_ptr<CSoundFile> reader)
{
    if (!reader)
        LException::Throw(kErrAssertion);
    fSoundFile = std::move(reader);
    fPosition = 0;
    fSoundFile->SetSoundMark(0);
    ReadFileTexts(fSoundFile->GetFSSpec(), fArtist, fTitle, &fAlbum);
}

int32_t CSoundFileItem::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0 || (position < 0 && position != kCurrentPosition))
        LException::Throw(kErrParam);
    const int32_t frameSize = GetFrameSize();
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
    return fSoundFile->GetSoundDataLength() / GetFrameSize();
}

CSoundItemSpec CSoundFileItem::GetSoundItemSpec() const
{
    return CSoundItemSpec(fSoundFile->GetFSSpec(), 0);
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
