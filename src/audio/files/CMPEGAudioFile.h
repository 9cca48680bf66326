#pragma once

#include "audio/files/CSoundFile.h"

#include <array>
#include <memory>
#include <vector>

class TMP3_MPEGFileReader;

// MP3 files: the codec's float samples in stereo at the file's rate, in the machine's byte order, from
// sixteen decoded packets of 1,152 frames; a single-channel stream has its samples on both channels. Titles
// come from the ID3 tags, the ID3v2 tag's first.
class CMPEGAudioFile : public CSoundFile {
public:
    static constexpr int32_t kPacketFrames = 1152;

    explicit CMPEGAudioFile(const AudioStreamBasicDescription& outputMode);
    ~CMPEGAudioFile() override;

    // Never throws: false unless the reader accepts the file.
    static bool IsValidMP3File(const TFSSpec& file, tSoundInfo* info);
    // The reader that validity test makes, opened for `mode`; null where it fails. Never throws.
    static std::unique_ptr<CMPEGAudioFile> OpenIfValid(const TFSSpec& file,
                                                       const AudioStreamBasicDescription& mode);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    bool NativeSamplesAreCodecFloats() const override { return true; }
    bool ShouldPrecache() const override { return GetNativeMode().mSampleRate != 44100; }
    // A file the reader refuses throws its code, with a message that names the file.
    void ParseSound() override;
    void ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination) override;
    virtual void ReadNativeBytes(char* destination, int32_t byteCount, int64_t position);
    // The packet's slot; what cannot be decoded is silence.
    virtual const uint8_t* LoadMP3Packet(int64_t packet);

    TMP3_MPEGFileReader* GetReader() const { return fReader.get(); }

private:
    std::unique_ptr<TMP3_MPEGFileReader> fReader;
    std::array<int64_t, 16> fSlots;
    std::vector<uint8_t> fPackets;
};
