#pragma once

#include "audio/files/CSoundFile.h"
#include "core/types/CRack.h"

#include <cstdint>
#include <vector>

class CAC3DecoderSocket;

// What the frame headers of an AC-3 stream tell.
struct AC3Info {
    int16_t channels = 0;  // full-range channels, and one more with the LFE channel
    bool byteSwapped = false;
    int32_t frameCount = 0;
    uint32_t sampleRate = 0;
    int32_t bitRate = 0;  // bit/s
    uint32_t frameLength = 0;
    int32_t gap = 0;             // bytes before every frame
    uint32_t channelLayout = 0;  // front channels in bits 31-24, rear in 23-16, 0x100 for LFE
};

// AC-3 elementary streams, in either byte order: stereo 64-bit floats at the stream's rate, one decoded
// frame of 1,536 sample frames a packet. Each reader decodes with a codec state of its own.
class CAC3File : public CSoundFile {
public:
    explicit CAC3File(const AudioStreamBasicDescription& outputMode);
    ~CAC3File() override;

    // The sync frame header at the buffer's start, in standard byte order: 0, or -50.
    static int32_t ParseAc3(const uint8_t* buffer, uint32_t size, AC3Info& info);
    // A frame header within the first 20 words; a byte-swapped stream is swapped in place.
    static bool CheckAC3Buffer(uint8_t* buffer, uint32_t size, AC3Info* info);
    // Never throws.
    static bool IsValidAC3File(const TFSSpec& file, AC3Info* info);
    static bool HasAC3Extension(const TFSSpec& file);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    bool ShouldPrecache() const override { return GetNativeMode().mSampleRate != 44100; }
    void ParseSound() override;
    void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination) override;
    virtual int64_t GetAC3Length();
    // Stream bytes as stored; none for a count of 0 or less.
    virtual void ReadAC3Data(void* destination, int32_t count, int64_t position);
    virtual void ReadNativeBytes(char* destination, int32_t byteCount, int64_t position);

    const AC3Info& GetInfo() const { return fInfo; }
    // The layout the decoder gives this file: stereo, or the one channel of a mono stream on both.
    void GetDecodeParams(int& mode, double& drcHigh, double& drcLow, double& gain) const;

private:
    AC3Info fInfo;
    TRackPtr<CAC3DecoderSocket> fDecoder;
};
