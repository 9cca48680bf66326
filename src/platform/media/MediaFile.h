#pragma once

// The program's one door to movie files: libavformat and libavcodec stay behind it, and callers see
// only these types. A MediaFile is an opened container (a plain file, or bytes from a MediaInput with
// its own read and seek); probing, pictures, and later sound, encoding and export, are asked of it or
// of handles made from it. Nothing here needs a display.

#include "platform/Errors.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::media {

// The container cannot be opened or understood.
constexpr int32_t kErrNotAMovie = platform::FourCharCode("MNot");
// The container holds no video stream.
constexpr int32_t kErrNoVideoStream = platform::FourCharCode("MNoV");
// No whole picture could be decoded from the place asked for.
constexpr int32_t kErrNoPicture = platform::FourCharCode("MNoP");

// Where the failed read began, as a byte offset, of the last movie whose read failed on the calling thread,
// taken away; none when no read failed since the last take. A reader of this folder that meets a failed read
// answers kErrIO and never takes it for the end of the data; its caller names the file and this place.
std::optional<int64_t> TakeReadFailure();

// The box a title's or a movie's thumbnail is scaled to fit.
constexpr QSize kThumbnailBox{320, 240};

// Bytes that are not one plain file (several files read as one, a part of a file, memory). Called from
// the thread that uses the MediaFile.
class MediaInput {
public:
    virtual ~MediaInput() = default;
    // Up to into.size() bytes from the current position onwards: how many were read (0 at the end), or a
    // negative error code.
    virtual int64_t Read(std::span<uint8_t> into) = 0;
    // kNoErr once the next Read starts at `offset`; an error when it lies outside the input.
    virtual int32_t Seek(int64_t offset) = 0;
    // The length in bytes; -1 when it is not known.
    virtual int64_t Length() const = 0;
};

// Bytes in memory, which must outlive the input.
class MemoryMediaInput : public MediaInput {
public:
    explicit MemoryMediaInput(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    int64_t Read(std::span<uint8_t> into) override;
    int32_t Seek(int64_t offset) override;
    int64_t Length() const override { return int64_t(fBytes.size()); }

private:
    std::span<const uint8_t> fBytes;
    int64_t fPosition = 0;
};

enum class StreamKind : int32_t { kVideo, kAudio, kSubtitle, kData, kOther };

struct StreamInfo {
    int32_t index = 0;
    StreamKind kind = StreamKind::kOther;
    std::string codec;  // the decoder's short name, such as "mpeg2video" or "ac3"
    int64_t bitRate = 0;
    // Video.
    int32_t width = 0;
    int32_t height = 0;
    double displayAspect = 0;  // width over height as shown, pixel shape included
    double frameRate = 0;
    // Sound.
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// A chapter of the container's chapter list.
struct ChapterInfo {
    double startSeconds = 0;
    std::string title;
};

struct MediaInfo {
    std::string format;  // the container's short name, such as "mpeg"
    double durationSeconds = 0;
    int64_t bitRate = 0;
    std::vector<StreamInfo> streams;
    std::vector<ChapterInfo> chapters;  // in the container's order

    // The first video stream, or null.
    const StreamInfo* FirstVideo() const;
};

class MediaFile {
public:
    // kErrFileNotFound, kErrPermission, kErrNotAFile for a folder or a device, kErrIO when a read failed
    // (even one the library would have passed over), or kErrNotAMovie.
    static int32_t Open(const std::string& path, std::unique_ptr<MediaFile>& file);
    // Over the caller's bytes; `format` names the container ("mpeg", "mp4"...) when it is known, else the
    // bytes are probed. kErrNotAMovie when they are none.
    static int32_t Open(std::unique_ptr<MediaInput> input, std::unique_ptr<MediaFile>& file,
                        const char* format = nullptr);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    // What probing the container found: its duration, streams, and video size and aspect.
    const MediaInfo& Info() const;

    // The first whole picture of the first video stream that the data at or after `bytePosition` gives,
    // scaled to fit `box` with its display aspect kept, in 32-bit RGB. kErrNoVideoStream, kErrNoPicture,
    // kErrIO when a read failed, or kErrParam for a position outside the bytes or an empty box.
    int32_t DecodePictureAt(int64_t bytePosition, QSize box, QImage& picture);

    struct Container;  // the libavformat side

private:
    friend struct MediaFileAccess;
    explicit MediaFile(std::unique_ptr<Container> container);
    std::unique_ptr<Container> fContainer;
};

// `picture` scaled to fit `box` with the display aspect `aspect` (width over height, 0 for square
// pixels), never larger than the box in either direction.
QSize FittedSize(QSize picture, double aspect, QSize box);

// Makes this facade the program's picture decoder (see PictureDecoder.h). Whoever needs pictures calls it
// once at start-up; later calls change nothing.
void InstallPictureDecoder();

}  // namespace platform::media
