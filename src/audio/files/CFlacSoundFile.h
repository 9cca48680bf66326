#pragma once

#include "audio/files/CDecodedSoundFile.h"

#include <memory>
#include <vector>

// FLAC files named ".flac", decoded to samples of the file's channels and rate: streams of up to 16 bits
// as 16-bit samples (shallower ones scaled up), deeper ones as 32-bit samples that keep every bit.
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

    // The library's calls.
    int64_t FlacRead(void* buffer, int64_t count) { return CallbackRead(buffer, count); }
    void FlacSeek(int64_t position) { fFilePosition = position; }
    int64_t FlacTell() const { return fFilePosition; }
    int64_t FlacLength() const { return fFileLength; }
    bool FlacAtEnd() const { return fFilePosition >= fFileLength; }
    // What a frame's header says of its sound. `firstSample`: the stream position of its first sample;
    // `frameNumber`: its number, for a stream of fixed block size that counts frames; -1 when not told.
    struct FrameHeader {
        uint32_t frames = 0;
        uint32_t channels = 0;
        uint32_t bits = 0;
        uint32_t rate = 0;
        int64_t firstSample = -1;
        int64_t frameNumber = -1;
    };
    // Takes a decoded frame: appended to what is decoded, or, while the file is surveyed, only noted.
    void FlacWrite(const int32_t* const* channels, const FrameHeader& header);
    void FlacStreamInfo(uint64_t totalSamples, uint32_t rate, uint32_t channels, uint32_t bits,
                        uint32_t maxFrameBytes);

protected:
    void ReadUncached(int64_t firstFrame, int32_t frameCount, void* destination) override;

private:
    // The title, artist and album of the Vorbis comments, found by walking every metadata block (a
    // comment block of up to 1 MiB is read; a larger one is passed over).
    void ParseMetaData();
    // Decodes the first frame, whose header tells the stream's rate, channels and depth more surely than
    // STREAMINFO, which may have been written wrongly or patched.
    void SurveyFirstFrame();
    // The sample after the last whole frame, found by decoding the frames at the file's end: -1 when
    // none is found there.
    int64_t SurveyEnd(int64_t audioStart);
    // What a frame surveyed adds: the first frame's header, and the end of a run of frames that follow
    // one another.
    void NoteSurveyed(const FrameHeader& header);
    // Where the frame's first sample stands in the stream; -1 when it cannot be told.
    int64_t FirstSampleOf(const FrameHeader& header) const;

    struct State;
    std::unique_ptr<State> fState;
    int64_t fDecoderPosition = -1;
    bool fHasStreamInfo = false;
    uint64_t fTotalSamples = 0;
    uint32_t fRate = 0;
    uint32_t fChannels = 0;
    uint32_t fBits = 0;
    bool fDeepSamples = false;    // decoded to 32-bit samples rather than 16
    uint32_t fMaxFrameBytes = 0;  // 0 when STREAMINFO does not tell
    int64_t fAudioStart = 0;      // where the first frame starts
    int64_t fNextSample = -1;     // where the next decoded frame should start, -1 when not known
    std::vector<uint8_t> fDecoded;
    size_t fDecodedStart = 0;
    enum class Take { kDecoded, kDiscarded, kSurveyed };
    Take fTake = Take::kDecoded;
    FrameHeader fFirstFrame;
    int64_t fSurveyedEnd = -1;      // where the last run of following frames ends
    int64_t fLastSurveyedEnd = -1;  // where the last frame surveyed ends
    int fSurveyedFrames = 0;
};
