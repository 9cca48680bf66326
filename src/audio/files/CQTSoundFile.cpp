#include "audio/files/CQTSoundFile.h"

#include "audio/files/CSoundFileMetaData.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"

#include <cstring>

// ---- The reader

CQTSoundFile::CQTSoundFile(const AudioStreamBasicDescription& outputMode) : CDecodedSoundFile(outputMode) {}

CQTSoundFile::~CQTSoundFile() = default;

void CQTSoundFile::ParseSound()
{
    fConverter.reset();
    fDescription = TCFString();
    fConverter = std::make_unique<CQTSoundConverter>(GetFSSpec(), true, true, true);
    fConverter->SetPosition(0);
    fDescription = fConverter->GetDescription();
    // Every channel of the sound, which the reading mixes down as the output asks: a 5.1 Opus file's
    // centre and surrounds are heard in stereo, not dropped.
    SetNativeMode(CreateSoundMode(fConverter->GetSampleRate(), fConverter->GetChannels(), 32,
                                  kSoundFlagFloat | kSoundFlagPacked),
                  fConverter->GetDataSize() / fConverter->GetFrameBytes());
    MakeChunkCache();
    const CSoundFileMetaData record(GetFSSpec(), 0);
    TakeTexts(record.title, record.artist, record.album);
}

void CQTSoundFile::ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination)
{
    auto* out = static_cast<char*>(destination);
    const int32_t frameBytes = fConverter->GetFrameBytes();
    const int32_t bytes = frameCount * frameBytes;
    // What the converter cannot give, at the end of the sound or after a failure, is silence.
    fConverter->SetPosition(firstFrame * frameBytes);
    int32_t got = 0;
    if (const int16_t failed = fConverter->ReadBytes(out, bytes, &got)) {
        // The file could not be read there: no silence stands for it.
        if (failed == kErrIO)
            ThrowFirstReadErrorOf(GetFSSpec().GetPOSIXPath());
        got = 0;
    } else if (got < bytes)
        DataEndsAt(firstFrame + got / frameBytes);  // the library's length is an estimate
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
