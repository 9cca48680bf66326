#include "audio/items/CMP2Item.h"

#include "audio/files/CMP2File.h"
#include "audio/items/LeadingSilence.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// What must be read of a file, all of it frames, before it is taken for MPEG audio.
constexpr int32_t kProbeBytes = 16384;

}  // namespace

CMP2Item::CMP2Item(const TFSSpec& file)
    : CFileItemSource(kMP2ItemType, CSoundTraits(CSampleType::k16Bit, 2, kCDRate), file)
{
    OpenMP2File();
}

CMP2Item::CMP2Item(const CMP2Item& other) : CRack(other), CFileItemSource(other)
{
    OpenMP2File();
}

CMP2Item::~CMP2Item() = default;

bool CMP2Item::IsValidMP2File(const TFSSpec& file, MP2Info* info)
{
    return CMP2File::IsValidMP2File(file, info);
}

void CMP2Item::OpenMP2File()
{
    CBigFile& file = OpenFile();
    if (file.GetLength() < kProbeBytes)
        LException::Throw(kErrBadFileFormat);
    std::vector<uint8_t> head(kProbeBytes);
    file.Read(head.data(), kProbeBytes, 0);
    MP2Info info;
    if (CMP2Decoder::ParseMP2(head.data(), kProbeBytes, info) != 0)
        LException::Throw(kErrBadFileFormat);
    // The reader in its own format: it walks the frames once, so the length is what the file holds and a
    // frame anywhere decodes as it does in order.
    auto reader = std::make_unique<CMP2File>(
        CreateSoundMode(int32_t(info.sampleRate), 2, 16, kSoundFlagSigned | kSoundFlagPacked));
    reader->Initialize(GetFileSpec());
    fInfo = reader->GetInfo();
    fReader = std::move(reader);
    SetChannels(2);
    SetSampleRate(int(fInfo.sampleRate));
    ReadMetaData();
}

int32_t CMP2Item::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0)
        LException::Throw(kErrParam);
    if (position != kCurrentPosition)
        fPosition = position;
    auto* out = static_cast<char*>(buffer);
    int32_t count = frames;
    const auto before = int32_t(WriteLeadingSilence(fPosition, count, kBytesPerFrame, out));
    count -= before;
    fPosition += before;
    if (count > 0)
        fReader->ReadCDBytes(out, count * kBytesPerFrame, fPosition * kBytesPerFrame);
    fPosition += count;
    return frames;
}

int64_t CMP2Item::GetFrameCount() const
{
    return fReader->GetNativeFrameCount();
}

void CMP2Item::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetItemName();
    kind = TCFString(kSoundItemKinds, kMP2ItemKind).PlugParams(TCFString::CFPrintf("%d", int(fInfo.layer)));
}
