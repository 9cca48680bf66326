/*
 * Writes a stretch of a movie to a new AVI or MP4 file, either by decoding, scaling and encoding
 * it again or by copying its packets unchanged. The exporter opens the inputs, works out the
 * stretch in seconds, sets up the output and then takes one of the two paths; the trailer is
 * written last, and only after success. When encoding, packets become decoded frames, pictures go
 * through the scaler and sound through the resampler and a sample queue, and both meet again in
 * the interleaving writer. Times are counted from each input's own start, so sources whose stamps
 * begin elsewhere still line up. The progress callback doubles as the stop button: once it answers
 * false, the export ends with kErrUserCanceled.
 */
#include "platform/media/MovieExport.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/LibavHandles.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace platform::media {

namespace {

constexpr int kOutputSampleRate = 48000;
// Ticks per second of the settings' start and end times: 900000 ticks are 10 seconds.
constexpr double kTicks = 90000.0;
// The MPEG-4 encoder's rate may stray by a quarter of a second's bits.
constexpr int64_t kToleranceShare = 4;

// Closes the input when it goes out of scope, also after a failed open, which leaves the pointer
// null. Like the three holders below, it owns what it points to and must not be copied, or the
// same object would be freed twice.
struct FormatInput {
    AVFormatContext* context = nullptr;
    ~FormatInput() { avformat_close_input(&context); }
};

struct CodecContext {
    AVCodecContext* context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};

struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

// Opens the container and reads far enough to learn its streams. Only a missing file is told
// apart; other failures to open or probe count as no movie. On an error `input` still cleans up
// after itself.
int32_t OpenInput(const std::string& path, FormatInput& input)
{
    if (int error = avformat_open_input(&input.context, path.c_str(), nullptr, nullptr); error < 0)
        return error == AVERROR(ENOENT) ? kErrFileNotFound : kErrNotAMovie;
    if (avformat_find_stream_info(input.context, nullptr) < 0)
        return kErrNotAMovie;
    return kNoErr;
}

int32_t OpenDecoder(AVStream* stream, CodecContext& decoder)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return kErrCodecMissing;
    decoder.context = avcodec_alloc_context3(codec);
    if (!decoder.context || avcodec_parameters_to_context(decoder.context, stream->codecpar) < 0)
        return kErrNotEnoughMemory;
    // The decoder needs the unit of the packets' stamps to handle them; the frames' stamps are
    // later read in this same stream time base.
    decoder.context->pkt_timebase = stream->time_base;
    decoder.context->thread_count = 2;
    return avcodec_open2(decoder.context, codec, nullptr) < 0 ? kErrCodecMissing : kNoErr;
}

// Our codes hold their first character highest; the library's tags hold it lowest.
uint32_t LibraryTag(uint32_t code)
{
    // Reverses the four bytes: 0x58564944 ("XVID" with X highest) becomes 0x44495658, with X
    // lowest.
    return (code & 0xFF) << 24 | (code & 0xFF00) << 8 | (code >> 8 & 0xFF00) | code >> 24;
}

// The broadcast rates by their exact fractions, others as near as a thousandth of a frame.
AVRational OutputFrameRate(double rate)
{
    // A setting of 29.97 lies 0.00003 from 30000/1001 and gets the exact fraction, so long movies
    // do not drift; 30 is 0.03 away and stays 30/1.
    for (const AVRational exact : {AVRational{30000, 1001}, AVRational{24000, 1001}, AVRational{60000, 1001}})
        if (std::fabs(rate - av_q2d(exact)) < 0.001)
            return exact;
    return av_d2q(rate, 1000000);
}

double Seconds(int64_t pts, AVRational base)
{
    // A missing stamp becomes NAN, which survives the callers' subtractions. Each comparison with
    // it is false, so callers must test for it with isnan before trusting a time. With a base of
    // 1/90000, 180000 gives 2.0.
    return pts == AV_NOPTS_VALUE ? NAN : double(pts) * av_q2d(base);
}

// Encodes and writes what the encoder gives for `frame` (null drains it).
int32_t EncodeAndWrite(AVCodecContext* encoder, AVFrame* frame, AVStream* stream, AVFormatContext* output,
                       AVPacket* packet)
{
    // AVERROR_EOF means the encoder was drained before, which is no failure. The loop below
    // empties the encoder on each call, so it has room for the next frame.
    if (int error = avcodec_send_frame(encoder, frame); error < 0 && error != AVERROR_EOF)
        return kErrCodecRefused;
    for (;;) {
        const int received = avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return kNoErr;
        if (received < 0)
            return kErrCodecRefused;
        // The encoder counts in its own time base, but the muxer may choose another for the stream
        // when the header is written, so the stream's is read here for each packet. Packet time 3
        // at 1/25 becomes 1536 at 1/12800.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The writer takes over the packet's data and leaves the packet blank, ready for the next
        // receive, so it is not released here.
        if (int error = av_interleaved_write_frame(output, packet); error < 0)
            return ErrorFromAV(error, kErrFileNotFound);
    }
}

// Holds the state of one export and is used for a single Run. The settings are copied, but the
// progress callback is kept by reference and must outlive the object.
class Exporter {
public:
    Exporter(const MovieExportSettings& settings, const MovieExportProgress& progress)
        : fSettings(settings), fProgress(progress)
    {
        if (settings.audioSampleRate > 0)
            fSampleRate = settings.audioSampleRate;
    }
    ~Exporter()
    {
        // The three plain pointers are released here; the other handles are members that clean up
        // after themselves once this body is done. A scaler or resampler that was not made is
        // null, which both calls accept.
        sws_freeContext(fScaler);
        swr_free(&fResampler);
        if (fFifo)
            av_audio_fifo_free(fFifo);
    }

    int32_t Run(const std::string& source, const std::string& audioSource, const std::string& target);

private:
    int32_t OpenInputs(const std::string& source, const std::string& audioSource);
    int32_t OpenOutput(const std::string& target);
    int32_t OpenVideoEncoder();
    int32_t OpenAudioEncoder();
    int32_t Transcode();
    int32_t Rewrap();
    int32_t VideoFrame(AVFrame* frame);
    int32_t AudioFrame(AVFrame* frame);
    int32_t DrainAudio(bool final);
    bool Report(double seconds);
    // Asks again at the share last reported: for the work that moves no count, such as the pictures
    // decoded before the stretch starts and the sound read past the picture's end.
    bool StillWanted();

    MovieExportSettings fSettings;
    const MovieExportProgress& fProgress;
    int fSampleRate = kOutputSampleRate;
    FormatInput fVideoInput, fSeparateAudio;
    // Borrowed, not owned: sound is read through this pointer whether it shares the movie's file
    // or has its own.
    AVFormatContext* fAudioContext = nullptr;  // fVideoInput's or fSeparateAudio's
    int fVideoIndex = -1, fAudioIndex = -1;
    CodecContext fVideoDecoder, fAudioDecoder, fVideoEncoder, fAudioEncoder;
    Output fOutput;
    AVStream* fVideoOut = nullptr;
    AVStream* fAudioOut = nullptr;
    SwsContext* fScaler = nullptr;
    SwrContext* fResampler = nullptr;
    AVAudioFifo* fFifo = nullptr;
    Frame fScaled, fAudioOutFrame;
    Packet fPacket, fEncoded;
    double fStart = 0, fEnd = 0, fLength = 0;   // seconds from the movie's start; fEnd 0: to the end
    double fVideoOrigin = 0, fAudioOrigin = 0;  // the stamps of each input's start
    int64_t fVideoFrames = 0;
    // The output slot of the last picture written. Starting at -1 lets slot 0 through the test for
    // repeated slots.
    int64_t fLastVideoPts = -1;
    int64_t fAudioSamplesOut = 0;
    int64_t fAudioSamplesToDrop = -1;  // -1 until the first sound frame told its lead
    // The stretch's length in output samples; 0 means no limit, so sound runs as long as its
    // source.
    int64_t fAudioSamplesLimit = 0;
    bool fVideoDone = false;
    bool fCancelled = false;
    double fShare = 0;  // the share last reported
};

bool Exporter::Report(double seconds)
{
    if (!fProgress)
        return true;
    // With a start of 10 s and a length of 20 s, 15 s reports 0.25. An unknown length or an
    // unknown time reports 0, but the callback is still asked whether to go on.
    const double share =
        fLength > 0 && !std::isnan(seconds) ? std::clamp((seconds - fStart) / fLength, 0.0, 1.0) : 0.0;
    fShare = share;
    return StillWanted();
}

bool Exporter::StillWanted()
{
    // The refusal is remembered: after the first false the callback is not called again, and later
    // questions get the same answer. Without a callback the export cannot be stopped.
    if (fProgress && !fCancelled && !fProgress(fShare))
        fCancelled = true;
    return !fCancelled;
}

int32_t Exporter::OpenInputs(const std::string& source, const std::string& audioSource)
{
    // Fills in the streams, origins and stretch that the later steps read, so it must come first
    // in Run.
    if (int32_t error = OpenInput(source, fVideoInput))
        return error;
    fVideoIndex = av_find_best_stream(fVideoInput.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (fVideoIndex < 0)
        return kErrNoVideoStream;
    fAudioContext = fVideoInput.context;
    // A sound path equal to the movie's is not opened a second time; the movie's container then
    // serves both.
    if (fSettings.sound && !audioSource.empty() && audioSource != source) {
        if (int32_t error = OpenInput(audioSource, fSeparateAudio))
            return error;
        fAudioContext = fSeparateAudio.context;
    }
    // The sound stream asked for, counted among the sound streams.
    int soundStreams = 0;
    for (unsigned i = 0; fSettings.sound && i < fAudioContext->nb_streams; ++i) {
        if (fAudioContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // The first sound stream is taken provisionally and replaced when the wanted one turns up.
        // With streams video, sound, sound, a wish for number 1 gives index 2, while a wish for
        // number 5 falls back to index 1. The index stays -1 without sound.
        if (fAudioIndex < 0 || soundStreams == fSettings.audioStream)
            fAudioIndex = int(i);
        if (soundStreams++ == fSettings.audioStream)
            break;
    }
    // A container's clock may begin anywhere, for example at 1.5 s. Subtracting this origin from a
    // stamp gives the time since the start of that file; an unstated start counts as 0.
    auto origin = [](const AVFormatContext* context) {
        return context->start_time != AV_NOPTS_VALUE ? double(context->start_time) / AV_TIME_BASE : 0.0;
    };
    fVideoOrigin = origin(fVideoInput.context);
    fAudioOrigin = origin(fAudioContext);
    fStart = double(fSettings.startTime90000) / kTicks;
    const double duration =
        fVideoInput.context->duration > 0 ? double(fVideoInput.context->duration) / AV_TIME_BASE : 0;
    // An end that is not after the start means "to the end" and takes the container's duration. If
    // that is unknown too, fEnd is 0 and the checks against fEnd > fStart switch the limit off.
    fEnd = fSettings.endTime90000 > fSettings.startTime90000 ? double(fSettings.endTime90000) / kTicks
                                                             : duration;
    fLength = std::max(0.0, fEnd - fStart);
    return kNoErr;
}

int32_t Exporter::OpenOutput(const std::string& target)
{
    // The muxer is chosen by the container setting, not by the target's file extension. Nothing is
    // created on disk yet; that happens when the path is opened for writing.
    const char* format = fSettings.container == ExportContainer::kAVI ? "avi" : "mp4";
    if (avformat_alloc_output_context2(&fOutput.context, nullptr, format, target.c_str()) < 0)
        return kErrNotEnoughMemory;
    fOutput.path = target;
    return kNoErr;
}

// Needs the video decoder open, because the picture size and pixel shape come from it, and the
// output context, whose container decides about the headers.
int32_t Exporter::OpenVideoEncoder()
{
    const AVStream* in = fVideoInput.context->streams[fVideoIndex];
    const bool h264 = fSettings.container == ExportContainer::kMP4 && avcodec_find_encoder_by_name("libx264");
    const AVCodec* codec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return kErrCodecMissing;
    AVCodecContext* dec = fVideoDecoder.context;
    int width = dec->width, height = dec->height;
    // Only shrinks, and keeps the proportions: 1920x1080 with a maximum width of 1280 becomes
    // 1280x720. A fixed size, when both its sides are given, overrides the result.
    if (fSettings.maxWidth > 0 && width > fSettings.maxWidth) {
        height = int(std::lround(double(height) * fSettings.maxWidth / width));
        width = fSettings.maxWidth;
    }
    if (fSettings.width > 0 && fSettings.height > 0) {
        width = fSettings.width;
        height = fSettings.height;
    }
    // YUV420P stores colour at half the width and height, so both sides are rounded down to even
    // numbers: 405 becomes 404. A side of 1 becomes 0 and is refused below.
    width &= ~1;
    height &= ~1;
    if (width <= 0 || height <= 0)
        return kErrParam;
    AVRational rate = fSettings.frameRate > 0
                          ? OutputFrameRate(fSettings.frameRate)
                          : av_guess_frame_rate(fVideoInput.context, const_cast<AVStream*>(in), nullptr);
    // A rate that could not be guessed would give an unusable time base, so 25 frames a second
    // stands in.
    if (rate.num <= 0 || rate.den <= 0)
        rate = {25, 1};
    fVideoEncoder.context = avcodec_alloc_context3(codec);
    AVCodecContext* enc = fVideoEncoder.context;
    if (!enc)
        return kErrNotEnoughMemory;
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick of the encoder is one frame. VideoFrame relies on this when it turns a time into a
    // frame number.
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    // A picture of a fixed size has been shaped for the device already; its pixels are not the movie's.
    enc->sample_aspect_ratio =
        fSettings.width > 0 && fSettings.height > 0 ? AVRational{0, 1} : dec->sample_aspect_ratio;
    enc->gop_size = 12;
    enc->thread_count = 2;
    if (fSettings.videoTag != 0)
        enc->codec_tag = LibraryTag(fSettings.videoTag);
    if (fSettings.videoBitRate > 0) {
        // The quarter share lets 4000000 bits a second stray by 1000000. The cap keeps the value
        // within the encoder's int field.
        enc->bit_rate = fSettings.videoBitRate;
        // The file is as large as its rate says, which its size was promised from: the MPEG-4 encoder's
        // own tolerance, seconds of bits, let a short movie come out a sixth larger.
        if (!h264)
            enc->bit_rate_tolerance =
                int(std::min<int64_t>(fSettings.videoBitRate / kToleranceShare, INT32_MAX));
    } else if (!h264)
        enc->bit_rate = std::max<int64_t>(1000000, int64_t(width) * height * 4);
    if (h264)
        av_opt_set(enc->priv_data, "preset", "veryfast", 0);
    // MP4 keeps the codec's setup data in the file header instead of in the packets. The encoder
    // must be told before it is opened, since it prepares that data then.
    if (fOutput.context->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        return kErrCodecRefused;
    // The stream takes its parameters from the opened encoder, so that the setup data made while
    // opening reaches the muxer.
    fVideoOut = avformat_new_stream(fOutput.context, nullptr);
    if (!fVideoOut || avcodec_parameters_from_context(fVideoOut->codecpar, enc) < 0)
        return kErrNotEnoughMemory;
    fVideoOut->time_base = enc->time_base;
    fVideoOut->sample_aspect_ratio = enc->sample_aspect_ratio;
    // Set on the stream as well, because the muxer takes the tag from these parameters.
    if (fSettings.videoTag != 0)
        fVideoOut->codecpar->codec_tag = LibraryTag(fSettings.videoTag);
    fScaled.frame->format = AV_PIX_FMT_YUV420P;
    fScaled.frame->width = width;
    fScaled.frame->height = height;
    // The buffer's size follows from the format, width and height set just above. This one picture
    // is reused as the scaler's target for each frame.
    return av_frame_get_buffer(fScaled.frame, 0) < 0 ? kErrNotEnoughMemory : kNoErr;
}

int32_t Exporter::OpenAudioEncoder()
{
    const bool avi = fSettings.container == ExportContainer::kAVI;
    const AVCodec* codec = avcodec_find_encoder(avi ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC);
    // MP2 stands in when the library was built without the container's usual sound encoder.
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec)
        return kErrCodecMissing;
    fAudioEncoder.context = avcodec_alloc_context3(codec);
    AVCodecContext* enc = fAudioEncoder.context;
    if (!enc)
        return kErrNotEnoughMemory;
    enc->sample_rate = fSampleRate;
    av_channel_layout_default(&enc->ch_layout, 2);
    // The encoder's first listed sample format is used, which may be planar or interleaved;
    // AudioFrame handles both.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    enc->bit_rate = fSettings.audioBitRate;
    enc->time_base = {1, fSampleRate};
    if (fOutput.context->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0)
        return kErrCodecRefused;
    fAudioOut = avformat_new_stream(fOutput.context, nullptr);
    if (!fAudioOut || avcodec_parameters_from_context(fAudioOut->codecpar, enc) < 0)
        return kErrNotEnoughMemory;
    fAudioOut->time_base = enc->time_base;
    AVCodecContext* dec = fAudioDecoder.context;
    // Converts from the decoder's layout, format and rate to the encoder's, so the sound decoder
    // has to be open before this point.
    if (swr_alloc_set_opts2(&fResampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &dec->ch_layout,
                            dec->sample_fmt, dec->sample_rate, 0, nullptr) < 0 ||
        swr_init(fResampler) < 0)
        return kErrCodecRefused;
    // Decoded frames and encoder frames differ in length, so samples wait here in between. The
    // size is one second to start with; the queue grows when more is written.
    fFifo = av_audio_fifo_alloc(enc->sample_fmt, 2, fSampleRate);
    if (!fFifo)
        return kErrNotEnoughMemory;
    // A stretch of 10 seconds at 48000 gives 480000 samples.
    fAudioSamplesLimit = fEnd > fStart ? int64_t(std::llround((fEnd - fStart) * fSampleRate)) : 0;
    return kNoErr;
}

int32_t Exporter::VideoFrame(AVFrame* frame)
{
    const double t =
        Seconds(frame->best_effort_timestamp, fVideoInput.context->streams[fVideoIndex]->time_base) -
        fVideoOrigin;
    // Pictures before the stretch are decoded, because later ones may depend on them, but not
    // written. The small margin keeps rounding from losing a picture that falls exactly on the
    // start.
    if (!std::isnan(t) && t < fStart - 1e-6)
        return kNoErr;
    // The end is exclusive: a picture at the end time is no longer part of the stretch. The flag
    // tells Transcode to stop decoding pictures.
    if (!std::isnan(t) && fEnd > fStart && t >= fEnd - 1e-6) {
        fVideoDone = true;
        return kNoErr;
    }
    AVCodecContext* enc = fVideoEncoder.context;
    // Frames numbered by their time in the output's frame rate; a frame that falls on the last one's slot
    // is dropped, a gap is left as it is.
    int64_t pts =
        std::isnan(t) ? fLastVideoPts + 1 : int64_t(std::llround((t - fStart) / av_q2d(enc->time_base)));
    // At 25 frames a second, pictures at 0.040 s and 0.050 s both round to slot 1 and the second
    // is dropped; one at 0.120 s goes to slot 3, and slot 2 stays empty. Stamps given to the
    // encoder therefore always rise. A picture without a time takes the next slot.
    if (pts <= fLastVideoPts)
        return kNoErr;
    // The encoder may still hold a reference to the previous picture's buffer. Without this step,
    // scaling would overwrite a picture that is waiting to be encoded.
    if (av_frame_make_writable(fScaled.frame) < 0)
        return kErrNotEnoughMemory;
    // The scaler is reused while the sizes and format stay the same and replaced when the source
    // changes midway. The old pointer may be freed by the call, so the result must take its place.
    fScaler =
        sws_getCachedContext(fScaler, frame->width, frame->height, AVPixelFormat(frame->format), enc->width,
                             enc->height, enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!fScaler)
        return kErrCodecRefused;
    sws_scale(fScaler, frame->data, frame->linesize, 0, frame->height, fScaled.frame->data,
              fScaled.frame->linesize);
    fScaled.frame->pts = pts;
    fLastVideoPts = pts;
    ++fVideoFrames;
    if (!Report(std::isnan(t) ? fStart : t))
        return kErrUserCanceled;
    return EncodeAndWrite(enc, fScaled.frame, fVideoOut, fOutput.context, fEncoded.packet);
}

int32_t Exporter::AudioFrame(AVFrame* frame)
{
    AVCodecContext* dec = fAudioDecoder.context;
    const double t =
        Seconds(frame->best_effort_timestamp, fAudioContext->streams[fAudioIndex]->time_base) - fAudioOrigin;
    const double frameEnd = (std::isnan(t) ? fStart : t) + double(frame->nb_samples) / dec->sample_rate;
    // A frame that ends before the stretch is dropped whole; one that reaches across the start is
    // kept, and its lead is cut off below.
    if (frameEnd <= fStart)
        return kNoErr;
    // Decided once, by the first frame kept. If it begins 0.01 s before the start, 480 samples at
    // 48000 are to be dropped. They are counted at the output rate because the cut is made after
    // resampling.
    if (fAudioSamplesToDrop < 0)
        fAudioSamplesToDrop =
            std::isnan(t) || t >= fStart ? 0 : int64_t(std::llround((fStart - t) * fSampleRate));
    // An upper bound that includes samples the resampler still holds from earlier frames; the
    // number really produced is `converted`.
    const int capacity = swr_get_out_samples(fResampler, frame->nb_samples);
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, capacity, fAudioEncoder.context->sample_fmt,
                                           0) < 0)
        return kErrNotEnoughMemory;
    const int converted = swr_convert(fResampler, planes, capacity,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // Errors are collected from here on instead of returned, so that the buffers below are freed
    // on each path.
    int32_t result = kNoErr;
    if (converted < 0) {
        result = kErrCodecRefused;
    } else {
        // The lead may be longer than one converted piece, so what remains is carried over to the
        // next frame.
        int skip = int(std::min<int64_t>(fAudioSamplesToDrop, converted));
        fAudioSamplesToDrop -= skip;
        if (converted > skip) {
            const bool planar = av_sample_fmt_is_planar(fAudioEncoder.context->sample_fmt);
            // Planar sound has one plane per channel, interleaved sound a single plane with both.
            // Skipping 480 samples moves 1920 bytes in each float plane, or 1920 bytes in the one
            // plane of 16-bit stereo.
            const int bytes = av_get_bytes_per_sample(fAudioEncoder.context->sample_fmt) * (planar ? 1 : 2);
            void* shifted[2] = {planes[0] + skip * bytes, planar ? planes[1] + skip * bytes : nullptr};
            if (av_audio_fifo_write(fFifo, shifted, converted - skip) < 0)
                result = kErrNotEnoughMemory;
        }
    }
    // The samples are one block that begins at the first plane, and the array of plane pointers is
    // a second allocation; the block must go first.
    av_freep(&planes[0]);
    av_freep(&planes);
    return result != kNoErr ? result : DrainAudio(false);
}

// Moves queued samples to the encoder in pieces of the size it wants. Unless `final` is set, a
// remainder shorter than a piece waits for more sound, since encoders with a fixed frame size
// accept a short frame only as the last one.
int32_t Exporter::DrainAudio(bool final)
{
    AVCodecContext* enc = fAudioEncoder.context;
    // An encoder that takes frames of any length reports 0 and is fed 1152 samples at a time.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1152;
    for (;;) {
        int64_t available = av_audio_fifo_size(fFifo);
        // Sound past the stretch's end is not handed on. With a limit of 480000 and pieces of
        // 1024, 468 full pieces make 479232, and the last 768 samples go out with the final call.
        if (fAudioSamplesLimit > 0)
            available = std::min(available, fAudioSamplesLimit - fAudioSamplesOut);
        if (available <= 0 || (available < frameSize && !final))
            return kNoErr;
        const int n = int(std::min<int64_t>(available, frameSize));
        // The encoder may still hold the last buffer, so each piece gets a new one. Unref also
        // clears the fields, which is why they are all set again before the buffer is allocated.
        av_frame_unref(fAudioOutFrame.frame);
        AVFrame* out = fAudioOutFrame.frame;
        out->nb_samples = n;
        out->format = enc->sample_fmt;
        out->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&out->ch_layout, &enc->ch_layout);
        if (av_frame_get_buffer(out, 0) < 0)
            return kErrNotEnoughMemory;
        if (av_audio_fifo_read(fFifo, reinterpret_cast<void**>(out->data), n) < n)
            return kErrIO;
        // The stamp is the count of samples already sent, in the encoder's base of one sample, so
        // the output sound runs without gaps or overlaps.
        out->pts = fAudioSamplesOut;
        fAudioSamplesOut += n;
        if (int32_t error = EncodeAndWrite(enc, out, fAudioOut, fOutput.context, fEncoded.packet))
            return error;
        // What is left in the queue lies beyond the stretch and is thrown away; the next round
        // then finds nothing and returns.
        if (fAudioSamplesLimit > 0 && fAudioSamplesOut >= fAudioSamplesLimit)
            av_audio_fifo_reset(fFifo);
    }
}

// Feeds the packet to the decoder and hands each frame on.
template <class Handle>
int32_t Decode(AVCodecContext* decoder, AVPacket* packet, AVFrame* frame, Handle handle)
{
    // A null packet tells the decoder that no more will come, and the loop below then collects the
    // frames it was holding back.
    const int sent = avcodec_send_packet(decoder, packet);
    if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR_INVALIDDATA)
        return kNoErr;  // a damaged packet is passed over
    // One packet may give no frame or several. Only errors from `handle` are returned, so a
    // cancelled or failed write stops the export while trouble in the data does not.
    for (;;) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return kNoErr;
        if (received < 0)
            return kNoErr;
        const int32_t result = handle(frame);
        av_frame_unref(frame);
        if (result != kNoErr)
            return result;
    }
}

// The order of the setup matters: decoders first, because the encoders take sizes and formats from
// them, then the output streams, and the header only once the streams exist.
int32_t Exporter::Transcode()
{
    if (int32_t error = OpenDecoder(fVideoInput.context->streams[fVideoIndex], fVideoDecoder))
        return error;
    if (fAudioIndex >= 0 && OpenDecoder(fAudioContext->streams[fAudioIndex], fAudioDecoder) != kNoErr)
        fAudioIndex = -1;  // sound the library cannot decode: the picture alone
    if (int32_t error = OpenVideoEncoder())
        return error;
    if (fAudioIndex >= 0)
        if (int32_t error = OpenAudioEncoder())
            return error;
    if (!(fOutput.context->oformat->flags & AVFMT_NOFILE))
        if (int error = avio_open(&fOutput.context->pb, fOutput.path.c_str(), AVIO_FLAG_WRITE); error < 0)
            return ErrorFromAV(error, kErrFileNotFound);
    if (int error = avformat_write_header(fOutput.context, nullptr); error < 0)
        return ErrorFromAV(error, kErrFileNotFound);

    // Only a container with an index lands a seek on a picture the decoder can start from; others are
    // read from their start, and what lies before the stretch is dropped.
    if (fStart > 0 && avformat_index_get_entries_count(fVideoInput.context->streams[fVideoIndex]) > 0) {
        // The wanted time is in the input's own clock, so the origin is added back: a start of 10
        // s with an origin of 1.5 s seeks to 11500000 microseconds. That value is also the upper
        // limit, so the seek lands at or before the start and the frame handlers drop the lead.
        const int64_t videoSeek = int64_t((fStart + fVideoOrigin) * AV_TIME_BASE);
        avformat_seek_file(fVideoInput.context, -1, INT64_MIN, videoSeek, videoSeek, 0);
        if (fSeparateAudio.context) {
            const int64_t audioSeek = int64_t((fStart + fAudioOrigin) * AV_TIME_BASE);
            avformat_seek_file(fSeparateAudio.context, -1, INT64_MIN, audioSeek, audioSeek, 0);
        }
    }
    Frame decoded;
    auto video = [&](AVFrame* f) { return VideoFrame(f); };
    auto audio = [&](AVFrame* f) { return AudioFrame(f); };
    const bool separate = fSeparateAudio.context != nullptr;
    // Sound from the movie's own file arrives with the picture's packets, so only a separate sound
    // file needs an end of its own.
    bool videoEnded = false, audioEnded = fAudioIndex < 0 || !separate;
    while (!videoEnded || !audioEnded) {
        // A container without an index is decoded from its start up to the stretch, with nothing to
        // count: the stop is asked for each packet all the same.
        if (!StillWanted())
            return kErrUserCanceled;
        // The separate sound file is read alongside, kept no further ahead than the picture.
        const bool readAudio =
            !audioEnded &&
            (videoEnded ||
             fAudioSamplesOut < (fLastVideoPts + 1) * av_q2d(fVideoEncoder.context->time_base) * fSampleRate);
        AVFormatContext* from = readAudio ? fSeparateAudio.context : fVideoInput.context;
        const int read = av_read_frame(from, fPacket.packet);
        if (read < 0) {
            if (readAudio) {
                audioEnded = true;
                Decode(fAudioDecoder.context, nullptr, decoded.frame, audio);
            } else {
                videoEnded = true;
                // Decoders hold pictures back to put them in display order; without this drain the
                // last ones would be missing.
                if (int32_t error = Decode(fVideoDecoder.context, nullptr, decoded.frame, video))
                    return error;
                if (fAudioIndex >= 0 && !separate)
                    Decode(fAudioDecoder.context, nullptr, decoded.frame, audio);
            }
            continue;
        }
        int32_t result = kNoErr;
        const int index = fPacket.packet->stream_index;
        // Stream numbers are only unique within one file, so the file the packet came from is
        // checked as well. Once the picture is done, its packets are skipped while sound is still
        // being read.
        if (!readAudio && index == fVideoIndex && !fVideoDone)
            result = Decode(fVideoDecoder.context, fPacket.packet, decoded.frame, video);
        else if ((readAudio || !separate) && index == fAudioIndex)
            result = Decode(fAudioDecoder.context, fPacket.packet, decoded.frame, audio);
        av_packet_unref(fPacket.packet);
        if (result != kNoErr)
            return result;
        // In a shared file, reading goes on past the picture's end because sound may be stored
        // behind its picture. A separate sound file needs nothing more from the movie, so the
        // movie's side ends at once.
        if (fVideoDone && !readAudio &&
            (fAudioIndex < 0 || fAudioSamplesLimit == 0 || fAudioSamplesOut >= fAudioSamplesLimit ||
             separate))
            videoEnded = true;
    }
    if (fVideoFrames == 0)
        return kErrNoPicture;
    // The encoder also holds pictures back; a null frame gets them out before the trailer is
    // written.
    if (int32_t error =
            EncodeAndWrite(fVideoEncoder.context, nullptr, fVideoOut, fOutput.context, fEncoded.packet))
        return error;
    if (fAudioIndex >= 0) {
        // The short remainder must go in before the null frame, after which the encoder takes no
        // more sound.
        if (int32_t error = DrainAudio(true))
            return error;
        if (int32_t error =
                EncodeAndWrite(fAudioEncoder.context, nullptr, fAudioOut, fOutput.context, fEncoded.packet))
            return error;
    }
    return kNoErr;
}

// Copies packets without decoding, so it is quick and loses no quality.
int32_t Exporter::Rewrap()
{
    AVFormatContext* in = fVideoInput.context;
    // From input stream number to output stream number; -1 marks a stream that is left out.
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (int(i) != fVideoIndex && int(i) != fAudioIndex)
            continue;
        AVStream* out = avformat_new_stream(fOutput.context, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, par) < 0)
            return kErrNotEnoughMemory;
        // A tag from the source's container may not be valid in the target's; 0 lets the muxer
        // choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->streams[i]->time_base;
        map[i] = out->index;
    }
    if (int error = avio_open(&fOutput.context->pb, fOutput.path.c_str(), AVIO_FLAG_WRITE); error < 0)
        return ErrorFromAV(error, kErrFileNotFound);
    if (avformat_write_header(fOutput.context, nullptr) < 0)
        return kErrCodecRefused;
    int64_t firstDts = AV_NOPTS_VALUE;
    while (av_read_frame(in, fPacket.packet) >= 0) {
        AVPacket* p = fPacket.packet;
        const int to = map[size_t(p->stream_index)];
        if (to >= 0) {
            const AVRational inBase = in->streams[p->stream_index]->time_base;
            // Until a first decoding stamp is known the difference is NAN and the share is
            // reported as 0. The question is asked before the packet is written, so a stop takes
            // effect at once.
            if (!Report(Seconds(p->dts != AV_NOPTS_VALUE ? p->dts : p->pts, inBase) -
                        Seconds(firstDts, inBase))) {
                av_packet_unref(p);
                return kErrUserCanceled;
            }
            if (firstDts == AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE)
                firstDts = p->dts;
            // The file starts at time 0, whatever clock the recording's stamps ran on.
            if (in->start_time != AV_NOPTS_VALUE) {
                // The container's start is in microseconds and is turned into the stream's unit:
                // 1400000 becomes 126000 at 1/90000, and a stamp of 129600 becomes 3600, or 0.04
                // s. Both stamps move by the same amount, which keeps their order.
                const int64_t start = av_rescale_q(in->start_time, AV_TIME_BASE_Q, inBase);
                if (p->pts != AV_NOPTS_VALUE)
                    p->pts -= start;
                if (p->dts != AV_NOPTS_VALUE)
                    p->dts -= start;
            }
            // The base is read from the output stream because writing the header may have changed
            // it from the one copied above.
            av_packet_rescale_ts(p, inBase, fOutput.context->streams[to]->time_base);
            p->stream_index = to;
            // The byte position belonged to the source file and means nothing in the new one; -1
            // says unknown.
            p->pos = -1;
            if (int error = av_interleaved_write_frame(fOutput.context, p); error < 0)
                return ErrorFromAV(error, kErrFileNotFound);
        }
        // Releases packets of streams that are left out; a written packet is already blank here,
        // and releasing it again does no harm.
        av_packet_unref(p);
    }
    return kNoErr;
}

int32_t Exporter::Run(const std::string& source, const std::string& audioSource, const std::string& target)
{
    if (int32_t error = OpenInputs(source, audioSource))
        return error;
    if (int32_t error = OpenOutput(target))
        return error;
    int32_t result = fSettings.copyStreams ? Rewrap() : Transcode();
    // A stop that was noticed must not end in a finished file, even when the work itself returned
    // no error.
    if (result == kNoErr && fCancelled)
        result = kErrUserCanceled;
    if (result != kNoErr)
        return result;
    // The trailer completes the file; an MP4's index, for example, is written here, and without it
    // the file cannot be played.
    if (int error = av_write_trailer(fOutput.context); error < 0)
        return ErrorFromAV(error, kErrFileNotFound);
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here. The
    // result is checked before the file is marked as finished.
    if (int error = avio_closep(&fOutput.context->pb); error < 0)
        return ErrorFromAV(error, kErrFileNotFound);
    fOutput.finished = true;
    return kNoErr;
}

}  // namespace

// An empty `audioSource` takes the sound from `source`. The target may not be the source's path,
// because opening it for writing would empty the movie while it is being read. The exporter lives
// for this call only, so `progress` safely outlasts it.
int32_t ExportMovie(const std::string& source, const std::string& audioSource, const std::string& target,
                    const MovieExportSettings& settings, const MovieExportProgress& progress)
{
    if (source.empty() || target.empty() || target == source)
        return kErrParam;
    Exporter exporter(settings, progress);
    return exporter.Run(source, audioSource, target);
}

}  // namespace platform::media
