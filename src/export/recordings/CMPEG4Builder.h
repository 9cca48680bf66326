#pragma once

// Writes elementary-stream frames, as the frame provider hands them out, into a new MP4 or AVI file
// without re-encoding: MPEG-4 Part 2 or H.264 video with MPEG audio, MP3, AC-3 or AAC sound. An MP4
// gets its media data first and then the movie atom that indexes the frames in place; an AVI gets its
// RIFF header, 'movi' list and 'idx1' index. Every write failure is thrown, and a file that would pass
// the 32-bit sizes of an AVI is stopped before it does.

#include "core/types/TFSSpec.h"
#include "export/recordings/CMPV4Builder.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCachedBigFile;

namespace mp4codes {
constexpr uint32_t kMPEG4Video = 0x6D703476;  // 'mp4v'
constexpr uint32_t kH264Video = 0x68323634;   // 'h264': Annex B frames
constexpr uint32_t kAVC1Video = 0x61766331;   // 'avc1': length-prefixed frames
constexpr uint32_t kMPEGAudio = 0x6D706120;   // 'mpa '
constexpr uint32_t kMP3Audio = 0x2E6D7033;    // '.mp3'
constexpr uint32_t kAC3Audio = 0x61632D33;    // 'ac-3'
constexpr uint32_t kAACAudio = 0x61616320;    // 'aac '
// Uses of an MP4 file.
constexpr int32_t kUsagePlain = 0;
constexpr int32_t kUsageLibraryVideo = 1;
constexpr int32_t kUsagePSP = 2;
}  // namespace mp4codes

// An AVI whose sizes would not fit their 32-bit fields.
constexpr int32_t kErrFileTooLargeForHeader = -1310;

class CMPEG4Builder : public CMPV4Builder {
public:
    // The RIFF sizes are unsigned 32-bit.
    static constexpr int64_t kAVISizeLimit = 0xFFFFFFFFll;
    static constexpr int32_t kAVIHeaderRoom = 2060;
    static constexpr int64_t kLargestShortMediaData = 0x7FFF0000ll;

    // `frameRate` of the video; `audioCodec` 0 for none.
    CMPEG4Builder(const TFSSpec& destination, uint32_t videoCodec, uint32_t audioCodec, bool avi,
                  double frameRate, int32_t sampleRate, int16_t channels, int32_t audioBitRate,
                  int32_t usage);
    // Closes an unfinished file without finishing it: its maker removes what it wrote.
    ~CMPEG4Builder();
    CMPEG4Builder(const CMPEG4Builder&) = delete;
    CMPEG4Builder& operator=(const CMPEG4Builder&) = delete;

    // Before Initialize: the sound goes as it is into this file of its own, and the copy holds the
    // picture alone.
    void SetCompanion(const TFSSpec& file) { fCompanionSpec = file; }
    // Creates the file (replacing one of that name), and the companion, and writes its start. -50 when
    // already done.
    void Initialize();
    // One frame in file order; a kind of 0 leaves it out. In an AVI the 8 bytes before `data` receive
    // the chunk header. The video kind is the one UpdateMPEG4Info or UpdateAVCInfo gave.
    void AddVideoChunk(uint8_t* data, int32_t length, int32_t kind, int64_t pts);
    void AddAudioChunk(uint8_t* data, int32_t length, int32_t kind, int64_t pts);
    // Sound that runs past the picture loses its last frame from the index.
    void DropLastAudioChunk();
    // An AVI whose sound chunks are cut to the pictures holds that many whole sound frames; by default
    // each chunk is one frame.
    void SetAudioFrameCount(int64_t frames) { fAudioFrameCount = frames; }
    // Writes the index and closes the file; throws what failed. A second call does nothing.
    void Finalize();
    // A smaller limit for a volume or a test that wants to see the limit reached.
    void SetAVISizeLimit(int64_t limit) { fAVILimit = limit; }

    const std::vector<MPEGChunkLocator>& AudioChunks() const { return fAudioChunks; }
    uint32_t VideoCodec() const { return fVideoCodec; }
    uint32_t AudioCodec() const { return fAudioCodec; }

    // The AVI header and index of the chunks over the 2,060 bytes reserved at the file's start.
    void WriteAVIInfo();
    // The sample entries the movie atom describes the streams with.
    std::vector<uint8_t> VideoSampleEntry() const;
    std::vector<uint8_t> AudioSampleEntry() const;
    // The AAC decoder set-up of a rate and channel count (AAC LC).
    static std::vector<uint8_t> AudioSpecificConfig(int32_t sampleRate, int32_t channels);
    // Sample frames in one audio frame of the codec.
    int32_t AudioSamplesPerFrame() const;

private:
    void WriteChunk(uint8_t* data, int32_t length, uint32_t aviChunkID);
    void WriteMP4Start();
    void FixMediaDataSize();
    bool HasAudio() const;

    TFSSpec fDestination;
    std::unique_ptr<CCachedBigFile> fFile;
    TFSSpec fCompanionSpec;
    std::unique_ptr<CCachedBigFile> fCompanion;
    uint32_t fVideoCodec = 0;
    uint32_t fAudioCodec = 0;
    bool fAVI = false;
    double fFrameRate = 0;
    int32_t fSampleRate = 0;
    int16_t fChannels = 0;
    int32_t fAudioBitRate = 0;
    int32_t fUsage = 0;
    int64_t fMediaDataStart = 0;
    int64_t fAVILimit = kAVISizeLimit;
    std::vector<MPEGChunkLocator> fAudioChunks;
    int64_t fAudioFrameCount = -1;
    std::vector<uint8_t> fFirstAudioHeader;
    bool fInitialized = false;
    bool fFinalized = false;
};
