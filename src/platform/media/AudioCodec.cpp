/*
 * Encodes Layer II through twolame and Layer III through LAME, and decodes all three MPEG audio
 * layers through libavcodec. Mp2Encoder takes its settings once in Create; Encode and Finish then
 * append to the caller's vector, which they grow to a worst-case size and cut to what was written.
 * LameEncoder hands its calls straight to LAME, so its caller sets the parameters, calls
 * InitParams, encodes and flushes, in that order. MpegAudioDecoder::Feed cuts the incoming bytes
 * into frames with a parser, opens the decoder that the first usable frame calls for, and appends
 * what it decodes.
 */
#include "platform/media/AudioCodec.h"

#include "platform/Errors.h"
#include "platform/media/LibraryLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}
#include <lame/lame.h>
#include <twolame.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::media {

// ---------------------------------------------------------------------------------------------------
// Layer II

struct Mp2Encoder::State {
    // Owned here once Create has stored it; the destructor passes its address because
    // twolame_close also clears the pointer.
    twolame_options* options = nullptr;
    ~State() { twolame_close(&options); }
};

namespace {

// twolame's worst case for one call: 1.25 x samples + 7200 bytes, as its documentation gives.
size_t Mp2Room(size_t frames)
{
    // For one Layer II frame of 1152 samples this gives 1440 + 7200 = 8640 bytes.
    return frames * 5 / 4 + 7200;
}

// The library's default hearing model makes its encoding about twice as slow as its simplest one, which
// weighs each band by the masking of its own peak. At the discs' rates the simplest still leaves less
// noise in the decoded sound than ffmpeg's own Layer II encoder (about 19 dB against under 18 on pink
// noise and a tone at 224 kbit/s, the default near 20).
constexpr int kMp2PsychoModel = 0;
// About what the encoder's set-up takes of memory (its tables and its psychoacoustic model's).
constexpr size_t kMp2SetUpBytes = 512 * 1024;

// Mode 0 and unlisted numbers follow the channel count. An explicit mode is not checked against
// the channels here; Create does that with the result.
TWOLAME_MPEG_mode Mp2Mode(int32_t mode, int32_t channels)
{
    switch (mode) {
    case 1: return TWOLAME_STEREO;
    case 2: return TWOLAME_JOINT_STEREO;
    case 3: return TWOLAME_DUAL_CHANNEL;
    case 4: return TWOLAME_MONO;
    default: return channels == 1 ? TWOLAME_MONO : TWOLAME_STEREO;
    }
}

}  // namespace

bool Mp2Encoder::IsAvailable()
{
    return true;
}

Mp2Encoder::Mp2Encoder() : fState(std::make_unique<State>()) {}
Mp2Encoder::~Mp2Encoder() = default;

int32_t Mp2Encoder::Create(const Settings& settings, std::unique_ptr<Mp2Encoder>& encoder)
{
    // Emptied first, so that a failed call leaves the caller with null and not with an earlier
    // encoder.
    encoder.reset();
    // The library counts in kilobits: 224000 is passed on as 224, while 224500 is refused here
    // instead of being silently cut to 224.
    if (settings.channels < 1 || settings.channels > 2 || settings.bitRate <= 0 || settings.bitRate % 1000)
        return kErrParam;
    std::unique_ptr<Mp2Encoder> made(new Mp2Encoder());
    twolame_options* options = twolame_init();
    if (!options)
        return kErrNotEnoughMemory;
    // From here on the state owns the options, so the early returns below close them when `made`
    // is destroyed.
    made->fState->options = options;
    made->fChannels = settings.channels;
    const TWOLAME_MPEG_mode mode = Mp2Mode(settings.mode, settings.channels);
    // Mono must go with one channel and the other modes with two: mode 4 with two channels fails
    // here, and so does mode 1 with one.
    if ((mode == TWOLAME_MONO) != (settings.channels == 1))
        return kErrParam;
    // The input and output rates are set alike so that the library does no resampling. The chain
    // stops at the first setting refused.
    if (twolame_set_num_channels(options, settings.channels) != 0 ||
        twolame_set_in_samplerate(options, settings.sampleRate) != 0 ||
        twolame_set_out_samplerate(options, settings.sampleRate) != 0 ||
        twolame_set_mode(options, mode) != 0 || twolame_set_bitrate(options, settings.bitRate / 1000) != 0 ||
        twolame_set_error_protection(options, settings.errorProtection ? 1 : 0) != 0 ||
        twolame_set_psymodel(options, kMp2PsychoModel) != 0 || twolame_set_verbosity(options, 0) != 0)
        return kErrParam;
    // Each setting was taken; the set-up also makes the encoder's tables.
    if (twolame_init_params(options) != 0)
        return MemoryRunsShort(kMp2SetUpBytes) ? kErrNotEnoughMemory : kErrParam;
    encoder = std::move(made);
    return kNoErr;
}

// The library keeps samples that do not yet fill a Layer II frame, so a successful call may append
// nothing; they come out with a later call or with Finish.
int32_t Mp2Encoder::Encode(std::span<const int16_t> interleaved, std::vector<uint8_t>& out)
{
    // Counts samples per channel: 2304 values in stereo are 1152 frames. A last value without its
    // partner is not passed on.
    const size_t frames = interleaved.size() / size_t(fChannels);
    if (frames == 0)
        return kNoErr;
    const size_t start = out.size();
    out.resize(start + Mp2Room(frames));
    const int made = twolame_encode_buffer_interleaved(fState->options, interleaved.data(), int(frames),
                                                       out.data() + start, int(out.size() - start));
    // Cuts the room back to the bytes written. A negative result counts as 0, which returns `out`
    // to its length before the call.
    out.resize(start + size_t(std::max(made, 0)));
    return made >= 0 ? kNoErr : MemoryRunsShort(kMp2SetUpBytes) ? kErrNotEnoughMemory : kErrParam;
}

int32_t Mp2Encoder::Finish(std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    // What is still held is less than one Layer II frame of 1152 samples, so the room for one
    // frame is enough.
    out.resize(start + Mp2Room(1152));
    const int made = twolame_encode_flush(fState->options, out.data() + start, int(out.size() - start));
    out.resize(start + size_t(std::max(made, 0)));
    return made < 0 ? kErrParam : kNoErr;
}

// ---------------------------------------------------------------------------------------------------
// Layer III

struct LameEncoder::Handle {};

namespace {

// No Handle object is ever made: the pointer is LAME's own flags under another type, which spares
// users of the header LAME's declarations.
lame_global_flags* Flags(LameEncoder::Handle* handle)
{
    return reinterpret_cast<lame_global_flags*>(handle);
}

// LAME takes the buffer's size as an int, so a larger span is reported as INT32_MAX bytes instead
// of wrapping to a negative number.
int Room(std::span<uint8_t> out)
{
    return int(std::min<size_t>(out.size(), size_t(INT32_MAX)));
}

}  // namespace

bool LameEncoder::IsAvailable()
{
    // Tried once per process by making and closing a handle; the static's initialisation is
    // thread-safe, and later calls return the stored answer.
    static const bool available = [] {
        lame_global_flags* flags = lame_init();
        if (!flags)
            return false;
        lame_close(flags);
        return true;
    }();
    return available;
}

std::unique_ptr<LameEncoder> LameEncoder::Init()
{
    lame_global_flags* flags = lame_init();
    if (!flags)
        return nullptr;
    std::unique_ptr<LameEncoder> encoder(new LameEncoder());
    // The encoder owns the flags from this point, and its destructor closes them.
    encoder->fHandle = reinterpret_cast<Handle*>(flags);
    return encoder;
}

LameEncoder::~LameEncoder()
{
    if (fHandle)
        lame_close(Flags(fHandle));
}

int LameEncoder::SetInSampleRate(int rate)
{
    return lame_set_in_samplerate(Flags(fHandle), rate);
}
int LameEncoder::SetOutSampleRate(int rate)
{
    return lame_set_out_samplerate(Flags(fHandle), rate);
}
int LameEncoder::SetNumChannels(int channels)
{
    return lame_set_num_channels(Flags(fHandle), channels);
}
int LameEncoder::SetQuality(int quality)
{
    return lame_set_quality(Flags(fHandle), quality);
}
int LameEncoder::SetMode(int mode)
{
    return lame_set_mode(Flags(fHandle), MPEG_mode(mode));
}
int LameEncoder::SetBitRate(int kilobitsPerSecond)
{
    return lame_set_brate(Flags(fHandle), kilobitsPerSecond);
}
int LameEncoder::SetWriteVbrTag(bool write)
{
    return lame_set_bWriteVbrTag(Flags(fHandle), write ? 1 : 0);
}
int LameEncoder::SetVbr(int mode)
{
    return lame_set_VBR(Flags(fHandle), vbr_mode(mode));
}
// Must follow the setters and precede the first encoding call, since LAME works out its internal
// configuration from the parameters here.
int LameEncoder::InitParams()
{
    return lame_init_params(Flags(fHandle));
}

int LameEncoder::EncodeBuffer(const int16_t* left, const int16_t* right, int frames, std::span<uint8_t> out)
{
    return lame_encode_buffer(Flags(fHandle), left, right, frames, out.data(), Room(out));
}

int LameEncoder::EncodeBufferInterleaved(const int16_t* interleaved, int frames, std::span<uint8_t> out)
{
    // The library does not write to the samples, though its declaration does not say so.
    return lame_encode_buffer_interleaved(Flags(fHandle), const_cast<int16_t*>(interleaved), frames,
                                          out.data(), Room(out));
}

int LameEncoder::EncodeBufferFloat(const float* left, const float* right, int frames, std::span<uint8_t> out)
{
    return lame_encode_buffer_float(Flags(fHandle), left, right, frames, out.data(), Room(out));
}

int LameEncoder::EncodeFlush(std::span<uint8_t> out)
{
    return lame_encode_flush(Flags(fHandle), out.data(), Room(out));
}

// Completes the bytes made so far but lets the same handle go on with more samples, as for tracks
// that follow without a gap; EncodeFlush ends the stream.
int LameEncoder::EncodeFlushNoGap(std::span<uint8_t> out)
{
    return lame_encode_flush_nogap(Flags(fHandle), out.data(), Room(out));
}

// ---------------------------------------------------------------------------------------------------
// Decoding

struct MpegAudioDecoder::State {
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parsing = nullptr;  // the parser's own context
    // Stays null until Feed has seen a frame and knows its layer.
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int layer = 0;

    // Also runs on a state that Create filled only in part; these library calls accept null
    // pointers.
    ~State()
    {
        av_parser_close(parser);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        avcodec_free_context(&parsing);
    }
};

MpegAudioDecoder::MpegAudioDecoder() : fState(std::make_unique<State>()) {}
MpegAudioDecoder::~MpegAudioDecoder() = default;

std::unique_ptr<MpegAudioDecoder> MpegAudioDecoder::Create()
{
    RouteLibraryLog();
    std::unique_ptr<MpegAudioDecoder> decoder(new MpegAudioDecoder());
    State& s = *decoder->fState;
    // libavcodec has one parser for all three layers, so asking for the Layer II one does not tie
    // the stream to that layer.
    s.parser = av_parser_init(AV_CODEC_ID_MP2);
    s.parsing = avcodec_alloc_context3(nullptr);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.parser || !s.parsing || !s.packet || !s.frame)
        return nullptr;
    return decoder;
}

namespace {

int16_t ToInt16(float sample)
{
    // Full scale is 32768, so 0.5 becomes 16384 and -1.0 becomes -32768; 1.0 would give 32768, one
    // too many for 16 bits, and is clamped to 32767.
    return int16_t(std::clamp(std::lround(sample * 32768.0f), -32768L, 32767L));
}

// Brings the decoder's packed or planar output into one interleaved order. Packed formats hold all
// channels in data[0], so sample 3 of channel 1 in stereo is at 3 * 2 + 1 = 7; planar ones have a
// plane per channel, indexed by the sample alone.
void AppendSamples(const AVFrame* frame, int channels, std::vector<int16_t>& samples)
{
    const int n = frame->nb_samples;
    const size_t start = samples.size();
    samples.resize(start + size_t(n) * channels);
    int16_t* out = samples.data() + start;
    const auto format = AVSampleFormat(frame->format);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            int16_t value = 0;
            switch (format) {
            case AV_SAMPLE_FMT_S16:
                value = reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c];
                break;
            case AV_SAMPLE_FMT_S16P:
                value = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i];
                break;
            case AV_SAMPLE_FMT_FLT:
                value = ToInt16(reinterpret_cast<const float*>(frame->data[0])[i * channels + c]);
                break;
            case AV_SAMPLE_FMT_FLTP:
                value = ToInt16(reinterpret_cast<const float*>(frame->extended_data[c])[i]);
                break;
            // Another format leaves the value at 0, so the frame keeps its length as silence.
            default: break;
            }
            out[size_t(i) * channels + c] = value;
        }
}

}  // namespace

// The parser keeps an unfinished frame between calls, so the caller may split the stream at any
// byte.
int32_t MpegAudioDecoder::Feed(std::span<const uint8_t> bytes, std::vector<int16_t>& samples)
{
    State& s = *fState;
    while (!bytes.empty()) {
        uint8_t* data = nullptr;
        int size = 0;
        const int used = av_parser_parse2(s.parser, s.parsing, &data, &size, bytes.data(), int(bytes.size()),
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return kErrIO;
        bytes = bytes.subspan(size_t(used));
        // A size of 0 means that no frame is complete yet; anything under 4 bytes cannot hold the
        // frame header read next.
        if (size < 4)
            continue;
        // The layer of the first frame picks the decoder; a stream keeps its layer.
        const int layer = 4 - ((data[1] >> 1) & 3);
        // The header's two layer bits count backwards: a second byte of 0xFD holds 2 and gives
        // layer 2, 0xFB holds 1 and gives layer 3. The reserved value 0 gives 4 and is passed
        // over.
        if (layer < 1 || layer > 3)
            continue;
        if (!s.context) {
            const AVCodecID id = layer == 1   ? AV_CODEC_ID_MP1
                                 : layer == 2 ? AV_CODEC_ID_MP2
                                              : AV_CODEC_ID_MP3;
            const AVCodec* codec = avcodec_find_decoder(id);
            if (!codec)
                return kErrIO;
            s.context = avcodec_alloc_context3(codec);
            if (!s.context || avcodec_open2(s.context, codec, nullptr) < 0)
                return kErrIO;
            s.layer = layer;
        }
        // The open decoder handles one layer, so a frame that claims another, such as a false sync
        // in damaged data, is dropped.
        if (layer != s.layer)
            continue;
        // The packet only borrows the parser's bytes. It has no buffer reference, so the library
        // copies them when the packet is sent.
        s.packet->data = data;
        s.packet->size = size;
        if (avcodec_send_packet(s.context, s.packet) < 0)
            continue;  // a damaged frame
        while (avcodec_receive_frame(s.context, s.frame) == 0) {
            const int channels = s.frame->ch_layout.nb_channels;
            // The first decoded frame fixes the rate and channel count. Later frames that differ
            // are left out, so `samples` never mixes two layouts.
            if (channels > 0 &&
                (fChannels == 0 || (channels == fChannels && s.frame->sample_rate == fRate))) {
                fRate = s.frame->sample_rate;
                fChannels = channels;
                AppendSamples(s.frame, channels, samples);
            }
            av_frame_unref(s.frame);
        }
    }
    return kNoErr;
}

}  // namespace platform::media
