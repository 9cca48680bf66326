#pragma once

// The movie export component: a container writer of the codec library (QuickTime, MPEG-4, the device
// forms of MPEG-4, 3GPP, DV, AVI, Ogg, Windows Media) fed with raw pictures and PCM samples, which it encodes
// with the library's encoders. Its bytes go through a sink of the caller, never straight to a file, so that
// the caller sees each write, can reserve room at the start and learns of every write failure. A
// component serves one file on the caller's thread. A sound-only file needs no video.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::media {

// Where the component's bytes go. Writes come in order of the writer's own seeks; a write may land
// before the end (the container's header is patched at the end).
class ExportByteSink {
public:
    virtual ~ExportByteSink() = default;
    // 0, or an error code (a full disk is -34) that ends the export. A DV stream comes in writes of
    // whole 12,000-byte DIF sequences.
    virtual int32_t Write(std::span<const uint8_t> data, int64_t offset) = 0;
    // Reads back what was written, for a writer that moves its index to the front; `got` receives the
    // bytes read (0 at the end). The default cannot read.
    virtual int32_t Read(std::span<uint8_t> data, int64_t offset, int64_t& got)
    {
        (void)data;
        (void)offset;
        got = 0;
        return -50;
    }
};

enum class ExportContainerKind : int32_t {
    kQuickTime,  // .mov
    kMP4,
    kIPod,  // MPEG-4 with the device's brand and limits
    kPSP,
    k3GPP,
    kDV,  // a raw DIF stream
    kAVI,
    kOgg,
    kASF,  // Windows Media
};

enum class ExportVideoCodec : int32_t { kNone, kH264, kMPEG4, kDV, kWMV2 };
enum class ExportAudioCodec : int32_t { kNone, kAAC, kALAC, kAMRNB, kMP3, kFLAC, kVorbis, kPCM, kWMA2 };
constexpr ExportVideoCodec kLastExportVideoCodec = ExportVideoCodec::kWMV2;
constexpr ExportAudioCodec kLastExportAudioCodec = ExportAudioCodec::kWMA2;

// How the caller's pictures are laid out: packed 4:2:2 in '2vuy' order (Cb Y0 Cr Y1) or planar 4:2:0
// (luma, then the Cb and Cr quarter planes).
enum class ExportPictureLayout : int32_t { k2vuy, kYUV420 };

struct ExportVideoSettings {
    ExportVideoCodec codec = ExportVideoCodec::kNone;
    int32_t width = 0;  // the output; a different input size is scaled
    int32_t height = 0;
    int32_t inputWidth = 0;  // 0: the output size
    int32_t inputHeight = 0;
    ExportPictureLayout layout = ExportPictureLayout::kYUV420;
    int32_t frameRate = 0;    // frames per 1000 s: 29970, 25000
    int32_t bitRate = 0;      // bits a second; 0 for the codec's quality default
    int32_t keyInterval = 0;  // frames; 0 automatic
    bool bFrames = false;
    int32_t profile = 0;  // H.264: 1 baseline, 2 main; 0 the encoder's choice
    int32_t level = 0;    // H.264 level times ten (13 for 1.3); 0 the encoder's choice
    int32_t pixelAspectNum = 1;
    int32_t pixelAspectDen = 1;
    bool interlaced = false;
    bool topFieldFirst = true;
    bool wide = false;      // DV: 16:9
    uint32_t codecTag = 0;  // a four-character tag the container writes instead of the codec's own
    int32_t threads = 0;    // 0: as many as the machine has
};

struct ExportAudioSettings {
    ExportAudioCodec codec = ExportAudioCodec::kNone;
    int32_t sampleRate = 0;  // the output; a different input rate is resampled
    int32_t channels = 0;
    int32_t bitRate = 0;          // bits a second; 0 the codec's default
    int32_t inputSampleRate = 0;  // 0: the output rate
    int32_t inputChannels = 0;    // 0: the output count
    bool inputBigEndian = false;  // 16-bit signed interleaved samples in this byte order
};

// Times in 90 kHz ticks from the start of the file.
struct ExportChapter {
    int64_t start = 0;
    int64_t end = 0;
    std::string title;
};

// Line-21 byte pairs that start at `time`, one pair a frame.
struct ExportCaption {
    int64_t time = 0;
    int64_t duration = 0;
    std::vector<uint8_t> data;
};

struct ExportComponentSettings {
    ExportContainerKind container = ExportContainerKind::kMP4;
    ExportVideoSettings video;
    ExportAudioSettings audio;
    uint32_t majorBrand = 0;      // 0: the container's own
    bool movieAtomFirst = false;  // the writer moves its index to the front itself
    // Bytes kept in front of the media data, in the movie and MPEG-4 kinds, where the writer puts its
    // index at the end, free space after it: room for tracks added to the finished file without moving
    // the media. The writer fails when its index does not fit. 0: none.
    int64_t movieAtomRoom = 0;
    std::string title;  // written as the file's title when not empty
    // Further tags by the codec library's names ("artist", "album", "show", "media_type"...), in the
    // movie and MPEG-4 kinds.
    std::vector<std::pair<std::string, std::string>> tags;
    // A chapter track, in the movie and MPEG-4 kinds; the others have none.
    std::vector<ExportChapter> chapters;
    // A CEA-608 caption track; only the QuickTime kind can carry one.
    std::vector<ExportCaption> captions;
};

// Failure codes besides the sink's own and -50 for settings the container cannot carry.
constexpr int32_t kErrExportCodecMissing = -8961;  // no encoder of that kind in the codec library
constexpr int32_t kErrExportMuxerMissing = -2005;  // no writer of that container in the codec library
constexpr int32_t kErrExportFailed = -2012;        // the codec library refused a picture or a block

class MovieExportComponent {
public:
    static bool IsContainerAvailable(ExportContainerKind kind);
    static bool IsVideoCodecAvailable(ExportVideoCodec codec);
    static bool IsAudioCodecAvailable(ExportAudioCodec codec);
    // The codec library's name of the encoder used for a codec ("libx264", "aac"...); empty when none.
    static std::string EncoderName(ExportVideoCodec codec);
    static std::string EncoderName(ExportAudioCodec codec);

    // Opens the writer and the encoders. 0, -50, kErrExportCodecMissing, kErrExportMuxerMissing or the
    // sink's error.
    static int32_t Open(const ExportComponentSettings& settings, ExportByteSink& sink,
                        std::unique_ptr<MovieExportComponent>& component);
    ~MovieExportComponent();
    MovieExportComponent(const MovieExportComponent&) = delete;
    MovieExportComponent& operator=(const MovieExportComponent&) = delete;

    bool HasVideo() const;
    bool HasAudio() const;
    // The bytes of one input picture in the settings' layout.
    int32_t GetPictureBytes() const;
    // The next picture, in order; one frame duration each.
    int32_t PutPicture(std::span<const uint8_t> picture);
    // Interleaved 16-bit samples, `frames` sample frames, in the settings' byte order.
    int32_t PutSamples(std::span<const uint8_t> samples, int32_t frames);
    // Drains the encoders and writes the container's index. Nothing is written after a failure; the
    // caller removes the file.
    int32_t Finish();

    struct Impl;

private:
    explicit MovieExportComponent(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> fImpl;
};

}  // namespace platform::media
