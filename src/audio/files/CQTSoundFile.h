#pragma once

#include "audio/files/CDecodedSoundFile.h"
#include "audio/files/CQTSoundConverter.h"

#include <memory>

// The reader the factory tries last: any file whose sound the media libraries decode, as stereo floats
// of full scale 1 in the machine's order at the sound's own rate, as the codec makes them.
class CQTSoundFile : public CDecodedSoundFile {
public:
    explicit CQTSoundFile(const AudioStreamBasicDescription& outputMode);
    ~CQTSoundFile() override;

    // Never throws.
    static bool IsValidQTSoundFile(const TFSSpec& file);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    bool NativeSamplesAreCodecFloats() const override { return true; }
    bool ShouldPrecache() const override { return true; }
    void ParseSound() override;

protected:
    void ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination) override;

private:
    std::unique_ptr<CQTSoundConverter> fConverter;
    TCFString fDescription;
};
