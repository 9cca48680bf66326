#pragma once

// The video side of copying a recording's frames into a movie file: the frames written so far, the
// stream description gathered from them, and the movie atom that indexes the frames where they lie in
// the file (no copy), with composition offsets where pictures are reordered.

#include "export/recordings/MPEGChunkLocator.h"
#include "export/recordings/MPEGFrameFinders.h"
#include "media/streams/video/AVCUtils.h"
#include "media/streams/video/MPEG4Utils.h"

#include "platform/ByteStream.h"

#include <cstdint>
#include <vector>

// One track of a movie over chunks already in the file.
struct ChunkTrack {
    bool video = true;
    uint32_t timeScale = 0;
    uint32_t sampleDuration = 0;           // in the track's time scale
    std::vector<uint8_t> sampleEntry;      // the whole 'stsd' entry, its size and type first
    std::vector<MPEGChunkLocator> chunks;  // in decode order
    int32_t width = 0;
    int32_t height = 0;
    double pixelAspect = 1;  // width / height of a displayed pixel
};

class CMPV4Builder : public MPEGFrameFinders {
public:
    static constexpr int32_t kExtraParsedFrames = 4;

    CMPV4Builder() = default;
    ~CMPV4Builder() = default;

    // A kind of 0 is not recorded.
    void AddVideoChunkLocator(int64_t offset, int64_t length, int32_t kind, int64_t pts);
    // The kind to store for a video chunk (0: leave it out), feeding the stream description.
    int32_t UpdateMPEG4Info(const uint8_t* chunk, int32_t length);
    int32_t UpdateAVCInfo(const uint8_t* chunk, int32_t length);

    // Lengths are clamped to 32 bits; the average is rounded and stays 0 for no chunks.
    static void GetChunkStatistics(const std::vector<MPEGChunkLocator>& chunks, int64_t& total,
                                   int32_t& largest, int32_t& average);
    // Divides both by their greatest common divisor.
    static void Reduce(int32_t& a, int32_t& b);
    // A frame rate as a time scale and a sample duration: 29.97 gives 2997 and 100, 23.976 gives 23976
    // and 1000.
    static void TimeScaleForRate(double frameRate, uint32_t& timeScale, uint32_t& sampleDuration);
    // Composition offsets (in sample durations) that present the chunks in the order of their time
    // stamps, and the shift that keeps them all at or above 0; empty when no picture is reordered.
    static std::vector<int32_t> CompositionOffsets(const std::vector<MPEGChunkLocator>& chunks,
                                                   int32_t& shift);
    // The 'moov' atom of the tracks.
    static std::vector<uint8_t> BuildMovieAtom(const std::vector<ChunkTrack>& tracks);

    const MPEG4Info& GetMPEG4Info() const { return fMPEG4Info; }
    const AVCInfo& GetAVCInfo() const { return fAVCInfo; }
    const std::vector<uint8_t>& MPEG4Headers() const { return fMPEG4Headers; }
    const std::vector<MPEGChunkLocator>& VideoChunks() const { return fVideoChunks; }

protected:
    void ResetVideo();
    static void WriteMovie(platform::BigEndianWriter& out, const std::vector<ChunkTrack>& tracks);

    MPEG4Info fMPEG4Info;
    AVCInfo fAVCInfo;
    std::vector<uint8_t> fMPEG4Headers;  // VOS to VOL of the first key frame: the decoder's set-up
    std::vector<MPEGChunkLocator> fVideoChunks;
    int32_t fExtraParsed = 0;
};
