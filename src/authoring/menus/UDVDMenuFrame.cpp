/*
 * Turns a rendered page into an MPEG-2 stream, lays video and subpicture streams into packs, and
 * decodes a stream back into a picture. Both codec directions go through RunCodec: the caller
 * fills a FrameContext, sets it as the params' owner, and the callbacks move pictures and bytes
 * through it, so the result is read from the context afterwards. The pack functions advance one
 * clock, `scr`, passed by reference, so they have to be called in the order of the packs.
 * PackCount and MuxStream work from the same StreamLayout, which keeps a planned size equal to the
 * written one.
 */
#include "authoring/menus/UDVDMenuFrame.h"

#include "authoring/nav/UNavPack.h"
#include "core/BitIO.h"
#include "core/LException.h"
#include "core/threads/CNanoThread.h"
#include "media/convert/codecs/MKDL.h"
#include "media/streams/video/DVDUtils.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace UDVDMenu {

namespace {

constexpr int32_t kErrEndOfFrames = -39;  // the encoder's read callback: no more pictures
constexpr int32_t kBitRate = 8300000;
constexpr int32_t kDecodedFrameLimit = 3;
constexpr size_t kPackHeaderSize = UNavPack::kPackHeaderSize;
constexpr size_t kSystemHeaderSize = UNavPack::kSystemHeaderSize;
constexpr uint16_t kSystemPaddingLength = 2004;
// The header sizes count the pack bytes before the payload. Of these 36, 13 are time stamps and
// the buffer field, 9 are the packet's start code, length and flag bytes, and the rest is the pack
// header. They must agree with what MuxStream and WriteFirstTimes write, or the payload no longer
// ends at the pack's end.
constexpr size_t kVideoFirstHeader = 36;
constexpr size_t kVideoNextHeader = 23;
// Both subpicture sizes include the substream byte that stands before the payload, which makes the
// later header 24 bytes where video has 23.
constexpr size_t kSPUFirstHeader = 32;
constexpr size_t kSPUNextHeader = 24;
// A padding packet needs six bytes for its own start code and length, so a small gap is filled
// with stuffing inside the packet header instead.
constexpr size_t kMaxStuffing = 7;  // larger gaps take a padding packet
constexpr size_t kMinStreamLength = 100;
constexpr uint32_t kVideoStreamId = 0x000001E0;
constexpr uint32_t kPrivateStream1Id = 0x000001BD;
constexpr uint8_t kSubpictureStream0 = 0x20;
constexpr uint8_t kSequenceHeader[4] = {0x00, 0x00, 0x01, 0xB3};
constexpr uint8_t kSequenceEnd[4] = {0x00, 0x00, 0x01, 0xB7};

// What the codec callbacks share with the caller for one job.
struct FrameContext {
    const QImage* world = nullptr;  // encoding: the picture
    QImage decoded;                 // decoding: the world made for the first frame
    uint8_t* buffer = nullptr;
    const uint8_t* input = nullptr;
    // Encoding: the room in `buffer`. Decoding: the bytes in `input`. `position` runs from 0 up to
    // this in both directions.
    int64_t length = 0;
    int64_t position = 0;
    // Encoding: how often the picture is handed over. Decoding: how many pictures are taken before
    // the input is cut off.
    int32_t frameLimit = 0;
    int32_t frameCount = 0;
    // Encoding: the size of the coded area, whose corner is `left`, `top`. Decoding: the size
    // given by the sequence header.
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    bool overflow = false;  // the encoder gave more than the buffer holds
};

FrameContext& Context(MKDL::Params* params)
{
    // Relies on mOwner pointing to a FrameContext that outlives the codec run; both callers keep
    // theirs on the stack around RunCodec.
    return *static_cast<FrameContext*>(params->mOwner);
}

uint8_t Clamp8(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Studio-range BT.601, the chroma of each 2 x 2 block averaged.
void RGBTo420(const QImage& world, int32_t left, int32_t top, int32_t w, int32_t h, uint8_t* const planes[3])
{
    for (int32_t y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(world.constScanLine(top + y)) + left;
        uint8_t* luma = planes[0] + int64_t(y) * w;
        // The weights add up to 220, so white gives ((220 * 255 + 128) >> 8) + 16 = 235 and black
        // gives 16. The sum stays inside a byte and needs no clamp.
        for (int32_t x = 0; x < w; ++x)
            luma[x] = uint8_t(((66 * qRed(in[x]) + 129 * qGreen(in[x]) + 25 * qBlue(in[x]) + 128) >> 8) + 16);
    }
    for (int32_t y = 0; y < h / 2; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(world.constScanLine(top + 2 * y)) + left;
        const auto* b = reinterpret_cast<const QRgb*>(world.constScanLine(top + 2 * y + 1)) + left;
        for (int32_t x = 0; x < w / 2; ++x) {
            const QRgb p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
            int32_t r = 0, g = 0, bl = 0;
            for (const QRgb q : p) {
                r += qRed(q);
                g += qGreen(q);
                bl += qBlue(q);
            }
            // The chroma planes have w / 2 samples a row without gaps, so `w` and `h` must be
            // even; GWorldToMPEG checks that.
            const int64_t at = int64_t(y) * (w / 2) + x;
            // The sums cover four pixels, so the shift is 10 where luma has 8: the two extra bits
            // do the averaging. Each row of weights adds up to zero, so any grey gives 128.
            planes[1][at] = Clamp8(((-38 * r - 74 * g + 112 * bl + 512) >> 10) + 128);
            planes[2][at] = Clamp8(((112 * r - 94 * g - 18 * bl + 512) >> 10) + 128);
        }
    }
}

// The inverse, each chroma sample spread over its 2 x 2 block.
void YUV420ToRGB(const MKDLWriteFrameCallbackData& frame, QImage& world)
{
    // Copies the part common to both sizes. The planes are still stepped by the frame's own width,
    // since stepping by `w` would shear the picture when the two differ.
    const int32_t w = std::min(frame.mWidth, int32_t(world.width()));
    const int32_t h = std::min(frame.mHeight, int32_t(world.height()));
    const int32_t chromaRow = frame.mWidth / 2;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* luma = frame.mPlanes[0] + int64_t(y) * frame.mWidth;
        const uint8_t* cb = frame.mPlanes[1] + int64_t(y / 2) * chromaRow;
        const uint8_t* cr = frame.mPlanes[2] + int64_t(y / 2) * chromaRow;
        auto* out = reinterpret_cast<QRgb*>(world.scanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            // Fixed point with 8 fraction bits: luma 235 gives (298 * 219 + 128) >> 8 = 255.
            // Strong chroma can push a channel below 0 or above 255, hence the clamps.
            const int32_t c = 298 * (luma[x] - 16);
            const int32_t d = cb[x / 2] - 128;
            const int32_t e = cr[x / 2] - 128;
            out[x] = qRgb(Clamp8((c + 409 * e + 128) >> 8), Clamp8((c - 100 * d - 208 * e + 128) >> 8),
                          Clamp8((c + 516 * d + 128) >> 8));
        }
    }
}

int32_t MyReadFrameCallback(MKDL::Params* params, MKDLReadFrameCallbackData* frame)
{
    FrameContext& context = Context(params);
    // The same picture is handed over until the limit is reached; this count is what ends the
    // encoding.
    if (context.frameCount >= context.frameLimit)
        return kErrEndOfFrames;
    frame->mMode = MKDLReadFrameCallbackData::kModePlanar420;
    RGBTo420(*context.world, context.left, context.top, context.width, context.height, frame->mPlanes);
    ++context.frameCount;
    return 0;
}

int32_t MyWriteBytesCallback(MKDL::Params* params, const void* bytes, int32_t length)
{
    FrameContext& context = Context(params);
    // Copies what still fits and flags the rest. A cut stream is of no use, so GWorldToMPEG looks
    // at the flag before it uses any of the bytes.
    const int64_t n = std::min<int64_t>(length, context.length - context.position);
    if (n < length)
        context.overflow = true;
    if (n <= 0)
        return 0;
    std::memcpy(context.buffer + context.position, bytes, size_t(n));
    context.position += n;
    return int32_t(n);
}

int32_t MyReadBytesCallback(MKDL::Params* params, void* into, int32_t length)
{
    FrameContext& context = Context(params);
    // Zero stands for the end of the data, so once enough pictures have arrived the decoder gets
    // no more input and a long stream is not read through.
    if (context.frameCount >= context.frameLimit)
        return 0;
    const int64_t n = std::min<int64_t>(length, context.length - context.position);
    if (n <= 0)
        return 0;
    std::memcpy(into, context.input + context.position, size_t(n));
    context.position += n;
    return int32_t(n);
}

int32_t MyWriteFrameCallback(MKDL::Params* params, const MKDLWriteFrameCallbackData* frame)
{
    FrameContext& context = Context(params);
    // Leading pictures of an open GOP whose reference lies before the data come as zeros: not a picture.
    if (context.frameCount >= context.frameLimit || frame->mBlank)
        return 0;
    // Made at the first real picture, so a stream without one leaves it null, and that is what
    // MPEGToGWorld returns. Later pictures are drawn over the same image, which leaves the last
    // one taken.
    if (context.decoded.isNull()) {
        context.decoded = QImage(context.width, context.height, QImage::Format_RGB32);
        if (context.decoded.isNull())
            return kErrNilPointer;
        context.decoded.fill(Qt::black);
    }
    YUV420ToRGB(*frame, context.decoded);
    ++context.frameCount;
    return 0;
}

// The job of one codec run; the caller's params stay untouched until it ends.
void RunCodec(MKDL::Params& params)
{
    // The job works on the caller's params by reference and the callers read their context right
    // after this call, so it must not return before the job has ended. If the initialisation fails
    // the context stays as it was: encoding then gives length 0 and decoding a null picture.
    CNanoThread::Run([&params] {
        if (MKDL_Initialize(&params) == 0) {
            MKDL_DoWork(&params);
            MKDL_Finalize(&params);
        }
    });
}

// ---- Packs -----------------------------------------------------------------------------------------

void PutTimeStamp(BitIO& io, uint32_t prefix, int64_t time)
{
    // Cut to 33 bits, so a negative time wraps around. The field is 4 + 3 + 1 + 15 + 1 + 15 + 1 =
    // 40 bits, five bytes, with a marker bit after each part of the time.
    const uint64_t t = uint64_t(time) & 0x1FFFFFFFFull;
    io.PutBits(4, prefix);
    io.PutBits(3, uint32_t(t >> 30) & 7);
    io.PutBits(1, 1);
    io.PutBits(15, uint32_t(t >> 15) & 0x7FFF);
    io.PutBits(1, 1);
    io.PutBits(15, uint32_t(t) & 0x7FFF);
    io.PutBits(1, 1);
}

// `scr` counts the 27 MHz clock.
void WritePackHeader(std::span<uint8_t> pack, int64_t scr)
{
    // Splits the clock into its 90 kHz base and a remainder of 0 to 299: 43886 gives 146 and 86.
    UNavPack::WritePackHeader(pack, scr / 300, int32_t(scr % 300));
}

// A menu cell carries video and no sound.
void WriteSystemHeader(std::span<uint8_t> pack)
{
    UNavPack::WriteSystemHeader(pack, false, true);
}

void WritePaddingPacket(std::span<uint8_t> at)
{
    // `at` spans the whole packet including its six leading bytes, which the length field does not
    // count; it must be at least that long.
    BitIO io(at.first(6));
    io.PutBits(32, dvdutils::kPaddingStartCode);
    io.PutBits(16, uint32_t(at.size() - 6));
    std::fill(at.begin() + 6, at.end(), uint8_t(0xFF));
}

// How one elementary stream is laid into packs.
struct StreamLayout {
    uint32_t streamId = 0;
    size_t firstHeader = 0;  // pack bytes before the payload, stuffing aside
    size_t nextHeader = 0;
    size_t lengthExtra = 0;  // the PES length counts these beside the payload and the header data
    uint8_t firstFlags = 0;
    uint8_t firstHeaderData = 0;
};

// Video's 13 header bytes are two time stamps of five, one flag byte and a two-byte buffer field;
// a subpicture has a single time stamp and so 8. Beside the three flag bytes the subpicture's
// length also counts its substream byte, hence 4 against 3.
constexpr StreamLayout kVideoLayout{kVideoStreamId, kVideoFirstHeader, kVideoNextHeader, 3, 0xC1, 13};
constexpr StreamLayout kSPULayout{kPrivateStream1Id, kSPUFirstHeader, kSPUNextHeader, 4, 0x81, 8};

uint32_t PackCount(const StreamLayout& layout, size_t length)
{
    if (length == 0)
        return 0;
    // The first pack has less room because of its timing fields. For 5000 bytes of video it takes
    // 2012, and the other 2988 need two packs of 2025, three in all.
    const size_t first = kMenuSectorSize - layout.firstHeader;
    if (length <= first)
        return 1;
    const size_t next = kMenuSectorSize - layout.nextHeader;
    return uint32_t(1 + (length - first + next - 1) / next);
}

// The first pack's timing fields after its three flag bytes.
void WriteFirstTimes(const StreamLayout& layout, BitIO& io, uint32_t pts, int64_t dts)
{
    // Has to write exactly the layout's firstHeaderData bytes. Prefixes 3 and 1 mark a
    // presentation time followed by a decoding time, prefix 2 a presentation time on its own.
    if (layout.streamId == kVideoStreamId) {
        PutTimeStamp(io, 3, pts);
        PutTimeStamp(io, 1, dts);
        io.PutBits(8, 0x1E);
        io.PutBits(16, 0x60E8);  // P-STD buffer scale 1, 232 kB
    } else {
        PutTimeStamp(io, 2, pts);
        io.PutBits(8, 0x1E);
        io.PutBits(16, 0x603A);  // P-STD buffer scale 1, 58 kB
    }
}

uint32_t MuxStream(const StreamLayout& layout, std::span<uint8_t> out, std::span<const uint8_t> stream,
                   uint32_t sector, int64_t& scr, uint32_t pts, int64_t dts)
{
    // The room is checked for all packs before the first is written, so a throw here leaves `out`
    // and `scr` unchanged. An empty stream takes no packs and returns `sector` as it came.
    const uint32_t packs = PackCount(layout, stream.size());
    if (out.size() < size_t(packs) * kMenuSectorSize)
        LException::Throw(kErrParam);
    size_t done = 0;
    for (uint32_t n = 0; n < packs; ++n) {
        const std::span<uint8_t> pack = out.subspan(size_t(n) * kMenuSectorSize, kMenuSectorSize);
        const bool first = n == 0;
        const size_t header = first ? layout.firstHeader : layout.nextHeader;
        const size_t room = kMenuSectorSize - header;
        const size_t remaining = stream.size() - done;
        size_t payload = room;
        size_t stuffing = 0;
        size_t padding = 0;
        // Only the last pack can fall short. With 2012 bytes of room, 2007 remaining bytes leave a
        // gap of 5, which becomes stuffing; 1900 leave 112, which becomes a padding packet behind
        // the payload.
        if (remaining < room) {
            payload = remaining;
            (room - remaining > kMaxStuffing ? padding : stuffing) = room - remaining;
        }
        const size_t headerData = (first ? layout.firstHeaderData : 0) + stuffing;
        WritePackHeader(pack, scr);
        BitIO io(pack.subspan(kPackHeaderSize));
        io.PutBits(32, layout.streamId);
        // Counts what follows the length field within this packet, not a padding packet after it.
        // A full first video pack has 2012 + 13 + 3 = 2028.
        io.PutBits(16, uint32_t(payload + headerData + layout.lengthExtra));
        io.PutBits(8, 0x81);
        io.PutBits(8, first ? layout.firstFlags : 0);
        io.PutBits(8, uint32_t(headerData));
        if (first)
            WriteFirstTimes(layout, io, pts, dts);
        // `io` began behind the pack header, so its position is moved back to pack offsets. The
        // stuffing goes directly after the timing fields because the header data length above
        // includes it.
        size_t at = size_t(io.GetBytePosition()) + kPackHeaderSize;
        std::fill_n(pack.begin() + at, stuffing, uint8_t(0xFF));
        at += stuffing;
        if (layout.streamId == kPrivateStream1Id)
            pack[at++] = kSubpictureStream0;
        std::copy_n(stream.begin() + done, payload, pack.begin() + at);
        at += payload;
        done += payload;
        if (padding)
            WritePaddingPacket(pack.subspan(at, padding));
        scr += kPackTicks;
        ++sector;
    }
    return sector;
}

uint32_t Bits12At(std::span<const uint8_t> s, size_t bit)
{
    // The span must reach to `bit` + 12; the callers check the stream's length first.
    BitIO io = BitIO::ForReading(s);
    io.SetBitPosition(int64_t(bit));
    return io.GetBits(12);
}

}  // namespace

uint32_t GWorldToMPEG(const QImage& world, std::span<uint8_t> buffer, bool pal, const Rect* rect,
                      int32_t frames, int32_t aspect)
{
    // RGBTo420 reads the rows as 32-bit pixels, so other formats are converted; a null picture
    // stays null and is refused below.
    const QImage pixels = world.format() == QImage::Format_RGB32 || world.format() == QImage::Format_ARGB32
                              ? world
                              : world.convertToFormat(QImage::Format_RGB32);
    const Rect area = rect ? *rect : Rect{0, 0, int16_t(pixels.height()), int16_t(pixels.width())};
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    // Odd sides are refused because each chroma sample stands for a 2 x 2 block, and the area must
    // lie inside the picture since the rows are read without further checks.
    if (pixels.isNull() || width <= 0 || height <= 0 || width % 2 || height % 2 || area.left < 0 ||
        area.top < 0 || area.right > pixels.width() || area.bottom > pixels.height() || frames < 1)
        LException::Throw(kErrParam);
    const bool still = frames <= 1;
    for (int32_t strength = 1;; strength *= 2) {
        // Each try gets a fresh context and params; the position and overflow flag of a failed one
        // would otherwise carry over and spoil the next.
        FrameContext context;
        context.world = &pixels;
        context.buffer = buffer.data();
        context.length = int64_t(buffer.size());
        context.frameLimit = frames;
        context.width = width;
        context.height = height;
        context.left = area.left;
        context.top = area.top;
        MKDL::Params params;
        params.mKind = MKDL::kVideoEncoder;
        params.mOwner = &context;
        params.mReadProc = &MyReadFrameCallback;
        params.mWriteProc = &MyWriteBytesCallback;
        params.mIsMPEG2 = 1;
        params.mWidth = width;
        params.mHeight = height;
        params.mFrameRate = pal ? 25000 : 29970;
        params.mAspectIndex = aspect;
        params.mFrameRateIndex = pal ? 3 : 4;
        params.mVBVUnits = MKDL::kVBVUnitsMax;
        // A still is a group of one picture. Longer runs get groups of 12 or 15, about half a
        // second at either frame rate.
        params.mGOPSize = still ? 1 : (pal ? 12 : 15);
        params.mAnchorDistance = still ? 0 : 3;
        params.mBitRateMax = params.mBitRateMin = params.mBitRateAverage = kBitRate;
        params.mTopFieldFirst = 1;
        params.mProgressive = 1;
        params.mVariableBitRate = 1;
        // A still is coded at the finest quantiser that fits its buffer; the strength starts it coarser.
        params.mStillCount = still ? strength : 0;
        RunCodec(params);
        if (context.overflow) {
            // The strength doubles through 1, 2, 4 and so on until it reaches the codec's maximum.
            // A sequence of several frames is not retried, as its params do not depend on the
            // strength.
            if (still && strength < MKDL::kStillCountMax)
                continue;
            LException::Throw(kErrStillTooLarge, "The menu picture does not fit its buffer at any quality.");
        }
        int64_t n = context.position;
        // Adds the end code when the encoder has not written one and four bytes are free. After a
        // failed initialisation `n` is 0, so nothing is compared or added.
        if (n > 4 && std::memcmp(buffer.data() + n - 4, kSequenceEnd, 4) != 0 && n + 4 <= context.length) {
            std::memcpy(buffer.data() + n, kSequenceEnd, 4);
            n += 4;
        }
        return uint32_t(n);
    }
}

QImage MPEGToGWorld(std::span<const uint8_t> data, Rect& bounds)
{
    bounds = Rect();
    std::vector<uint8_t> stream;
    try {
        stream.resize(data.size());
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    // The ranges copied out do not overlap, so the result cannot outgrow the input; the buffer
    // starts at that size and is then cut to the bytes written.
    stream.resize(ExtractVideoStream(data, stream));
    if (stream.size() < kMinStreamLength || std::memcmp(stream.data(), kSequenceHeader, 4) != 0)
        LException::Throw(kErrParam);
    FrameContext context;
    context.input = stream.data();
    context.length = int64_t(stream.size());
    context.frameLimit = kDecodedFrameLimit;
    // The two 12-bit sizes follow the 32-bit start code. Bytes 2D 02 40 give 0x2D0 = 720 and 0x240
    // = 576.
    context.width = int32_t(Bits12At(stream, 32));
    context.height = int32_t(Bits12At(stream, 44));
    if (context.width == 0 || context.height == 0)
        LException::Throw(kErrParam);
    MKDL::Params params;
    params.mKind = MKDL::kVideoDecoder;
    params.mOwner = &context;
    params.mReadProc = &MyReadBytesCallback;
    params.mPlanarWriteProc = &MyWriteFrameCallback;
    params.mDecoderOption = 1;
    RunCodec(params);
    // Set from the sequence header, so the bounds are filled in even when no picture decodes and
    // the result is null.
    bounds = Rect{0, 0, int16_t(context.height), int16_t(context.width)};
    return context.decoded;
}

size_t ExtractVideoStream(std::span<const uint8_t> in, std::span<uint8_t> out)
{
    const size_t size = in.size();
    size_t written = 0;
    auto append = [&](size_t from, size_t to) {
        if (to <= from)
            return;
        // Compares against the room left instead of adding up, so the sum cannot overflow;
        // `written` stays within `out`.
        if (to - from > out.size() - written)
            LException::Throw(kErrParam);
        std::memcpy(out.data() + written, in.data() + from, to - from);
        written += to - from;
    };
    auto length16 = [&](size_t at) { return size_t(in[at]) << 8 | in[at + 1]; };
    size_t p = 0;
    while (p + 4 <= size) {
        if (in[p] != 0 || in[p + 1] != 0 || in[p + 2] != 1) {
            ++p;
            continue;
        }
        const uint8_t code = in[p + 3];
        // A start code of the video itself at this level means the input is an elementary stream,
        // and the rest is taken whole. Those inside a packet are not met here, because `p` jumps
        // to the packet's end.
        if (code <= 0xB8) {
            append(p, size);
            break;
        }
        // Pack and system headers and the program end code are passed by their start code alone;
        // the scan above then runs over their remaining bytes to the next start code.
        if (code <= 0xBB) {
            p += 4;
            continue;
        }
        if (p + 6 > size)
            break;
        // A packet cut off by the end of the data ends there. A length field of 0 gives an empty
        // packet, and scanning goes on right behind it.
        const size_t end = std::min(size, p + 6 + length16(p + 4));
        if (code == 0xE0) {
            size_t start = p + 6;
            // The top bits 10 mark an MPEG-2 packet header, whose third byte tells how many header
            // bytes follow. Otherwise it is an MPEG-1 header: stuffing bytes, an optional two-byte
            // buffer field, then 5 bytes for one time stamp, 10 for two or 1 for none.
            if (start < end && (in[start] & 0xC0) == 0x80) {
                start = start + 2 < end ? start + 3 + in[start + 2] : end;
            } else {
                while (start < end && in[start] == 0xFF)
                    ++start;
                if (start < end && (in[start] & 0xC0) == 0x40)
                    start += 2;
                if (start < end)
                    start += (in[start] & 0xF0) == 0x20 ? 5 : (in[start] & 0xF0) == 0x30 ? 10 : 1;
            }
            // A header that claims more than its packet holds gives no payload.
            append(std::min(start, end), end);
        }
        p = end;
    }
    return written;
}

uint32_t MuxSystemSector(std::span<uint8_t> out, uint32_t sector, int64_t& scr)
{
    if (out.size() < kMenuSectorSize)
        LException::Throw(kErrParam);
    const std::span<uint8_t> pack = out.first(kMenuSectorSize);
    WritePackHeader(pack, scr);
    WriteSystemHeader(pack);
    // The padding packet takes 2004 + 6 = 2010 bytes, which leaves 38 of the 2048 for the two
    // headers before it.
    WritePaddingPacket(pack.subspan(kPackHeaderSize + kSystemHeaderSize, size_t(kSystemPaddingLength) + 6));
    scr += kPackTicks;
    return sector + 1;
}

uint32_t MuxVideoFrame(std::span<uint8_t> out, std::span<const uint8_t> stream, uint32_t sector, int64_t& scr,
                       uint32_t pts)
{
    // The decoding time lies one frame before the presentation time, and the frame's length is
    // judged by the picture height. For a pts of 21211, a height of 576 gives 17611 and 480 gives
    // 18208. The 7 bytes asked for are just enough to hold the height.
    int64_t duration = 3003;
    if (stream.size() >= 7 && std::memcmp(stream.data(), kSequenceHeader, 4) == 0) {
        const uint32_t vertical = Bits12At(stream, 44);
        if (vertical == 288 || vertical == 576)
            duration = 3600;
    }
    return MuxStream(kVideoLayout, out, stream, sector, scr, pts, int64_t(pts) - duration);
}

uint32_t MuxSPUFrame(std::span<uint8_t> out, std::span<const uint8_t> spu, uint32_t sector, int64_t& scr,
                     uint32_t pts)
{
    // The 0 is a decoding time that the subpicture layout does not write.
    return MuxStream(kSPULayout, out, spu, sector, scr, pts, 0);
}

uint32_t VideoPackCount(size_t length)
{
    return PackCount(kVideoLayout, length);
}

uint32_t SPUPackCount(size_t length)
{
    return PackCount(kSPULayout, length);
}

}  // namespace UDVDMenu
