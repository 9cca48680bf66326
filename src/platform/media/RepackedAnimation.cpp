#include "platform/media/RepackedAnimation.h"

#include "platform/ByteStream.h"
#include "platform/media/StillMovie.h"

extern "C" {
#include <libavutil/crc.h>
}

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>

namespace platform::media {

namespace {

// A WebP file: "RIFF", its length, "WEBP", then an extended header chunk whose flags tell an animation.
constexpr size_t kWebpHeaderSize = 21;
constexpr size_t kWebpFlagsOffset = 20;
constexpr uint8_t kWebpAnimationFlag = 0x02;

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkCrcSize = 4;
constexpr size_t kHeaderDataSize = 13;  // an IHDR chunk's data
constexpr uint32_t kPlayForever = 0;
constexpr uint16_t kMillisecondsPerSecond = 1000;
constexpr int kMostDelayMilliseconds = 0xFFFF;
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kBlendSource = 0;
// Frames are packed only to be unpacked again at once: little compression, quickly.
constexpr int kFastCompressionQuality = 90;

bool SameType(std::span<const uint8_t> type, std::string_view name)
{
    return std::equal(type.begin(), type.end(), name.begin(), name.end());
}

// One frame as a PNG file's chunks, of which only the header's data and the picture data are kept.
struct PngFrame {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> data;
};

std::optional<PngFrame> EncodeFrame(const QImage& image)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) ||
        !OpaquePicture(image).save(&buffer, "PNG", kFastCompressionQuality))
        return std::nullopt;
    const std::span bytes(reinterpret_cast<const uint8_t*>(encoded.constData()), size_t(encoded.size()));
    PngFrame frame;
    try {
        BigEndianReader in(bytes);
        in.Skip(kPngSignature.size());
        while (in.Remaining() > 0) {
            const uint32_t length = in.U32();
            const std::span<const uint8_t> type = in.Bytes(4);
            const std::span<const uint8_t> data = in.Bytes(length);
            in.Skip(kChunkCrcSize);
            if (SameType(type, "IHDR"))
                frame.header.assign(data.begin(), data.end());
            else if (SameType(type, "IDAT"))
                frame.data.emplace_back(data.begin(), data.end());
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (frame.header.size() != kHeaderDataSize || frame.data.empty())
        return std::nullopt;
    return frame;
}

// Writes the animated PNG's chunks, each with its check sum, numbering the frame chunks in turn.
class ApngWriter {
public:
    explicit ApngWriter(std::vector<uint8_t>& bytes) : fBytes(bytes), fOut(bytes)
    {
        fOut.Bytes(kPngSignature);
    }

    void Header(std::span<const uint8_t> header) { Chunk("IHDR", header); }
    void Control(uint32_t frames)
    {
        std::vector<uint8_t> data;
        BigEndianWriter out(data);
        out.U32(frames);
        out.U32(kPlayForever);
        Chunk("acTL", data);
    }
    void Frame(const PngFrame& frame, int delayMilliseconds)
    {
        BigEndianReader header(frame.header);
        const uint32_t width = header.U32();
        const uint32_t height = header.U32();
        std::vector<uint8_t> control;
        BigEndianWriter out(control);
        out.U32(fSequence++);
        out.U32(width);
        out.U32(height);
        out.U32(0);  // left
        out.U32(0);  // top
        out.U16(uint16_t(std::clamp(delayMilliseconds, 0, kMostDelayMilliseconds)));
        out.U16(kMillisecondsPerSecond);
        out.U8(kDisposeNone);
        out.U8(kBlendSource);
        Chunk("fcTL", control);
        const bool first = fFrames++ == 0;
        for (const auto& data : frame.data) {
            if (first) {
                Chunk("IDAT", data);
                continue;
            }
            std::vector<uint8_t> numbered;
            BigEndianWriter sequence(numbered);
            sequence.U32(fSequence++);
            sequence.Bytes(data);
            Chunk("fdAT", numbered);
        }
    }
    void End() { Chunk("IEND", {}); }

private:
    void Chunk(std::string_view type, std::span<const uint8_t> data)
    {
        fOut.U32(uint32_t(data.size()));
        const size_t typeAt = fBytes.size();
        fOut.Bytes(std::span(reinterpret_cast<const uint8_t*>(type.data()), type.size()));
        fOut.Bytes(data);
        const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
        const uint32_t crc =
            av_crc(table, UINT32_MAX, fBytes.data() + typeAt, fBytes.size() - typeAt) ^ UINT32_MAX;
        fOut.U32(crc);
    }

    std::vector<uint8_t>& fBytes;
    BigEndianWriter fOut;
    uint32_t fSequence = 0;
    uint32_t fFrames = 0;
};

struct DecodedFrame {
    PngFrame png;
    int delayMilliseconds = 0;
};

// Every frame the picture reader gives, in order, up to the first that fails and at most as many as the
// file counts (the reader may give the last again and again); frames of another size or layout than the
// first are never shown by an animated PNG, and stop it too.
std::vector<DecodedFrame> ReadFrames(const std::string& path)
{
    std::vector<DecodedFrame> frames;
    QImageReader reader(QString::fromStdString(path));
    const int count = reader.imageCount();
    for (QImage image; int(frames.size()) < count && reader.read(&image);) {
        std::optional<PngFrame> png = EncodeFrame(image);
        if (!png || (!frames.empty() && png->header != frames.front().png.header))
            break;
        frames.push_back({std::move(*png), reader.nextImageDelay()});
        if (!reader.canRead())
            break;
    }
    return frames;
}

}  // namespace

bool RepackedAnimation::Needed(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(kWebpHeaderSize);
    if (header.size() != int(kWebpHeaderSize))
        return false;
    return header.startsWith("RIFF") && header.mid(8, 8) == "WEBPVP8X" &&
           (uint8_t(header[kWebpFlagsOffset]) & kWebpAnimationFlag) != 0;
}

int32_t RepackedAnimation::Open(const std::string& path, std::unique_ptr<RepackedAnimation>& made)
{
    made.reset();
    const std::vector<DecodedFrame> frames = ReadFrames(path);
    if (frames.empty())
        return kErrNotAMovie;
    std::vector<uint8_t> bytes;
    try {
        ApngWriter out(bytes);
        out.Header(frames.front().png.header);
        out.Control(uint32_t(frames.size()));
        for (const DecodedFrame& frame : frames)
            out.Frame(frame.png, frame.delayMilliseconds);
        out.End();
    } catch (const std::exception&) {  // the only failure of a growing writer
        return kErrNotEnoughMemory;
    }
    made.reset(new RepackedAnimation(std::move(bytes)));
    return kNoErr;
}

}  // namespace platform::media
