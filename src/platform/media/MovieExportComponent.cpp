/*
 * Encodes raw pictures and 16-bit sound and muxes the packets through libavformat into a byte sink
 * instead of a named file. The static Open copies the settings, builds encoders, streams, scaler
 * and resampler in one Impl, and writes the header; PutPicture and PutSamples then feed it, and
 * Finish drains what is still held and writes the trailer. Packets leave through Encode and the
 * interleaving writer, whose output reaches the sink by the WritePacket and Seek callbacks. The
 * first failure is latched in Impl, after which the Put calls are refused and Finish answers an
 * error. The sink must outlive the component, since just its address is kept.
 */
#include "platform/media/MovieExportComponent.h"

#include "platform/Errors.h"
#include "platform/media/CodecThreads.h"
#include "platform/media/LibavHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::media {

namespace {

constexpr int kIOBufferSize = 1 << 16;
// The codecs' own limit of threads they start by themselves.
constexpr int kMostEncodeThreads = 16;
// A DV stream is written in whole frames of either standard (120,000 and 144,000 bytes), so that the
// sink sees every DIF sequence whole, from the start of the file.
constexpr int kDVBufferSize = 720000;

// These are libavformat's short muxer names, matched by av_guess_format both in Open and in
// IsContainerAvailable, so a kind reported as available is the one Open will find.
const char* MuxerName(ExportContainerKind kind)
{
    switch (kind) {
    case ExportContainerKind::kQuickTime: return "mov";
    case ExportContainerKind::kMP4: return "mp4";
    case ExportContainerKind::kIPod: return "ipod";
    case ExportContainerKind::kPSP: return "psp";
    case ExportContainerKind::k3GPP: return "3gp";
    case ExportContainerKind::kDV: return "dv";
    case ExportContainerKind::kAVI: return "avi";
    case ExportContainerKind::kOgg: return "ogg";
    case ExportContainerKind::kASF: return "asf";
    }
    return "";
}

// The lookup is by encoder name, not by codec id, so a build that has some other encoder for the
// same format still answers null here. Open turns that null into kErrExportCodecMissing.
const AVCodec* FindVideoEncoder(ExportVideoCodec codec)
{
    switch (codec) {
    case ExportVideoCodec::kH264: return avcodec_find_encoder_by_name("libx264");
    case ExportVideoCodec::kMPEG4: return avcodec_find_encoder_by_name("mpeg4");
    case ExportVideoCodec::kDV: return avcodec_find_encoder_by_name("dvvideo");
    case ExportVideoCodec::kWMV2: return avcodec_find_encoder_by_name("wmv2");
    case ExportVideoCodec::kNone: break;
    }
    return nullptr;
}

// As with video, null means that this very encoder is not built into the library; kNone also
// answers null, so callers test for kNone before they ask.
const AVCodec* FindAudioEncoder(ExportAudioCodec codec)
{
    switch (codec) {
    case ExportAudioCodec::kAAC: return avcodec_find_encoder_by_name("aac");
    case ExportAudioCodec::kALAC: return avcodec_find_encoder_by_name("alac");
    case ExportAudioCodec::kAMRNB: return avcodec_find_encoder_by_name("libopencore_amrnb");
    case ExportAudioCodec::kMP3: return avcodec_find_encoder_by_name("libmp3lame");
    case ExportAudioCodec::kFLAC: return avcodec_find_encoder_by_name("flac");
    case ExportAudioCodec::kVorbis: return avcodec_find_encoder_by_name("libvorbis");
    case ExportAudioCodec::kPCM: return avcodec_find_encoder_by_name("pcm_s16le");
    case ExportAudioCodec::kWMA2: return avcodec_find_encoder_by_name("wmav2");
    case ExportAudioCodec::kNone: break;
    }
    return nullptr;
}

// The pixel format the encoder codes: DV's own per standard, 4:2:0 for the others.
AVPixelFormat EncoderPixelFormat(const AVCodec* codec, const ExportVideoSettings& video)
{
    // DV fixes the chroma layout by standard: 576 lines take 4:2:0, and any other height is
    // treated as the 480-line kind with 4:1:1.
    if (codec->id == AV_CODEC_ID_DVVIDEO)
        return video.height == 576 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    return AV_PIX_FMT_YUV420P;
}

// The NTSC family's rates are exact fractions of 1001; the others are what they say.
AVRational FrameRate(int32_t perThousandSeconds)
{
    // The integer division rounds down, so one is added to reach the nominal rate: 29970 / 1000 +
    // 1 = 30, giving 30000/1001, and 23976 gives 24000/1001.
    for (const int32_t ntsc : {23976, 29970, 59940})
        if (perThousandSeconds == ntsc)
            return {(ntsc / 1000 + 1) * 1000, 1001};
    // Other rates are reduced to lowest terms: 25000 becomes 25000/1000 and then 25/1, which makes
    // the encoder's time base 1/25.
    AVRational rate{perThousandSeconds, 1000};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    return rate;
}

// The result decides the format of everything behind the resampler: the fifo, the frames and the
// encoder must agree on it, planar or interleaved.
AVSampleFormat EncoderSampleFormat(const AVCodec* codec)
{
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    // Prefer 16-bit forms: the input is 16-bit and a lossless codec must not widen it.
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_S16)
            return *f;
    // An encoder with no 16-bit form, such as one that takes floats alone, gets the first format
    // it lists, and the resampler converts to it.
    return codec->sample_fmts[0];
}

}  // namespace

// One context's view of the sink: the writer's second pass (index to the front) reads the file back
// through a context of its own while it writes through the first, and each keeps its place.
struct ExportChannel {
    // A back pointer, not ownership: the Impl holds the channel and outlives it.
    MovieExportComponent::Impl* impl = nullptr;
    // Byte offset in the sink of the next read or write through this context. It is passed with
    // each sink call, so the sink needs no current place of its own.
    int64_t position = 0;
};

// Holds all the state of one export. Raw library pointers are released in the destructor body,
// while the channels that the I/O callbacks point to still exist; the smart pointers go
// afterwards.
struct MovieExportComponent::Impl {
    using Channel = ExportChannel;
    ExportComponentSettings settings;
    ExportByteSink* sink = nullptr;
    // The sink's own error code, kept here because the callbacks can hand libavformat no more than
    // a general I/O error. Nothing clears it once it is set.
    int32_t sinkError = 0;
    // The furthest byte end written so far, not the current place. After 65536 bytes, going back
    // to offset 40 to write 4 leaves a position of 44 and a size still at 65536.
    int64_t size = 0;
    // Held by pointer so that a channel's address stays the same when the vector grows; each
    // AVIOContext keeps that raw address as its opaque value.
    std::vector<std::unique_ptr<Channel>> channels;
    AVFormatContext* output = nullptr;
    AVIOContext* io = nullptr;
    CodecContextPtr videoEncoder;
    CodecContextPtr audioEncoder;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVStream* captionStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // Converted samples wait here until there are enough for one encoder block, because the
    // caller's chunks need not match the encoder's frame size.
    AVAudioFifo* fifo = nullptr;
    // Its pixel buffer is allocated once in OpenVideo and reused for each picture, while the sound
    // frame gets a new buffer for each block.
    FramePtr picture{av_frame_alloc()};
    FramePtr sound{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    // Pictures accepted so far, used as the next timestamp in units of one frame duration.
    int64_t pictures = 0;
    // Samples per channel handed to the encoder, padding included, used as the next sound
    // timestamp in units of 1 / sample rate.
    int64_t samplesOut = 0;
    int32_t inputPictureBytes = 0;
    int32_t inputRate = 0;
    int32_t inputChannels = 0;
    bool headerWritten = false;
    bool failed = false;
    bool finished = false;

    // Frees without finishing: no encoder is drained and no trailer written, and bytes still in
    // the I/O buffer are dropped. A usable file therefore needs Finish first.
    ~Impl()
    {
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        if (output) {
            // The I/O context is detached first, as it belongs to this struct and is released on
            // its own below.
            output->pb = nullptr;
            avformat_free_context(output);
        }
        FreeIO(io);
    }

    // The buffer is freed through the context, not through the pointer first allocated, because
    // libavformat may replace the buffer while it works.
    static void FreeIO(AVIOContext*& context)
    {
        if (!context)
            return;
        av_freep(&context->buffer);
        avio_context_free(&context);
    }

    // Latches the failure so that later calls stop at once. If the sink has reported an error,
    // that one is answered in place of the argument.
    int32_t Fail(int32_t error)
    {
        failed = true;
        return sinkError != 0 ? sinkError : error;
    }

    // The sink's error wins over the library's: it says why (a full disk) where the library only knows
    // that a write failed.
    int32_t Check(int result, int32_t fallback)
    {
        if (sinkError != 0)
            return Fail(sinkError);
        if (result < 0)
            return Fail(fallback);
        return 0;
    }

    // After one sink error further writes are refused without calling the sink again, so nothing
    // is written behind a gap.
    static int WritePacket(void* opaque, uint8_t* data, int size)
    {
        auto* channel = static_cast<Channel*>(opaque);
        Impl* self = channel->impl;
        if (self->sinkError != 0)
            return AVERROR(EIO);
        if (int32_t error = self->sink->Write({data, size_t(size)}, channel->position)) {
            self->sinkError = error;
            return AVERROR(EIO);
        }
        channel->position += size;
        self->size = std::max(self->size, channel->position);
        return size;
    }

    static int ReadPacket(void* opaque, uint8_t* data, int size)
    {
        auto* channel = static_cast<Channel*>(opaque);
        Impl* self = channel->impl;
        int64_t got = 0;
        // The sink may give fewer bytes than asked; the place moves on by what was really read,
        // and zero bytes is reported as the end of the file.
        if (int32_t error = self->sink->Read({data, size_t(size)}, channel->position, got)) {
            self->sinkError = error;
            return AVERROR(EIO);
        }
        if (got <= 0)
            return AVERROR_EOF;
        channel->position += got;
        return int(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* channel = static_cast<Channel*>(opaque);
        // AVSEEK_FORCE is a hint that may be combined with the mode, so it is masked off before
        // the modes are compared.
        switch (whence & ~AVSEEK_FORCE) {
        // This asks for the length alone and must leave the position untouched.
        case AVSEEK_SIZE: return channel->impl->size;
        case SEEK_SET: channel->position = offset; break;
        case SEEK_CUR: channel->position += offset; break;
        case SEEK_END: channel->position = channel->impl->size + offset; break;
        default: return AVERROR(EINVAL);
        }
        return channel->position;
    }

    // Makes one more view of the sink, either for reading or for writing, with its own position
    // starting at 0. Answers null when memory runs out; otherwise the caller frees the context
    // with FreeIO.
    AVIOContext* MakeIO(bool writable)
    {
        // The DV size holds a whole number of frames of either standard: 6 × 120,000 = 5 × 144,000
        // = 720,000.
        const int bufferSize = settings.container == ExportContainerKind::kDV ? kDVBufferSize : kIOBufferSize;
        auto* buffer = static_cast<uint8_t*>(av_malloc(size_t(bufferSize)));
        if (!buffer)
            return nullptr;
        auto channel = std::make_unique<Channel>();
        channel->impl = this;
        AVIOContext* context =
            avio_alloc_context(buffer, bufferSize, writable ? 1 : 0, channel.get(),
                               writable ? nullptr : &ReadPacket, writable ? &WritePacket : nullptr, &Seek);
        if (!context) {
            // The buffer belongs to the context only once that exists, so on failure it has to be
            // freed here.
            av_free(buffer);
            return nullptr;
        }
        channels.push_back(std::move(channel));
        return context;
    }

    // libavformat calls this when it wants the output opened again, as it does to move the index
    // to the front. The name is ignored, since any further context is a view of the same sink.
    static int OpenAgain(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**)
    {
        auto* self = static_cast<Impl*>(s->opaque);
        *pb = self->MakeIO((flags & AVIO_FLAG_WRITE) != 0);
        return *pb ? 0 : AVERROR(ENOMEM);
    }

    static int CloseAgain(AVFormatContext*, AVIOContext* pb)
    {
        // Buffered bytes must reach the sink before the context goes. Its channel stays in the
        // list until the Impl is destroyed.
        avio_flush(pb);
        FreeIO(pb);
        return 0;
    }

    bool IsMovieFamily() const;
    int32_t AddChapters();
    int32_t AddCaptionStream();
    int32_t WriteCaptions();
    int32_t OpenVideo();
    int32_t OpenAudio();
    int32_t Open();
    int32_t Encode(AVCodecContext* encoder, AVFrame* frame, AVStream* stream);
    int32_t DrainAudio(bool final);
};

// Needs the output context to exist, since the muxer's flags shape the encoder. On success the
// encoder, stream, reusable picture and scaler are all ready; on an early return the Impl's
// destructor releases what was made.
int32_t MovieExportComponent::Impl::OpenVideo()
{
    const ExportVideoSettings& v = settings.video;
    const AVCodec* codec = FindVideoEncoder(v.codec);
    if (!codec)
        return kErrExportCodecMissing;
    // Both sizes must be even because 4:2:0 chroma has half the width and half the height.
    if (v.width <= 0 || v.height <= 0 || v.frameRate <= 0 || (v.width & 1) || (v.height & 1))
        return kErrParam;
    videoEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = videoEncoder.get();
    if (!enc)
        return kErrNotEnoughMemory;
    enc->width = v.width;
    enc->height = v.height;
    enc->pix_fmt = EncoderPixelFormat(codec, v);
    const AVRational rate = FrameRate(v.frameRate);
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    // Unset aspect values become 1, so 0:0 is coded as square pixels, 1:1.
    enc->sample_aspect_ratio = {std::max(v.pixelAspectNum, 1), std::max(v.pixelAspectDen, 1)};
    enc->thread_count = v.threads > 0 ? v.threads : CodecThreads(kMostEncodeThreads);
    if (v.keyInterval > 0)
        enc->gop_size = v.keyInterval;
    // DV's data rate is fixed by its standard, so a requested bit rate is not passed on for it.
    if (v.bitRate > 0 && codec->id != AV_CODEC_ID_DVVIDEO) {
        enc->bit_rate = v.bitRate;
        enc->rc_max_rate = 0;
    }
    if (v.interlaced) {
        enc->field_order = v.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
        enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    } else {
        enc->field_order = AV_FIELD_PROGRESSIVE;
    }
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(enc->priv_data, "preset", "veryfast", 0);
        if (v.profile == 1)
            av_opt_set(enc->priv_data, "profile", "baseline", 0);
        else if (v.profile == 2)
            av_opt_set(enc->priv_data, "profile", "main", 0);
        if (v.level > 0)
            enc->level = v.level;
        // The baseline profile has no B-frames, so profile 1 turns them off even when the settings
        // ask for them.
        enc->max_b_frames = v.bFrames && v.profile != 1 ? 2 : 0;
    } else if (codec->id == AV_CODEC_ID_MPEG4) {
        enc->max_b_frames = v.bFrames ? 2 : 0;
        // Without a requested rate, four bits a pixel are set as the bits a second, with a floor
        // of 1,000,000: 640 × 480 gives 1,228,800, while 320 × 240 would give 307,200 and is
        // raised to the floor.
        if (v.bitRate <= 0)
            enc->bit_rate = std::max<int64_t>(1000000, int64_t(v.width) * v.height * 4);
    }
    // The settings hold the first character in the highest byte, libavcodec in the lowest, so the
    // four bytes are reversed: 0x61766331 becomes 0x31637661.
    if (v.codecTag != 0)
        enc->codec_tag = ((v.codecTag >> 24) & 0xFF) | ((v.codecTag >> 8) & 0xFF00) |
                         ((v.codecTag << 8) & 0xFF0000) | ((v.codecTag << 24) & 0xFF000000u);
    // Such containers keep the codec's setup data in their header. The flag has to be set before
    // avcodec_open2, which produces that data, and the stream's parameters are copied after it.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        return kErrParam;
    videoStream = avformat_new_stream(output, nullptr);
    if (!videoStream || avcodec_parameters_from_context(videoStream->codecpar, enc) < 0)
        return kErrNotEnoughMemory;
    videoStream->time_base = enc->time_base;
    videoStream->avg_frame_rate = rate;
    videoStream->sample_aspect_ratio = enc->sample_aspect_ratio;
    picture->format = enc->pix_fmt;
    picture->width = enc->width;
    picture->height = enc->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return kErrNotEnoughMemory;
    const int inWidth = v.inputWidth > 0 ? v.inputWidth : v.width;
    const int inHeight = v.inputHeight > 0 ? v.inputHeight : v.height;
    const AVPixelFormat inFormat =
        v.layout == ExportPictureLayout::k2vuy ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV420P;
    // The least a caller must pass for one picture. At 640 × 480, packed 4:2:2 takes 614,400 bytes
    // and 4:2:0 takes 307,200 + 2 × 76,800 = 460,800.
    inputPictureBytes = v.layout == ExportPictureLayout::k2vuy
                            ? inWidth * inHeight * 2
                            : inWidth * inHeight + 2 * ((inWidth / 2) * (inHeight / 2));
    scaler = sws_getContext(inWidth, inHeight, inFormat, enc->width, enc->height, enc->pix_fmt, SWS_BICUBIC,
                            nullptr, nullptr, nullptr);
    return scaler ? 0 : kErrParam;
}

// Sets up the chain from 16-bit input through resampler and fifo to the encoder. The encoder is
// opened first, because its block size is known only then.
int32_t MovieExportComponent::Impl::OpenAudio()
{
    const ExportAudioSettings& a = settings.audio;
    const AVCodec* codec = FindAudioEncoder(a.codec);
    if (!codec)
        return kErrExportCodecMissing;
    if (a.sampleRate <= 0 || a.channels <= 0 || a.channels > 8)
        return kErrParam;
    audioEncoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = audioEncoder.get();
    if (!enc)
        return kErrNotEnoughMemory;
    enc->sample_rate = a.sampleRate;
    av_channel_layout_default(&enc->ch_layout, a.channels);
    enc->sample_fmt = EncoderSampleFormat(codec);
    if (a.bitRate > 0)
        enc->bit_rate = a.bitRate;
    enc->time_base = {1, a.sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        return kErrParam;
    audioStream = avformat_new_stream(output, nullptr);
    if (!audioStream || avcodec_parameters_from_context(audioStream->codecpar, enc) < 0)
        return kErrNotEnoughMemory;
    audioStream->time_base = enc->time_base;
    // Input rate and channel count default to the output's, in which case the resampler changes at
    // most the sample format.
    inputRate = a.inputSampleRate > 0 ? a.inputSampleRate : a.sampleRate;
    inputChannels = a.inputChannels > 0 ? a.inputChannels : a.channels;
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, inputChannels);
    const AVSampleFormat inFormat = AV_SAMPLE_FMT_S16;
    const int setup = swr_alloc_set_opts2(&resampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                          &inLayout, inFormat, inputRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (setup < 0 || swr_init(resampler) < 0)
        return kErrParam;
    // The size is just a starting capacity, counted in samples per channel; the fifo grows when
    // more is written.
    fifo = av_audio_fifo_alloc(enc->sample_fmt, a.channels, std::max(enc->frame_size, 4096));
    return fifo ? 0 : kErrNotEnoughMemory;
}

// The order matters: the streams, tags and chapters have to be in place before the header is
// written, and caption packets can be written only after it.
int32_t MovieExportComponent::Impl::Open()
{
    const AVOutputFormat* format = av_guess_format(MuxerName(settings.container), nullptr, nullptr);
    if (!format)
        return kErrExportMuxerMissing;
    if (avformat_alloc_output_context2(&output, format, nullptr, nullptr) < 0 || !output)
        return kErrNotEnoughMemory;
    io = MakeIO(true);
    if (!io)
        return kErrNotEnoughMemory;
    output->pb = io;
    // Custom I/O tells libavformat that the context is not its own to close; the bit-exact flag
    // keeps library version strings and similar varying data out of the file.
    output->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    // OpenAgain finds its way back to this Impl through this pointer.
    output->opaque = this;
    output->io_open = &OpenAgain;
    output->io_close2 = &CloseAgain;
    if (settings.video.codec != ExportVideoCodec::kNone)
        if (int32_t error = OpenVideo())
            return error;
    if (settings.audio.codec != ExportAudioCodec::kNone)
        if (int32_t error = OpenAudio())
            return error;
    if (!videoStream && !audioStream)
        return kErrParam;
    if (IsMovieFamily())
        for (const auto& [key, value] : settings.tags)
            if (!key.empty() && !value.empty())
                av_dict_set(&output->metadata, key.c_str(), value.c_str(), 0);
    if (!settings.title.empty())
        av_dict_set(&output->metadata, "title", settings.title.c_str(), 0);
    if (int32_t error = AddChapters())
        return error;
    if (int32_t error = AddCaptionStream())
        return error;
    AVDictionary* options = nullptr;
    // Room reserved at the front for the index takes precedence over moving it there afterwards;
    // the second way makes the muxer reread and shift what was written, by way of OpenAgain.
    if (settings.movieAtomRoom > 0 && IsMovieFamily())
        av_dict_set_int(&options, "moov_size", std::min<int64_t>(settings.movieAtomRoom, INT32_MAX), 0);
    else if (settings.movieAtomFirst)
        av_dict_set(&options, "movflags", "+faststart", 0);
    if (settings.majorBrand != 0) {
        // The code is unpacked from the highest byte down and ended with a zero: 0x6D703432 gives
        // "mp42".
        const char brand[5] = {char(settings.majorBrand >> 24), char(settings.majorBrand >> 16),
                               char(settings.majorBrand >> 8), char(settings.majorBrand), 0};
        av_dict_set(&options, "brand", brand, 0);
    }
    const int written = avformat_write_header(output, &options);
    // The muxer takes out the options it knows and leaves the others, so the dictionary still has
    // to be freed, after a failure too.
    av_dict_free(&options);
    if (int32_t error = Check(written, kErrParam))
        return error;
    headerWritten = true;
    return WriteCaptions();
}

// The movie and MPEG-4 kinds, which carry chapters and tags.
bool MovieExportComponent::Impl::IsMovieFamily() const
{
    switch (settings.container) {
    case ExportContainerKind::kQuickTime:
    case ExportContainerKind::kMP4:
    case ExportContainerKind::kIPod: return true;
    // Kinds such as 3GPP and PSP land here too, so they get no chapters, no tags from the list and
    // no reserved index room.
    default: return false;
    }
}

int32_t MovieExportComponent::Impl::AddChapters()
{
    if (!IsMovieFamily())
        return 0;
    int64_t id = 0;
    for (const ExportChapter& chapter : settings.chapters) {
        // Chapters that are empty, reversed or start before 0 are skipped without an error. The id
        // counts just those kept, so the ids stay consecutive.
        if (chapter.end <= chapter.start || chapter.start < 0)
            continue;
        auto* made = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!made)
            return kErrNotEnoughMemory;
        made->id = ++id;
        made->time_base = {1, 90000};
        made->start = chapter.start;
        made->end = chapter.end;
        if (!chapter.title.empty())
            av_dict_set(&made->metadata, "title", chapter.title.c_str(), 0);
        auto** grown = static_cast<AVChapter**>(
            av_realloc_array(output->chapters, output->nb_chapters + 1, sizeof(AVChapter*)));
        // A failed reallocation leaves the old array valid and still owned by the format context,
        // so only the new chapter is freed here.
        if (!grown) {
            av_dict_free(&made->metadata);
            av_free(made);
            return kErrNotEnoughMemory;
        }
        // The format context owns its chapters from here and frees them with itself.
        output->chapters = grown;
        output->chapters[output->nb_chapters++] = made;
    }
    return 0;
}

int32_t MovieExportComponent::Impl::AddCaptionStream()
{
    // For any other container the captions are left out silently, and the null stream makes
    // WriteCaptions do nothing.
    if (settings.captions.empty() || settings.container != ExportContainerKind::kQuickTime)
        return 0;
    captionStream = avformat_new_stream(output, nullptr);
    if (!captionStream)
        return kErrNotEnoughMemory;
    captionStream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    captionStream->codecpar->codec_id = AV_CODEC_ID_EIA_608;
    captionStream->time_base = {1, 90000};
    return 0;
}

// Runs straight after the header, because avformat_write_header may replace a stream's time base
// and the times must be converted to the final one.
int32_t MovieExportComponent::Impl::WriteCaptions()
{
    if (!captionStream)
        return 0;
    // The captions are few and small: all of them are handed over at once, and the writer holds each
    // until the pictures and the sound have reached its time.
    const AVRational ticks{1, 90000};
    int64_t last = -1;
    for (const ExportCaption& caption : settings.captions) {
        // Data must come in byte pairs and times must rise strictly from 0: with times 0, 3003,
        // 3003 the third caption is dropped.
        if (caption.data.empty() || caption.data.size() % 2 != 0 || caption.time <= last)
            continue;
        last = caption.time;
        // The writer takes caption data as the decoders give it: each pair behind a marker of its field
        // (0xfc, field one, where line 21 carries the captions).
        PacketPtr made{av_packet_alloc()};
        // Each pair grows from two bytes to three, so 4 bytes of caption data make a 6-byte
        // packet.
        const size_t pairs = caption.data.size() / 2;
        if (!made || av_new_packet(made.get(), int(pairs * 3)) < 0)
            return Fail(kErrNotEnoughMemory);
        for (size_t i = 0; i < pairs; ++i) {
            made->data[3 * i] = 0xfc;
            made->data[3 * i + 1] = caption.data[2 * i];
            made->data[3 * i + 2] = caption.data[2 * i + 1];
        }
        made->pts = made->dts = av_rescale_q(caption.time, ticks, captionStream->time_base);
        // A missing duration is raised to one tick of 1/90000 second before conversion.
        made->duration =
            av_rescale_q(std::max<int64_t>(caption.duration, 1), ticks, captionStream->time_base);
        made->stream_index = captionStream->index;
        made->flags |= AV_PKT_FLAG_KEY;
        if (int32_t error = Check(av_interleaved_write_frame(output, made.get()), kErrIO))
            return error;
    }
    return 0;
}

// Sends one frame and takes out every packet that is ready, so that the encoder has room for the
// next one. A null frame starts the final drain; after that this encoder takes no more frames.
int32_t MovieExportComponent::Impl::Encode(AVCodecContext* encoder, AVFrame* frame, AVStream* stream)
{
    if (avcodec_send_frame(encoder, frame) < 0)
        return Fail(kErrExportFailed);
    for (;;) {
        const int received = avcodec_receive_packet(encoder, packet.get());
        // EAGAIN means that the encoder wants more input, and the end-of-file code that the drain
        // is complete; both are normal ends here.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return 0;
        if (received < 0)
            return Fail(kErrExportFailed);
        // The muxer may have chosen another time base than the encoder's: picture 3 at 1/25
        // becomes 1536 in a stream that counts 1/12800.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The writer takes over the packet's data and leaves the packet blank, so the same packet
        // can be filled again in the next round.
        if (int32_t error = Check(av_interleaved_write_frame(output, packet.get()), kErrIO))
            return error;
    }
}

// Moves whole blocks from the fifo to the encoder. With a block of 1024 and 2500 samples waiting,
// a normal call sends two and leaves 452; the final call sends those too.
int32_t MovieExportComponent::Impl::DrainAudio(bool final)
{
    AVCodecContext* enc = audioEncoder.get();
    const bool variable = (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    // An encoder that takes a short last block ends the sound where it ends; only the others get silence
    // up to a whole block.
    const bool shortLast = final && (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    // Encoders that take any block size, such as PCM, report 0 here and are fed in blocks of 1024.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    for (;;) {
        const int available = av_audio_fifo_size(fifo);
        if (available <= 0 || (available < frameSize && !final))
            return 0;
        int n = std::min(available, frameSize);
        AVFrame* out = sound.get();
        av_frame_unref(out);
        // A remainder of 452 samples goes out as 452 where a short block is allowed, and otherwise
        // as a full 1024 with 572 of silence at the end.
        out->nb_samples = (n < frameSize && !variable && !shortLast && enc->frame_size > 0) ? frameSize : n;
        out->format = enc->sample_fmt;
        out->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&out->ch_layout, &enc->ch_layout);
        if (av_frame_get_buffer(out, 0) < 0)
            return Fail(kErrNotEnoughMemory);
        // The whole block is silenced first and the read below then overwrites its beginning,
        // which leaves the silence behind the sound.
        if (out->nb_samples > n)
            av_samples_set_silence(out->extended_data, 0, out->nb_samples, enc->ch_layout.nb_channels,
                                   enc->sample_fmt);
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(out->extended_data), n) < n)
            return Fail(kErrIO);
        out->pts = samplesOut;
        samplesOut += out->nb_samples;
        if (int32_t error = Encode(enc, out, audioStream))
            return error;
    }
}

MovieExportComponent::MovieExportComponent(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

MovieExportComponent::~MovieExportComponent() = default;

// Asks the same lookup that Open uses, without creating anything, so it can be called before an
// export is set up.
bool MovieExportComponent::IsContainerAvailable(ExportContainerKind kind)
{
    return av_guess_format(MuxerName(kind), nullptr, nullptr) != nullptr;
}

bool MovieExportComponent::IsVideoCodecAvailable(ExportVideoCodec codec)
{
    return FindVideoEncoder(codec) != nullptr;
}

bool MovieExportComponent::IsAudioCodecAvailable(ExportAudioCodec codec)
{
    return FindAudioEncoder(codec) != nullptr;
}

// Empty when the library lacks the encoder, and also for kNone.
std::string MovieExportComponent::EncoderName(ExportVideoCodec codec)
{
    const AVCodec* found = FindVideoEncoder(codec);
    return found ? found->name : "";
}

std::string MovieExportComponent::EncoderName(ExportAudioCodec codec)
{
    const AVCodec* found = FindAudioEncoder(codec);
    return found ? found->name : "";
}

// The component is set only on success. A failure leaves it null and frees everything built so
// far, though the sink may already have received bytes of the header.
int32_t MovieExportComponent::Open(const ExportComponentSettings& settings, ExportByteSink& sink,
                                   std::unique_ptr<MovieExportComponent>& component)
{
    component.reset();
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    impl->sink = &sink;
    if (int32_t error = impl->Open())
        return error;
    component.reset(new MovieExportComponent(std::move(impl)));
    return 0;
}

bool MovieExportComponent::HasVideo() const
{
    return fImpl->videoStream != nullptr;
}

bool MovieExportComponent::HasAudio() const
{
    return fImpl->audioStream != nullptr;
}

// The minimum size for PutPicture, worked out from the input size and layout; 0 when the export
// has no video.
int32_t MovieExportComponent::GetPictureBytes() const
{
    return fImpl->inputPictureBytes;
}

// Pictures carry no times: each is placed one frame duration after the one before, so ten at 25 a
// second last 0.4 seconds. The data is scaled into the component's own frame, so the caller may
// reuse its buffer on return.
int32_t MovieExportComponent::PutPicture(std::span<const uint8_t> data)
{
    Impl& m = *fImpl;
    if (m.failed || m.finished)
        return kErrParam;
    if (!m.videoStream)
        return kErrParam;
    if (int64_t(data.size()) < m.inputPictureBytes)
        return kErrParam;
    const ExportVideoSettings& v = m.settings.video;
    const int inWidth = v.inputWidth > 0 ? v.inputWidth : v.width;
    const int inHeight = v.inputHeight > 0 ? v.inputHeight : v.height;
    // Starts from the packed layout, one plane with two bytes a pixel; the planar case below
    // replaces the strides and adds the two chroma planes that follow the luma.
    const uint8_t* planes[4] = {data.data(), nullptr, nullptr, nullptr};
    int strides[4] = {inWidth * 2, 0, 0, 0};
    if (v.layout == ExportPictureLayout::kYUV420) {
        strides[0] = inWidth;
        strides[1] = strides[2] = inWidth / 2;
        planes[1] = data.data() + size_t(inWidth) * inHeight;
        planes[2] = planes[1] + size_t(inWidth / 2) * (inHeight / 2);
    }
    // The encoder may still hold a reference to the last picture, and this gives the frame a
    // buffer of its own in that case, so that scaling does not overwrite a picture waiting to be
    // coded.
    if (av_frame_make_writable(m.picture.get()) < 0)
        return m.Fail(kErrNotEnoughMemory);
    sws_scale(m.scaler, planes, strides, 0, inHeight, m.picture->data, m.picture->linesize);
    m.picture->pts = m.pictures++;
    if (v.interlaced) {
        m.picture->interlaced_frame = 1;
        m.picture->top_field_first = v.topFieldFirst ? 1 : 0;
    }
    return m.Encode(m.videoEncoder.get(), m.picture.get(), m.videoStream);
}

// Takes interleaved 16-bit samples, where a frame is one sample for each input channel: 1024
// stereo frames need 4096 bytes. Sound that does not fill a block stays in the fifo for the next
// call or for Finish.
int32_t MovieExportComponent::PutSamples(std::span<const uint8_t> samples, int32_t frames)
{
    Impl& m = *fImpl;
    if (m.failed || m.finished || !m.audioStream)
        return kErrParam;
    if (frames <= 0)
        return 0;
    if (int64_t(samples.size()) < int64_t(frames) * 2 * m.inputChannels)
        return kErrParam;
    std::vector<uint8_t> swapped;
    const uint8_t* in = samples.data();
    // The resampler reads 16-bit samples in the machine's order, so the bytes are swapped in a
    // copy; the caller's data is read-only.
    if (m.settings.audio.inputBigEndian) {
        swapped.assign(samples.begin(), samples.begin() + size_t(frames) * 2 * m.inputChannels);
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        in = swapped.data();
    }
    AVCodecContext* enc = m.audioEncoder.get();
    // An upper bound that counts what the resampler already holds, as a rate change makes the
    // output count differ from the input: 1024 frames from 44,100 to 48,000 Hz come to about 1115.
    const int capacity = swr_get_out_samples(m.resampler, frames);
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, capacity,
                                           enc->sample_fmt, 0) < 0)
        return m.Fail(kErrNotEnoughMemory);
    const uint8_t* inPlanes[1] = {in};
    const int converted = swr_convert(m.resampler, planes, capacity, inPlanes, frames);
    int32_t result = 0;
    if (converted < 0)
        result = m.Fail(kErrExportFailed);
    else if (converted > 0 &&
             av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(planes), converted) < converted)
        result = m.Fail(kErrNotEnoughMemory);
    // One allocation behind the first plane pointer holds all channels, and the pointer array is a
    // second one, so two frees release everything.
    av_freep(&planes[0]);
    av_freep(&planes);
    return result != 0 ? result : m.DrainAudio(false);
}

// Ends the export and makes the file complete. A repeated call after success answers 0 and writes
// nothing; after a failure it answers the error again.
int32_t MovieExportComponent::Finish()
{
    Impl& m = *fImpl;
    if (m.failed)
        return m.sinkError != 0 ? m.sinkError : kErrExportFailed;
    if (m.finished)
        return 0;
    // Set before the draining, so that no more pictures or samples are accepted even if a later
    // step fails.
    m.finished = true;
    // A null frame makes the encoder give up the pictures it was holding back, which has to happen
    // before the trailer closes the file.
    if (m.videoStream)
        if (int32_t error = m.Encode(m.videoEncoder.get(), nullptr, m.videoStream))
            return error;
    if (m.audioStream) {
        // What the resampler still holds, then every sample of the fifo, then the encoder's delay.
        AVCodecContext* enc = m.audioEncoder.get();
        const int capacity = swr_get_out_samples(m.resampler, 0);
        if (capacity > 0) {
            uint8_t** planes = nullptr;
            if (av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, capacity,
                                                   enc->sample_fmt, 0) >= 0) {
                // Null input tells the resampler to give out the samples kept back for its filter;
                // without this the last moment of the sound would be lost.
                const int flushed = swr_convert(m.resampler, planes, capacity, nullptr, 0);
                if (flushed > 0)
                    av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(planes), flushed);
                av_freep(&planes[0]);
                av_freep(&planes);
            }
        }
        if (int32_t error = m.DrainAudio(true))
            return error;
        if (int32_t error = m.Encode(enc, nullptr, m.audioStream))
            return error;
    }
    if (int32_t error = m.Check(av_write_trailer(m.output), kErrIO))
        return error;
    // The end of the file may still be in the I/O buffer. The flush returns nothing, so a sink
    // that fails now shows only in sinkError.
    avio_flush(m.io);
    if (m.sinkError != 0)
        return m.Fail(m.sinkError);
    return 0;
}

}  // namespace platform::media
