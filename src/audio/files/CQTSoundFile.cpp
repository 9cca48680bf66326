#include "audio/files/CQTSoundFile.h"

#include "audio/files/CSoundFileMetaData.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"

#include <cstring>

// ---- The reader

namespace {

// Two channels of the codec's floats.
constexpr int32_t kFrameBytes = 2 * int32_t(sizeof(float));

}  // namespace

CQTSoundFile::CQTSoundFile(const AudioStreamBasicDescription& outputMode) : CDecodedSoundFile(outputMode) {}

CQTSoundFile::~CQTSoundFile() = default;

void CQTSoundFile::ParseSound()
{
    fConverter.reset();
    fDescription = TCFString();
    fConverter = std::make_unique<CQTSoundConverter>(GetFSSpec(), true, true, true);
    fConverter->SetPosition(0);
    fDescription = fConverter->GetDescription();
    SetNativeMode(CreateSoundMode(fConverter->GetSampleRate(), 2, 32, kSoundFlagFloat | kSoundFlagPacked),
                  fConverter->GetDataSize() / kFrameBytes);
    MakeChunkCache();
    const CSoundFileMetaData record(GetFSSpec(), 0);
    TakeTexts(record.title, record.artist, record.album);
}

void CQTSoundFile::ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination)
{
    auto* out = static_cast<char*>(destination);
    const int32_t bytes = frameCount * kFrameBytes;
    // What the converter cannot give, at the end of the sound or after a failure, is silence.
    fConverter->SetPosition(firstFrame * kFrameBytes);
    int32_t got = 0;
    if (const int16_t failed = fConverter->ReadBytes(out, bytes, &got)) {
        // The file could not be read there: no silence stands for it.
        if (failed == kErrIO)
            ThrowFirstReadErrorOf(GetFSSpec().GetPOSIXPath());
        got = 0;
    } else if (got < bytes)
        DataEndsAt(firstFrame + got / kFrameBytes);  // the library's length is an estimate
    std::memset(out + got, 0, size_t(bytes - got));
}

void CQTSoundFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName();
    kind = fDescription;
}

bool CQTSoundFile::IsValidQTSoundFile(const TFSSpec& file)
{
    try {
        CQTSoundFile reader(kSoundModeCD);
        reader.Initialize(file);
        return true;
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
