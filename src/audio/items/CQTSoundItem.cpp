#include "audio/items/CQTSoundItem.h"

#include "audio/files/CQTSoundConverter.h"
#include "audio/items/LeadingSilence.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kLargestRead = int64_t(1) << 30;

}  // namespace

CQTSoundItem::CQTSoundItem(const TFSSpec& file)
    : CFileItemSource(kQTSoundItemType, CSoundTraits(CSampleType::k16Bit, 2, kCDRate), file)
{
    OpenQTFile();
}

CQTSoundItem::CQTSoundItem(const CQTSoundItem& other) : CRack(other), CFileItemSource(other)
{
    OpenQTFile();
}

CQTSoundItem::~CQTSoundItem() = default;

void CQTSoundItem::OpenQTFile()
{
    OpenFile();
    fConverter = std::make_unique<CQTSoundConverter>(GetFileSpec(), false, true);
    fConverter->SetPosition(0);
    fCurrentFrame = 0;
    fDescription = fConverter->GetDescription();
    SetChannels(2);
    SetSampleRate(CQTSoundConverter::kOutputRate);
    fFrameCount = fConverter->GetDataSize() / kBytesPerFrame;
    // Such an item names its artist and title only; its album stays empty.
    ReadMetaData(false);
}

int32_t CQTSoundItem::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0)
        LException::Throw(kErrParam);
    if (position != kCurrentPosition && position != fCurrentFrame) {
        fConverter->SetPosition(std::max<int64_t>(position, 0) * kBytesPerFrame);
        fCurrentFrame = position;
    }
    auto* out = static_cast<char*>(buffer);
    int64_t wanted = int64_t(frames) * kBytesPerFrame;
    wanted -= WriteLeadingSilence(fCurrentFrame, frames, kBytesPerFrame, out) * kBytesPerFrame;
    while (wanted > 0) {
        int32_t got = 0;
        if (fConverter->ReadBytes(out, int32_t(std::min<int64_t>(wanted, kLargestRead)), &got) != kNoErr ||
            got <= 0)
            break;
        out += got;
        wanted -= got;
    }
    // Past the end, or after a failure of the libraries: silence.
    std::memset(out, 0, size_t(wanted));
    fCurrentFrame += frames;
    // A read that came back short leaves the converter behind: the next one in order starts where this
    // one ended.
    const int64_t next = std::max<int64_t>(fCurrentFrame, 0) * kBytesPerFrame;
    if (fConverter->GetPosition() != next)
        fConverter->SetPosition(next);
    return frames;
}

void CQTSoundItem::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetItemName();
    kind = fDescription;
}
