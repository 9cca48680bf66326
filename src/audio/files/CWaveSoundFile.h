#pragma once

#include "audio/files/CStoredSoundFile.h"

// RIFF WAVE files named ".wav": samples as stored, 8 to 32-bit integers, 32 or 64-bit floats.
class CWaveSoundFile : public CStoredSoundFile {
public:
    explicit CWaveSoundFile(const AudioStreamBasicDescription& outputMode) : CStoredSoundFile(outputMode)
    {
        fCompression = 0x736F7774;  // 'sowt'
    }

    static bool HasWaveExtension(const TFSSpec& file);
    // Never throws: false for a file this reader cannot read for CD audio.
    static bool IsValidWaveFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize,
                                uint32_t& compression);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    void ParseSound() override;

private:
    friend class CStoredSoundFile;
};
