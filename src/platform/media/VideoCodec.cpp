#include "platform/media/VideoCodec.h"

#include "platform/Errors.h"
#include "platform/media/CodecThreads.h"
#include "platform/media/LibraryLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace platform::media {

namespace {

constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGroupStartCode = 0xB8;
constexpr uint8_t kSequenceExtensionId = 1;
constexpr uint8_t kPictureCodingExtensionId = 8;
constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, kSequenceEndCode};

// The lines of the 525-line system's pictures, and the most of any standard-definition picture.
constexpr int32_t kNtscLines = 480;
constexpr int32_t kMostStandardLines = 576;
// frame_rate_code 1 to 8, in frames per 1000 seconds.
constexpr int32_t kFrameRates[] = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};

// MPEG-1 pel_aspect_ratio: a pixel's height over its width, by code (8 is 625 lines, 12 is 525).
constexpr double kMpeg1PelHeights[] = {1.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                       0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};

// The largest picture side decoded: beyond any source a disc or a device file is made from, and a
// bound on the memory a crafted sequence header can ask for.
constexpr int kMaxPictureSide = 4096;

// Beyond this many slice threads a standard-definition picture's rows are shared too thinly to gain.
constexpr int kMostSliceThreads = 8;

// Motion search levels from which the codec decides each macroblock by its bits, or by bits and error.
constexpr int32_t kSearchFewestBits = 8;
constexpr int32_t kSearchRateDistortion = 12;

// The border of pixels the MPEG encoders keep around each of their own pictures, on every side.
constexpr int kCodecPictureEdge = 16;

// The still qualities tried in turn, from the finest scale on: coarser quantisers give smaller pictures.
constexpr int kStillQuantisers[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24, 28, 31};

AVCodecID CodecId(VideoCodecKind kind)
{
    switch (kind) {
    case VideoCodecKind::kMpeg1: return AV_CODEC_ID_MPEG1VIDEO;
    case VideoCodecKind::kMpeg2: return AV_CODEC_ID_MPEG2VIDEO;
    case VideoCodecKind::kMpeg4: return AV_CODEC_ID_MPEG4;
    }
    return AV_CODEC_ID_NONE;
}

// Bits read most significant first from a span; zeros past its end.
class HeaderBits {
public:
    explicit HeaderBits(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    uint32_t Take(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++fBit) {
            const size_t byte = fBit / 8;
            const uint32_t bit = byte < fBytes.size() ? (fBytes[byte] >> (7 - fBit % 8)) & 1 : 0;
            value = value << 1 | bit;
        }
        return value;
    }

private:
    std::span<const uint8_t> fBytes;
    size_t fBit = 0;
};

// Calls `visit(code, payload)` for each start code in `bytes`; the payload runs to the end of the bytes.
template <typename Visit>
void ForEachStartCode(std::span<const uint8_t> bytes, Visit visit)
{
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            visit(bytes[i + 3], bytes.subspan(i + 4), i + 4);
            i += 3;
        }
}

// What the headers of one coded picture, and of the sequence and GOP before it, say.
struct CodedPicture {
    int32_t pictureType = 0;
    int32_t temporalReference = 0;
    int32_t structure = 3;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
    bool progressiveFrame = true;
    bool found = false;
};

struct SequenceState {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
    bool progressiveSequence = true;
    bool mpeg2 = false;
    bool closedGop = false;
    bool seenSequence = false;
};

CodedPicture ScanHeaders(std::span<const uint8_t> bytes, SequenceState& sequence)
{
    CodedPicture picture;
    ForEachStartCode(bytes, [&](uint8_t code, std::span<const uint8_t> payload, size_t) {
        HeaderBits in(payload);
        if (code == kSequenceHeaderCode) {
            sequence.width = int32_t(in.Take(12));
            sequence.height = int32_t(in.Take(12));
            in.Take(4);
            const uint32_t rate = in.Take(4);
            sequence.frameRate = rate < std::size(kFrameRates) ? kFrameRates[rate] : 0;
            sequence.seenSequence = true;
        } else if (code == kExtensionStartCode) {
            const uint32_t id = in.Take(4);
            if (id == kSequenceExtensionId) {
                sequence.mpeg2 = true;
                in.Take(8);
                sequence.progressiveSequence = in.Take(1) != 0;
            } else if (id == kPictureCodingExtensionId && picture.found) {
                in.Take(16 + 2);
                picture.structure = int32_t(in.Take(2));
                picture.topFieldFirst = in.Take(1) != 0;
                in.Take(5);
                picture.repeatFirstField = in.Take(1) != 0;
                in.Take(1);
                picture.progressiveFrame = in.Take(1) != 0;
            }
        } else if (code == kGroupStartCode) {
            in.Take(25);
            sequence.closedGop = in.Take(1) != 0;
        } else if (code == kPictureStartCode && !picture.found) {
            picture.temporalReference = int32_t(in.Take(10));
            picture.pictureType = int32_t(in.Take(3));
            picture.found = true;
        }
    });
    return picture;
}

// Marks the picture in `packet` as shown with its first field repeated. The standard allows that only
// for a progressive frame, so the frame is marked progressive too (its chroma then reads as frame
// chroma).
void MarkRepeatFirstField(std::span<uint8_t> packet)
{
    bool pictureSeen = false;
    ForEachStartCode(std::span<const uint8_t>(packet),
                     [&](uint8_t code, std::span<const uint8_t> payload, size_t offset) {
                         if (code == kPictureStartCode)
                             pictureSeen = true;
                         if (code != kExtensionStartCode || !pictureSeen || payload.size() < 5 ||
                             (payload[0] >> 4) != kPictureCodingExtensionId)
                             return;
                         // From the extension's first byte: id 4, f_codes 16, dc precision 2, structure 2,
                         // tff 1, frame DCT 1, concealment 1, q scale 1, VLC 1, alternate scan 1,
                         // repeat_first_field 1, chroma_420 1, progressive_frame 1.
                         uint8_t* ext = packet.data() + offset;
                         ext[3] |= 0x02;  // repeat_first_field (bit 30)
                         ext[3] |= 0x01;  // chroma_420_type follows progressive_frame (bit 31)
                         ext[4] |= 0x80;  // progressive_frame (bit 32)
                         pictureSeen = false;
                     });
}

// The offset of the GOP header's payload in a coded picture, when one comes before its picture header.
size_t GopHeaderOffset(std::span<const uint8_t> bytes)
{
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            if (bytes[i + 3] == kGroupStartCode)
                return i + 4;
            if (bytes[i + 3] == kPictureStartCode)
                return SIZE_MAX;
            i += 3;
        }
    return SIZE_MAX;
}

// The picture count that the GOP header at `offset` gives as its time code; -1 for a drop-frame code,
// which the library writes only when asked to.
int64_t ReadTimeCode(std::span<const uint8_t> bytes, size_t offset, int32_t rate)
{
    if (offset == SIZE_MAX || offset + 4 > bytes.size())
        return -1;
    HeaderBits in(bytes.subspan(offset));
    if (in.Take(1))
        return -1;
    const int64_t hours = in.Take(5);
    const int64_t minutes = in.Take(6);
    in.Take(1);
    const int64_t seconds = in.Take(6);
    const int64_t pictures = in.Take(6);
    return ((hours * 60 + minutes) * 60 + seconds) * rate + pictures;
}

void WriteTimeCode(std::span<uint8_t> bytes, size_t offset, int64_t at, int32_t rate)
{
    if (at < 0 || offset == SIZE_MAX || offset + 4 > bytes.size())
        return;
    uint8_t* p = bytes.data() + offset;
    const uint32_t kept = p[3] & 0x7F;  // closed_gop, broken_link and the padding after them
    const uint32_t code = uint32_t(at / (int64_t(rate) * 3600) % 24) << 26 |
                          uint32_t(at / (int64_t(rate) * 60) % 60) << 20 | 1u << 19 |
                          uint32_t(at / rate % 60) << 13 | uint32_t(at % rate) << 7 | kept;
    p[0] = uint8_t(code >> 24);
    p[1] = uint8_t(code >> 16);
    p[2] = uint8_t(code >> 8);
    p[3] = uint8_t(code);
}

AVRational TimeBase(int32_t frameRate)
{
    if (frameRate % 1000 == 0)
        return {1, frameRate / 1000};
    // The NTSC family: 29970 is 30000/1001.
    return {1001, (frameRate * 1001 + 500000) / 1000000 * 1000};
}

}  // namespace

EncoderPictureLayout EncoderLayout(int32_t width, int32_t height)
{
    EncoderPictureLayout layout;
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || width > kMaxPictureSide ||
        height > kMaxPictureSide)
        return layout;
    // The codec codes a picture in place only when its rows are as long as those of the pictures the codec
    // makes for itself: the width with its edges, rounded as the library rounds a picture's sizes and then
    // grown by its lowest set bit until each plane's rows are a multiple of that plane's alignment.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return layout;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    int w = width + 2 * kCodecPictureEdge;
    int h = height + 2 * kCodecPictureEdge;
    int alignments[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &w, &h, alignments);
    avcodec_free_context(&context);
    int lines[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(lines, AV_PIX_FMT_YUV420P, w) < 0)
            return layout;
        bool aligned = true;
        for (int plane = 0; plane < 3; ++plane)
            aligned = aligned && (alignments[plane] <= 0 || lines[plane] % alignments[plane] == 0);
        if (aligned)
            break;
        w += w & -w;
    }
    const auto padded = [](int64_t bytes) {
        return (bytes + kEncoderPictureAlignment - 1) / kEncoderPictureAlignment * kEncoderPictureAlignment;
    };
    int64_t at = 0;
    for (int plane = 0; plane < 3; ++plane) {
        layout.rowBytes[plane] = lines[plane];
        layout.offsets[plane] = at;
        at += padded(int64_t(lines[plane]) * (plane ? height / 2 : height));
    }
    layout.bytes = at;
    return layout;
}

// ---------------------------------------------------------------------------------------------------
// Encoder

// A codec's refusal in words: memory when the library answers that it ran out, or has said since
// `since` that it could not get some (a buffer pool or a thread), else a refusal of the data.
int32_t Refusal(int got, uint64_t since)
{
    return got == AVERROR(ENOMEM) || LibraryMemoryFailures() != since ? kErrNotEnoughMemory
                                                                      : kErrCodecRefused;
}

struct VideoEncoder::State {
    AVCodecContext* context = nullptr;
    uint64_t memoryFailures = LibraryMemoryFailures();  // the libraries' count as the codec was made
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Where pictures that cannot be coded where they lie are copied to, laid out as the codec's own.
    EncoderPictureLayout layout;
    AVBufferPool* pool = nullptr;
    std::map<int64_t, bool> repeatFirstField;  // by picture number, until its packet comes out
    std::vector<uint8_t> still;                // a still's picture, kept until the fit is found

    // A picture held unchanged for many frames (a song's title page, a long slide) is coded by the
    // library only until one whole GOP of it has come out; after that each further GOP's worth of the
    // same picture is that GOP's bytes again, laid in at the start of the GOP being made, so that
    // minutes of a still take no longer than a second of it. Pictures are numbered as the library
    // sees them; `skipped` are those the copies stand for.
    bool holdable = false;  // MPEG-1 or -2 with GOPs of two or more pictures
    int32_t gopSize = 0;
    int32_t anchorDistance = 1;
    int32_t timeCodeRate = 30;  // pictures a second of the GOP time codes
    AVFrame* last = nullptr;    // the last picture given to the library, shared with it
    AVFrame* spare = nullptr;   // holds the picture being given while the held ones go first
    int64_t fed = 0;            // pictures given to the library
    int64_t runStart = 0;       // the first of the pictures equal to `last`
    int64_t pending = 0;        // pictures equal to `last` not given to the library yet
    int64_t skipped = 0;
    // The GOP coming out, kept until the next one starts: its bytes, pictures and first picture.
    std::vector<uint8_t> gop;
    int64_t gopPictures = 0;
    int64_t gopFirst = -1;
    bool gopOpen = false;  // a GOP header has been seen
    // The last whole GOP that lies inside the current run, with its time code as the library wrote it.
    std::vector<uint8_t> steady;
    int64_t steadyRunStart = -1;
    size_t steadyHeader = SIZE_MAX;
    // Whether the GOP being made starts inside the current run, so that copies may go before it.
    int64_t gopStartRun = -1;
    int64_t gopTimeCode = -1;
    size_t gopHeader = SIZE_MAX;

    ~State() { Free(); }
    void Free()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&last);
        av_frame_free(&spare);
        avcodec_free_context(&context);
        // After the codec and the frames: the pool's buffers go back to it as they are let go.
        av_buffer_pool_uninit(&pool);
    }
};

// An encoder is fed only pictures made here, so a refusal it gives is of the means to code them: memory
// when a few pictures' worth of it cannot be had now, which the MPEG encoders do not always say.
int32_t EncoderRefusal(int got, const VideoEncoder::State& st)
{
    constexpr size_t kPicturesProbed = 4;
    if (const int32_t refusal = Refusal(got, st.memoryFailures); refusal != kErrCodecRefused)
        return refusal;
    return MemoryRunsShort(size_t(std::max<int64_t>(st.layout.bytes, 1)) * kPicturesProbed)
               ? kErrNotEnoughMemory
               : kErrCodecRefused;
}

namespace {

int32_t OpenEncoder(const VideoEncoderSettings& s, VideoEncoder::State& state, int stillQuantiser)
{
    const AVCodec* codec = avcodec_find_encoder(CodecId(s.kind));
    if (!codec)
        return kErrCodecMissing;
    state.Free();
    state.context = avcodec_alloc_context3(codec);
    state.frame = av_frame_alloc();
    state.packet = av_packet_alloc();
    state.last = av_frame_alloc();
    state.spare = av_frame_alloc();
    if (!state.context || !state.frame || !state.packet || !state.last || !state.spare)
        return kErrNotEnoughMemory;
    AVCodecContext* c = state.context;
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = TimeBase(s.frameRate);
    c->framerate = {c->time_base.den, c->time_base.num};
    c->gop_size = std::max(1, s.gopSize);
    c->max_b_frames = s.still || s.gopSize <= 1 ? 0 : std::clamp(s.anchorDistance - 1, 0, 4);
    // A bidirectional macroblock takes the vectors its forward and backward searches found, not a third
    // search of the pair together: that search cost a DVD encode with B pictures a tenth of its time
    // for a twentieth of a decibel.
    c->bidir_refine = 0;
    c->bit_rate = s.bitRate;
    const int32_t maxRate = s.maxBitRate > 0 ? s.maxBitRate : s.bitRate;
    c->rc_max_rate = maxRate;
    c->rc_min_rate = s.constantBitRate ? s.bitRate : s.minBitRate;
    if (s.constantBitRate)
        c->rc_max_rate = s.bitRate;
    if (s.vbvBytes > 0) {
        c->rc_buffer_size = s.vbvBytes * 8;
        c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
    }
    // Slices coded in parallel are joined in a fixed order, so the stream does not depend on the count.
    c->thread_count = s.threads > 0 ? s.threads : CodecThreads(kMostSliceThreads);
    c->thread_type = FF_THREAD_SLICE;
    // The library's own transforms rather than its bit-exact reference ones, a tenth of the encode's
    // time: the same pictures still give the same stream on one machine, which is what the second pass
    // that lays out the first one's measure needs.
    if (s.closedGops || s.still) {
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        // A scene change would start a GOP whose B pictures lean on the one before.
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    }
    if (s.kind == VideoCodecKind::kMpeg2 && s.height <= kMostStandardLines) {
        // Standard-definition pictures are made in the colour of their system (sources of wider colour
        // are brought to it as they are read), and say so, so that no player guesses.
        const bool ntsc = s.height == kNtscLines || s.height == kNtscLines / 2;
        c->color_primaries = ntsc ? AVCOL_PRI_SMPTE170M : AVCOL_PRI_BT470BG;
        c->colorspace = ntsc ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT470BG;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    }
    const bool interlaced = s.kind == VideoCodecKind::kMpeg2 && !s.progressive;
    if (interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        c->field_order = s.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
    // Harder searches trade time for fewer bits a picture; the lower levels keep the codec's own speed.
    if (s.motionSearch >= kSearchRateDistortion) {
        c->mb_decision = FF_MB_DECISION_RD;
        c->me_cmp = FF_CMP_SATD;
    } else if (s.motionSearch >= kSearchFewestBits) {
        c->mb_decision = FF_MB_DECISION_BITS;
    }
    if (s.aspectCode > 0) {
        // The header's code from a sample aspect that gives it.
        const double display = s.aspectCode == 3 ? 16.0 / 9 : s.aspectCode == 4 ? 2.21 : 4.0 / 3;
        if (s.kind != VideoCodecKind::kMpeg1 && s.aspectCode == 1)
            c->sample_aspect_ratio = {1, 1};
        else if (s.kind == VideoCodecKind::kMpeg1)
            c->sample_aspect_ratio = av_d2q(s.aspectCode < int32_t(std::size(kMpeg1PelHeights))
                                                ? 1.0 / kMpeg1PelHeights[s.aspectCode]
                                                : 1.0,
                                            1000);
        else
            c->sample_aspect_ratio = av_d2q(display * s.height / s.width, 1000);
    }
    if (stillQuantiser > 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * stillQuantiser;
        c->qmin = std::min(c->qmin, stillQuantiser);  // the library's floor would lift the finest scale
        // The fit to the decoder buffer is tried here, quantiser by quantiser: the library's own buffer
        // check would otherwise code the picture coarser than asked, within a third of the buffer.
        c->rc_initial_buffer_occupancy = c->rc_buffer_size;
        c->rc_max_available_vbv_use = 1.0f;
        c->rc_min_rate = 0;
    }
    if (s.kind == VideoCodecKind::kMpeg2) {
        // The display extension carries only the colour: the picture's size is its display size.
        av_opt_set_int(c->priv_data, "seq_disp_ext", c->color_primaries != AVCOL_PRI_UNSPECIFIED ? 1 : 0, 0);
        if (s.scanOffsets)
            av_opt_set_int(c->priv_data, "scan_offset", 1, 0);
    }
    // The encoder's threads and tables are made as it opens: a refusal then can be memory that ran out.
    if (const int opened = avcodec_open2(c, codec, nullptr); opened < 0)
        return Refusal(opened, state.memoryFailures);
    state.layout = EncoderLayout(s.width, s.height);
    state.pool = av_buffer_pool_init(size_t(state.layout.bytes + kEncoderPictureAlignment), nullptr);
    if (state.layout.bytes <= 0 || !state.pool)
        return kErrNotEnoughMemory;
    return kNoErr;
}

// 4:2:0 chroma of one packed row pair; interlaced pictures take their lines from one field.
void PackedToPlanar(const VideoPicture& p, int32_t width, int32_t height, bool interlaced, AVFrame* frame)
{
    const uint8_t* src = p.planes[0];
    const int32_t srcRow = p.rowBytes[0] > 0 ? p.rowBytes[0] : width * 2;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + int64_t(y) * srcRow;
        uint8_t* luma = frame->data[0] + int64_t(y) * frame->linesize[0];
        for (int32_t x = 0; x < width; ++x)
            luma[x] = row[2 * x + 1];
    }
    for (int32_t c = 0; c < height / 2; ++c) {
        int32_t first = 2 * c;
        int32_t second = 2 * c + 1;
        if (interlaced) {
            const int32_t field = c & 1;
            first = 4 * (c >> 1) + field;
            second = std::min(first + 2, height - 2 + field);
        }
        const uint8_t* a = src + int64_t(first) * srcRow;
        const uint8_t* b = src + int64_t(second) * srcRow;
        uint8_t* cb = frame->data[1] + int64_t(c) * frame->linesize[1];
        uint8_t* cr = frame->data[2] + int64_t(c) * frame->linesize[2];
        for (int32_t x = 0; x < width / 2; ++x) {
            cb[x] = uint8_t((a[4 * x] + b[4 * x] + 1) / 2);
            cr[x] = uint8_t((a[4 * x + 2] + b[4 * x + 2] + 1) / 2);
        }
    }
}

void CopyPlanar(const VideoPicture& p, int32_t width, int32_t height, AVFrame* frame)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int32_t w = plane == 0 ? width : width / 2;
        const int32_t h = plane == 0 ? height : height / 2;
        const int32_t rowBytes = p.rowBytes[plane] > 0 ? p.rowBytes[plane] : w;
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(frame->data[plane] + int64_t(y) * frame->linesize[plane],
                        p.planes[plane] + int64_t(y) * rowBytes, size_t(w));
    }
}

// A frame's 4:2:0 planes into one unpadded buffer, the planes one after another, and back.
void FrameToBuffer(const AVFrame* frame, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    out.resize(size_t(width) * height * 3 / 2);
    uint8_t* at = out.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int32_t pw = plane ? width / 2 : width;
        const int32_t ph = plane ? height / 2 : height;
        for (int32_t y = 0; y < ph; ++y, at += pw)
            std::memcpy(at, frame->data[plane] + int64_t(y) * frame->linesize[plane], size_t(pw));
    }
}

// Whether two frames of these sizes hold the same 4:2:0 picture.
bool SamePicture(const AVFrame& a, const AVFrame& b, int32_t width, int32_t height)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int32_t pw = plane ? width / 2 : width;
        const int32_t ph = plane ? height / 2 : height;
        for (int32_t y = 0; y < ph; ++y)
            if (std::memcmp(a.data[plane] + int64_t(y) * a.linesize[plane],
                            b.data[plane] + int64_t(y) * b.linesize[plane], size_t(pw)) != 0)
                return false;
    }
    return true;
}

// Lets go of the caller's token for a picture the codec coded where it lay.
void ReleaseKept(void* token, uint8_t*)
{
    delete static_cast<std::shared_ptr<const void>*>(token);
}

// Whether the codec may be given the caller's own memory for this picture.
bool CodableInPlace(const VideoPicture& p, const EncoderPictureLayout& layout)
{
    if (p.packed || !p.keep || reinterpret_cast<uintptr_t>(p.planes[0]) % kEncoderPictureAlignment != 0)
        return false;
    for (int plane = 0; plane < 3; ++plane)
        if (p.rowBytes[plane] != layout.rowBytes[plane] ||
            p.planes[plane] != p.planes[0] + layout.offsets[plane])
            return false;
    return true;
}

// Puts the picture into `frame`: the caller's memory itself, held with its token, where the codec can
// code it there (the library copies any other picture it is given, whatever its layout, before coding
// it), else a copy in a buffer of the pool laid out as the codec's own pictures, which the codec holds
// instead of copying.
bool LoadFrame(VideoEncoder::State& st, const VideoPicture& p, int32_t width, int32_t height, bool interlaced,
               AVFrame* frame)
{
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    const EncoderPictureLayout& layout = st.layout;
    if (CodableInPlace(p, layout)) {
        auto* token = new std::shared_ptr<const void>(p.keep);
        frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(p.planes[0]), size_t(layout.bytes), ReleaseKept,
                                         token, AV_BUFFER_FLAG_READONLY);
        if (!frame->buf[0]) {
            delete token;
            return false;
        }
        for (int plane = 0; plane < 3; ++plane) {
            frame->data[plane] = const_cast<uint8_t*>(p.planes[plane]);
            frame->linesize[plane] = p.rowBytes[plane];
        }
        return true;
    }
    frame->buf[0] = av_buffer_pool_get(st.pool);
    if (!frame->buf[0])
        return false;
    const auto start = reinterpret_cast<uintptr_t>(frame->buf[0]->data);
    uint8_t* base = frame->buf[0]->data +
                    (kEncoderPictureAlignment - start % kEncoderPictureAlignment) % kEncoderPictureAlignment;
    for (int plane = 0; plane < 3; ++plane) {
        frame->data[plane] = base + layout.offsets[plane];
        frame->linesize[plane] = layout.rowBytes[plane];
    }
    if (p.packed)
        PackedToPlanar(p, width, height, interlaced, frame);
    else
        CopyPlanar(p, width, height, frame);
    return true;
}

void BufferToFrame(const uint8_t* planar, int32_t width, int32_t height, AVFrame* frame)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int32_t pw = plane ? width / 2 : width;
        const int32_t ph = plane ? height / 2 : height;
        for (int32_t y = 0; y < ph; ++y, planar += pw)
            std::memcpy(frame->data[plane] + int64_t(y) * frame->linesize[plane], planar, size_t(pw));
    }
}

}  // namespace

bool VideoEncoder::IsAvailable(VideoCodecKind kind)
{
    return avcodec_find_encoder(CodecId(kind)) != nullptr;
}

VideoEncoder::VideoEncoder(const VideoEncoderSettings& settings, Output output)
    : fState(std::make_unique<State>()), fSettings(settings), fOutput(std::move(output))
{
}

VideoEncoder::~VideoEncoder() = default;

int32_t VideoEncoder::Create(const VideoEncoderSettings& settings, Output output,
                             std::unique_ptr<VideoEncoder>& encoder)
{
    RouteLibraryLog();
    encoder.reset();
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2 ||
        settings.width > kMaxPictureSide || settings.height > kMaxPictureSide || settings.frameRate <= 0 ||
        settings.bitRate <= 0 || !output)
        return kErrParam;
    if (!IsAvailable(settings.kind))
        return kErrCodecMissing;
    std::unique_ptr<VideoEncoder> made(new VideoEncoder(settings, std::move(output)));
    State& st = *made->fState;
    st.holdable = !settings.still && settings.kind != VideoCodecKind::kMpeg4 && settings.gopSize >= 2;
    st.gopSize = settings.gopSize;
    st.anchorDistance = std::clamp(settings.anchorDistance, 1, 5);
    // The library counts its time codes in whole pictures a second: 30 for 29.97.
    st.timeCodeRate = std::max(1, (settings.frameRate + 500) / 1000);
    if (!settings.still) {
        const int32_t opened = OpenEncoder(settings, *made->fState, 0);
        if (opened != kNoErr)
            return opened;
    }
    encoder = std::move(made);
    return kNoErr;
}

int32_t VideoEncoder::PutPicture(const VideoPicture& picture)
{
    if (fFinished || !picture.planes[0] || (!picture.packed && (!picture.planes[1] || !picture.planes[2])))
        return kErrParam;
    const int32_t w = fSettings.width;
    const int32_t h = fSettings.height;
    if (fSettings.still) {
        // Only the first picture of a still stream counts; it is coded at the end, once its fit is found.
        if (fPictures++ > 0)
            return kNoErr;
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return kErrNotEnoughMemory;
        }
        if (picture.packed)
            PackedToPlanar(picture, w, h, !fSettings.progressive, frame);
        else
            CopyPlanar(picture, w, h, frame);
        FrameToBuffer(frame, w, h, fState->still);
        av_frame_free(&frame);
        return kNoErr;
    }
    State& st = *fState;
    AVFrame* frame = st.frame;
    const bool interlaced = fSettings.kind == VideoCodecKind::kMpeg2 && !fSettings.progressive;
    if (!LoadFrame(st, picture, w, h, interlaced, frame))
        return kErrNotEnoughMemory;
    ++fPictures;
    const bool repeat = interlaced && picture.repeatFirstField;
    if (!st.holdable)
        return SendFrame(repeat);
    const bool same = !repeat && st.fed + st.pending > 0 && SamePicture(*frame, *st.last, w, h);
    if (same && st.steadyRunStart == st.runStart && st.gopStartRun == st.runStart) {
        // The GOP kept stands for a GOP's worth of this picture, laid in before the GOP being made.
        if (++st.pending < st.gopSize)
            return kNoErr;
        st.pending = 0;
        std::vector<uint8_t> copy = st.steady;
        WriteTimeCode(copy, st.steadyHeader, st.gopTimeCode < 0 ? -1 : st.gopTimeCode + st.skipped,
                      st.timeCodeRate);
        st.skipped += st.gopSize;
        return std::min(fOutput(copy), 0);
    }
    if (same)
        return SendFrame(false);
    // The pictures held back go first, to close the run they belong to.
    if (const int32_t sent = SendHeld(); sent != kNoErr)
        return sent;
    av_frame_unref(st.last);
    if (av_frame_ref(st.last, frame) < 0)
        return kErrNotEnoughMemory;
    // A picture shown with a repeated field is not one a copied GOP could stand for.
    st.runStart = repeat ? st.fed + 1 : st.fed;
    return SendFrame(repeat);
}

int32_t VideoEncoder::SendHeld()
{
    State& st = *fState;
    // Each is the last picture again; the picture being given waits in the spare frame meanwhile.
    std::swap(st.frame, st.spare);
    int32_t sent = kNoErr;
    for (; st.pending > 0 && sent == kNoErr; --st.pending) {
        av_frame_unref(st.frame);
        sent = av_frame_ref(st.frame, st.last) < 0 ? kErrNotEnoughMemory : SendFrame(false);
    }
    std::swap(st.frame, st.spare);
    return sent;
}

int32_t VideoEncoder::SendFrame(bool repeatFirstField)
{
    State& st = *fState;
    AVFrame* frame = st.frame;
    frame->pts = st.fed;
    frame->interlaced_frame = fSettings.kind == VideoCodecKind::kMpeg2 && !fSettings.progressive ? 1 : 0;
    frame->top_field_first = fSettings.topFieldFirst ? 1 : 0;
    if (repeatFirstField)
        st.repeatFirstField[st.fed] = true;
    ++st.fed;
    if (const int sent = avcodec_send_frame(st.context, frame); sent < 0)
        return EncoderRefusal(sent, st);
    return Drain(false);
}

int32_t VideoEncoder::Drain(bool final)
{
    for (;;) {
        const int got = avcodec_receive_packet(fState->context, fState->packet);
        if (got == AVERROR(EAGAIN) || (final && got == AVERROR_EOF))
            return kNoErr;
        if (got < 0)
            return EncoderRefusal(got, *fState);
        std::span<uint8_t> bytes(fState->packet->data, size_t(fState->packet->size));
        const auto repeat = fState->repeatFirstField.find(fState->packet->pts);
        if (repeat != fState->repeatFirstField.end()) {
            MarkRepeatFirstField(bytes);
            fState->repeatFirstField.erase(repeat);
        }
        // The library ends its last packet with a sequence end code of its own; ours comes at Finish.
        size_t length = bytes.size();
        if (length >= 4 && std::memcmp(bytes.data() + length - 4, kSequenceEnd, 4) == 0)
            length -= 4;
        const int32_t written = !length            ? 0
                                : fState->holdable ? Take(bytes.first(length), fState->packet->pts)
                                                   : fOutput(bytes.first(length));
        av_packet_unref(fState->packet);
        if (written < 0)
            return written;
    }
}

int32_t VideoEncoder::Take(std::span<const uint8_t> packet, int64_t picture)
{
    State& st = *fState;
    const size_t header = GopHeaderOffset(packet);
    if (header != SIZE_MAX) {
        const int32_t ended = EndGop();
        if (ended < 0)
            return ended;
        st.gopOpen = true;
        st.gopHeader = header;
        st.gopTimeCode = ReadTimeCode(packet, header, st.timeCodeRate);
        // Copies may go before this GOP only where the pictures it leans on and opens with are the run's.
        st.gopStartRun = picture - st.anchorDistance >= st.runStart ? st.runStart : -1;
    }
    if (!st.gopOpen)
        return fOutput(packet);
    st.gop.insert(st.gop.end(), packet.begin(), packet.end());
    st.gopFirst = st.gopPictures == 0 ? picture : std::min(st.gopFirst, picture);
    ++st.gopPictures;
    return kNoErr;
}

int32_t VideoEncoder::EndGop()
{
    State& st = *fState;
    if (st.gop.empty())
        return kNoErr;
    // Whole and inside the run, every picture it leans on included: a GOP that copies may repeat.
    if (st.gopPictures == st.gopSize && st.gopFirst - st.anchorDistance >= st.runStart &&
        st.gopTimeCode >= 0) {
        st.steady = st.gop;
        st.steadyHeader = st.gopHeader;
        st.steadyRunStart = st.runStart;
    }
    if (st.skipped > 0)
        WriteTimeCode(st.gop, st.gopHeader, st.gopTimeCode < 0 ? -1 : st.gopTimeCode + st.skipped,
                      st.timeCodeRate);
    const int32_t written = fOutput(st.gop);
    st.gop.clear();
    st.gopPictures = 0;
    return std::min(written, 0);
}

namespace {

// Codes the still at one quantiser into `out`.
int32_t EncodeStill(const VideoEncoderSettings& s, const std::vector<uint8_t>& picture, int quantiser,
                    std::vector<uint8_t>& out)
{
    VideoEncoder::State state;
    const int32_t opened = OpenEncoder(s, state, quantiser);
    if (opened != kNoErr)
        return opened;
    AVFrame* frame = state.frame;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = s.width;
    frame->height = s.height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return kErrNotEnoughMemory;
    BufferToFrame(picture.data(), s.width, s.height, frame);
    frame->pts = 0;
    frame->quality = FF_QP2LAMBDA * quantiser;
    frame->pict_type = AV_PICTURE_TYPE_I;
    frame->interlaced_frame = s.progressive ? 0 : 1;
    frame->top_field_first = s.topFieldFirst ? 1 : 0;
    out.clear();
    if (const int sent = avcodec_send_frame(state.context, frame); sent < 0)
        return EncoderRefusal(sent, state);
    if (const int sent = avcodec_send_frame(state.context, nullptr); sent < 0)
        return EncoderRefusal(sent, state);
    for (;;) {
        const int got = avcodec_receive_packet(state.context, state.packet);
        if (got == AVERROR_EOF)
            break;
        if (got < 0)
            return EncoderRefusal(got, state);
        out.insert(out.end(), state.packet->data, state.packet->data + state.packet->size);
        av_packet_unref(state.packet);
    }
    if (out.size() >= 4 && std::memcmp(out.data() + out.size() - 4, kSequenceEnd, 4) == 0)
        out.resize(out.size() - 4);
    return kNoErr;
}

}  // namespace

int32_t VideoEncoder::Finish()
{
    if (fFinished)
        return kNoErr;
    fFinished = true;
    if (fSettings.still) {
        if (fState->still.empty())
            return kNoErr;
        // The whole picture must sit in the decoder buffer at once, with its headers and end code: try
        // finer quantisers first, starting coarser as the strength grows.
        const size_t room =
            fSettings.vbvBytes > 0 ? size_t(fSettings.vbvBytes) - sizeof kSequenceEnd : SIZE_MAX;
        int strengthStep = 0;
        for (int32_t s = std::max(1, fSettings.stillStrength); s > 1; s /= 2)
            strengthStep += 2;
        std::vector<uint8_t> coded;
        for (size_t i = std::min<size_t>(size_t(strengthStep), std::size(kStillQuantisers) - 1);
             i < std::size(kStillQuantisers); ++i) {
            const int32_t made = EncodeStill(fSettings, fState->still, kStillQuantisers[i], coded);
            if (made != kNoErr)
                return made;
            if (coded.size() <= room)
                break;
        }
        const int32_t written = fOutput(coded);
        if (written < 0)
            return written;
        return std::min(fOutput(kSequenceEnd), 0);
    }
    State& st = *fState;
    if (const int32_t sent = SendHeld(); sent != kNoErr)
        return sent;
    if (const int sent = avcodec_send_frame(st.context, nullptr); sent < 0)
        return EncoderRefusal(sent, st);
    const int32_t drained = Drain(true);
    if (drained != kNoErr)
        return drained;
    const int32_t ended = EndGop();
    if (ended != kNoErr)
        return ended;
    return std::min(fOutput(kSequenceEnd), 0);
}

// ---------------------------------------------------------------------------------------------------
// Decoder

struct VideoDecoder::State {
    AVCodecContext* context = nullptr;
    uint64_t memoryFailures = LibraryMemoryFailures();  // the libraries' count as the codec was made
    AVCodecParserContext* parser = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SequenceState sequence;
    std::map<int64_t, CodedPicture> pictures;  // by packet number, until its picture comes out
    int64_t packets = 0;
    int32_t references = 0;        // I and P pictures since the start
    std::vector<uint8_t> picture;  // the picture being delivered, in the layout asked for
    std::vector<uint8_t> blank;

    ~State()
    {
        av_parser_close(parser);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

bool VideoDecoder::IsAvailable(VideoCodecKind kind)
{
    return avcodec_find_decoder(CodecId(kind)) != nullptr;
}

VideoDecoder::VideoDecoder(Output output, DecodedLayout layout)
    : fState(std::make_unique<State>()), fOutput(std::move(output)), fLayout(layout)
{
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::SawSequence() const
{
    return fState->sequence.seenSequence;
}

int32_t VideoDecoder::Create(VideoCodecKind kind, Output output, std::unique_ptr<VideoDecoder>& decoder,
                             DecodedLayout layout)
{
    RouteLibraryLog();
    decoder.reset();
    // One decoder reads both MPEG-1 and MPEG-2.
    const AVCodecID id = kind == VideoCodecKind::kMpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MPEG2VIDEO;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return kErrCodecMissing;
    if (!output)
        return kErrParam;
    std::unique_ptr<VideoDecoder> made(new VideoDecoder(std::move(output), layout));
    State& s = *made->fState;
    s.context = avcodec_alloc_context3(codec);
    s.parser = av_parser_init(id);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.context || !s.parser || !s.frame || !s.packet)
        return kErrNotEnoughMemory;
    s.context->thread_count = 1;
    s.context->max_pixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
    if (const int opened = avcodec_open2(s.context, codec, nullptr); opened < 0)
        return Refusal(opened, s.memoryFailures);
    decoder = std::move(made);
    return kNoErr;
}

int32_t VideoDecoder::Deliver(const DecodedVideoPicture& picture)
{
    ++fPictures;
    return fOutput(picture);
}

namespace {

// The 4:2:0 chroma line that serves luma row `row`: interlaced pictures keep each field's own lines.
int ChromaLine(int row, bool interlaced)
{
    if (!interlaced)
        return row / 2;
    const int field = row & 1;
    return 2 * ((row >> 1) >> 1) + field;
}

void FrameToPacked(const AVFrame* frame, bool interlaced, std::vector<uint8_t>& packed,
                   DecodedVideoPicture& picture)
{
    const int w = frame->width;
    const int h = frame->height;
    packed.resize(size_t(w) * 2 * h);
    const bool chroma422 = frame->format == AV_PIX_FMT_YUV422P;
    for (int y = 0; y < h; ++y) {
        const int c = chroma422 ? y : std::min(ChromaLine(y, interlaced), (h + 1) / 2 - 1);
        const uint8_t* luma = frame->data[0] + int64_t(y) * frame->linesize[0];
        const uint8_t* cb = frame->data[1] + int64_t(c) * frame->linesize[1];
        const uint8_t* cr = frame->data[2] + int64_t(c) * frame->linesize[2];
        uint8_t* out = packed.data() + size_t(y) * w * 2;
        for (int x = 0; x + 1 < w; x += 2) {
            out[2 * x] = cb[x / 2];
            out[2 * x + 1] = luma[x];
            out[2 * x + 2] = cr[x / 2];
            out[2 * x + 3] = luma[x + 1];
        }
    }
    picture.rowBytes = w * 2;
    picture.pixels = packed.data();
}

// The bytes of a planar 4:2:0 picture whose planes lie one after the other, chroma rounded up.
size_t PlanarBytes(int w, int h)
{
    return size_t(w) * h + 2 * size_t((w + 1) / 2) * size_t((h + 1) / 2);
}

// Points `picture` at the planes of such a picture at `bytes`.
void PointAtPlanes(const uint8_t* bytes, int w, int h, DecodedVideoPicture& picture)
{
    const int chromaWidth = (w + 1) / 2;
    const size_t chromaBytes = size_t(chromaWidth) * size_t((h + 1) / 2);
    picture.pixels = nullptr;
    picture.rowBytes = 0;
    picture.planes[0] = bytes;
    picture.planes[1] = bytes + size_t(w) * h;
    picture.planes[2] = picture.planes[1] + chromaBytes;
    picture.planeRowBytes[0] = w;
    picture.planeRowBytes[1] = picture.planeRowBytes[2] = chromaWidth;
}

// The stream's 4:2:0 planes as they are; a 4:2:2 stream's chroma line pairs averaged, the lines of one
// field where the picture is interlaced.
void FrameToPlanar(const AVFrame* frame, bool interlaced, std::vector<uint8_t>& planar,
                   DecodedVideoPicture& picture)
{
    const int w = frame->width;
    const int h = frame->height;
    const int chromaWidth = (w + 1) / 2;
    const int chromaHeight = (h + 1) / 2;
    planar.resize(PlanarBytes(w, h));
    PointAtPlanes(planar.data(), w, h, picture);
    uint8_t* out = planar.data();
    for (int y = 0; y < h; ++y, out += w)
        std::memcpy(out, frame->data[0] + int64_t(y) * frame->linesize[0], size_t(w));
    const bool chroma422 = frame->format == AV_PIX_FMT_YUV422P;
    for (int p = 1; p <= 2; ++p) {
        for (int c = 0; c < chromaHeight; ++c, out += chromaWidth) {
            if (!chroma422) {
                std::memcpy(out, frame->data[p] + int64_t(c) * frame->linesize[p], size_t(chromaWidth));
                continue;
            }
            const int first = interlaced ? 4 * (c >> 1) + (c & 1) : 2 * c;
            const int next = first + (interlaced ? 2 : 1);
            const uint8_t* a = frame->data[p] + int64_t(first) * frame->linesize[p];
            const uint8_t* b = frame->data[p] + int64_t(next < h ? next : first) * frame->linesize[p];
            for (int x = 0; x < chromaWidth; ++x)
                out[x] = uint8_t((a[x] + b[x] + 1) / 2);
        }
    }
}

}  // namespace

int32_t VideoDecoder::Receive()
{
    State& s = *fState;
    for (;;) {
        const int got = avcodec_receive_frame(s.context, s.frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return kNoErr;
        if (got < 0)
            return Refusal(got, s.memoryFailures);
        if (s.frame->width > kMaxPictureSide || s.frame->height > kMaxPictureSide) {
            av_frame_unref(s.frame);
            return kErrCodecRefused;
        }
        CodedPicture coded;
        const auto known = s.pictures.find(s.frame->pts);
        if (known != s.pictures.end()) {
            coded = known->second;
            s.pictures.erase(known);
        }
        DecodedVideoPicture picture;
        picture.width = s.frame->width;
        picture.height = s.frame->height;
        picture.pictureType = coded.found ? coded.pictureType : s.frame->pict_type;
        picture.temporalReference = coded.temporalReference;
        picture.key = s.frame->key_frame != 0;
        picture.topFieldFirst = s.frame->top_field_first != 0;
        picture.repeatFirstField = s.frame->repeat_pict != 0;
        picture.progressiveSequence = s.sequence.progressiveSequence;
        picture.progressiveFrame = coded.found ? coded.progressiveFrame : !s.frame->interlaced_frame;
        picture.pictureStructure = 3;
        const AVRational sar = s.frame->sample_aspect_ratio;
        picture.displayAspect = picture.height > 0 ? (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) *
                                                         picture.width / picture.height
                                                   : 0;
        picture.frameRate = s.sequence.frameRate;
        if (fLayout == DecodedLayout::kPlanar420)
            FrameToPlanar(s.frame, !picture.progressiveFrame, s.picture, picture);
        else
            FrameToPacked(s.frame, !picture.progressiveFrame, s.picture, picture);
        av_frame_unref(s.frame);
        const int32_t delivered = Deliver(picture);
        if (delivered < 0)
            return delivered;
    }
}

int32_t VideoDecoder::Feed(std::span<const uint8_t> bytes)
{
    State& s = *fState;
    while (!bytes.empty()) {
        uint8_t* data = nullptr;
        int size = 0;
        const int used = av_parser_parse2(s.parser, s.context, &data, &size, bytes.data(), int(bytes.size()),
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return kErrCodecRefused;
        bytes = bytes.subspan(size_t(used));
        if (size == 0)
            continue;
        const CodedPicture coded = ScanHeaders({data, size_t(size)}, s.sequence);
        // The decoder skips the B pictures that lean on a reference from before the stream's start; a
        // blank stands in for each, in its place before the first shown picture.
        if (coded.found && coded.pictureType == 3 && s.references < 2 && !s.sequence.closedGop) {
            const int32_t w = s.sequence.width;
            const int32_t h = s.sequence.height;
            if (w > 0 && h > 0) {
                const bool planar = fLayout == DecodedLayout::kPlanar420;
                s.blank.assign(planar ? PlanarBytes(w, h) : size_t(w) * 2 * h, 0);
                DecodedVideoPicture blank;
                blank.width = w;
                blank.height = h;
                if (planar) {
                    PointAtPlanes(s.blank.data(), w, h, blank);
                } else {
                    blank.rowBytes = w * 2;
                    blank.pixels = s.blank.data();
                }
                blank.pictureType = 3;
                blank.temporalReference = coded.temporalReference;
                blank.progressiveSequence = s.sequence.progressiveSequence;
                blank.progressiveFrame = coded.progressiveFrame;
                blank.topFieldFirst = coded.topFieldFirst;
                blank.repeatFirstField = coded.repeatFirstField;
                blank.frameRate = s.sequence.frameRate;
                blank.blank = true;
                const int32_t delivered = Deliver(blank);
                if (delivered < 0)
                    return delivered;
            }
            continue;
        }
        if (coded.found && (coded.pictureType == 1 || coded.pictureType == 2))
            ++s.references;
        s.packet->data = data;
        s.packet->size = size;
        s.packet->pts = s.packets;
        if (coded.found)
            s.pictures[s.packets] = coded;
        // Pictures the decoder dropped never come out: forget them once far behind.
        while (!s.pictures.empty() && s.pictures.begin()->first + 64 < s.packets)
            s.pictures.erase(s.pictures.begin());
        ++s.packets;
        const int sent = avcodec_send_packet(s.context, s.packet);
        if (sent < 0 && sent != AVERROR_INVALIDDATA)
            return Refusal(sent, s.memoryFailures);
        const int32_t received = Receive();
        if (received != kNoErr)
            return received;
    }
    return kNoErr;
}

int32_t VideoDecoder::Finish()
{
    State& s = *fState;
    // What the parser still holds is the last picture.
    uint8_t* data = nullptr;
    int size = 0;
    av_parser_parse2(s.parser, s.context, &data, &size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (size > 0) {
        const CodedPicture coded = ScanHeaders({data, size_t(size)}, s.sequence);
        s.packet->data = data;
        s.packet->size = size;
        s.packet->pts = s.packets;
        if (coded.found)
            s.pictures[s.packets] = coded;
        ++s.packets;
        avcodec_send_packet(s.context, s.packet);
        const int32_t received = Receive();
        if (received != kNoErr)
            return received;
    }
    avcodec_send_packet(s.context, nullptr);
    return Receive();
}

}  // namespace platform::media
