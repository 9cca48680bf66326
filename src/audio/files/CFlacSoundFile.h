#pragma once

#include "audio/files/CDecodedSoundFile.h"

#include <atomic>
#include <memory>
#include <vector>

// FLAC files named ".flac", decoded to 16-bit samples of the file's channels and rate: deeper samples
// keep their upper 16 bits, shallower ones are scaled up.
class CFlacSoundFile : public CDecodedSoundFile {
public:
    explicit CFlacSoundFile(const AudioStreamBasicDescription& outputMode);
    ~CFlacSoundFile() override;

    static bool HasFlacExtension(const TFSSpec& file);
    // Never throws: false for a file this reader cannot read for CD audio.
    static bool IsValidFlacFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize);
    // The reader that validity test makes, opened for `mode`; null where it fails. Never throws.
    static std::unique_ptr<CFlacSoundFile> OpenIfValid(const TFSSpec& file,
                                                       const AudioStreamBasicDescription& mode);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    void ParseSound() override;
    bool CutOff() const override { return fCutOff; }

    // The library's calls.
    int64_t FlacRead(void* buffer, int64_t count) { return FileRead(buffer, count); }
    void FlacSeek(int64_t position) { fFilePosition = position; }
    int64_t FlacTell() const { return fFilePosition; }
    int64_t FlacLength() const { return fFileLength; }
    bool FlacAtEnd() const { return fFilePosition >= fFileLength; }
    // Appends a decoded block of `frames` frames of `channels` channels of `bits` bits.
    // `firstSample`: the stream position of the frame's first sample, -1 when the frame does not tell.
    void FlacWrite(const int32_t* const* channels, uint32_t frames, uint32_t channelCount, uint32_t bits,
                   int64_t firstSample);
    void FlacStreamInfo(uint64_t totalSamples, uint32_t rate, uint32_t channels, uint32_t bits);

protected:
    void ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination) override;

private:
    // The title, artist and album of the Vorbis comments, found by walking every metadata block (a
    // comment block of up to 1 MiB is read; a larger one is passed over).
    void ParseMetaData();

    struct State;
    std::unique_ptr<State> fState;
    int64_t fDecoderPosition = -1;
    bool fHasStreamInfo = false;
    uint64_t fTotalSamples = 0;
    uint32_t fRate = 0;
    uint32_t fChannels = 0;
    uint32_t fBits = 0;
    int64_t fNextSample = -1;  // where the next decoded frame should start, -1 when not known
    std::atomic<bool> fCutOff = false;
    std::vector<uint8_t> fDecoded;
    size_t fDecodedStart = 0;
    bool fDiscard = false;
};
