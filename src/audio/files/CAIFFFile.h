#pragma once

#include "audio/files/CStoredSoundFile.h"

// AIFF and AIFF-C files, and raw CD audio named ".cdda": samples as stored, 8 to 64 bits, integer or
// float, either byte order.
class CAIFFFile : public CStoredSoundFile {
public:
    explicit CAIFFFile(const AudioStreamBasicDescription& outputMode) : CStoredSoundFile(outputMode)
    {
        fCompression = 0x74776F73;  // 'twos'
    }

    // Never throws: false for a file this reader cannot read for CD audio.
    static bool IsValidAIFFFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize,
                                uint32_t& compression);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    void ParseSound() override;

private:
    friend class CStoredSoundFile;
};
// The format of a compression code with `bits` bits: its flags, or -1 when the code does not name that
// size. Code 0 and 'NONE' take the format from the bits.
int32_t CompressionFlags(uint32_t& compression, int32_t bits);
