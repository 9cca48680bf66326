/*
 * Builds a QuickTime movie from a list of songs by muxing PNG pictures and 16-bit big-endian PCM
 * through libavformat. WriteSongsMovie checks its arguments and runs Write on the temporary path
 * that WriteMovieAside hands it. Write takes the parts in order: CopySound pulls a song's samples,
 * resampling them when the rates differ, silence for the pause follows, and the page goes in last,
 * once its length is known. The Writer's count of sound frames is the one clock, from which page
 * times are derived, so pictures and sound cannot drift apart.
 */
#include "platform/media/SongsMovie.h"

#include "platform/Errors.h"
#include "platform/media/LibavHandles.h"
#include "platform/media/MovieSound.h"
#include "platform/media/PcmResampler.h"
#include "platform/media/StillMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace platform::media {

namespace {

constexpr int kTicksPerSecond = 90000;
constexpr int kChannels = 2;
constexpr int32_t kChunkFrames = 8192;

// Open must succeed before anything else is called, and Finish comes last. WritePage and
// WriteSound share fPacket, so each has to leave it empty for the other.
class Writer {
public:
    Writer(const SongsMovieFormat& format) : fFormat(format) {}

    int32_t Open(const char* path, const QImage& firstPage)
    {
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "mov", path) < 0 || !raw)
            return kErrNotEnoughMemory;
        fOutput.reset(raw);
        const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
        if (!png)
            return kErrUnimplemented;
        fPictures.reset(avcodec_alloc_context3(png));
        fFrame.reset(av_frame_alloc());
        fPacket.reset(av_packet_alloc());
        if (!fPictures || !fFrame || !fPacket)
            return kErrNotEnoughMemory;
        // Every page takes the first page's size, so the movie has one picture size.
        fWidth = firstPage.width();
        fHeight = firstPage.height();
        fPictures->width = fWidth;
        fPictures->height = fHeight;
        fPictures->pix_fmt = AV_PIX_FMT_RGB24;
        fPictures->time_base = AVRational{1, kTicksPerSecond};
        fPictures->sample_aspect_ratio = AVRational{fFormat.pixelAspectWidth, fFormat.pixelAspectHeight};
        // Has to be set before avcodec_open2, since the encoder decides there whether its headers
        // go into extradata or into the packets.
        if (fOutput->oformat->flags & AVFMT_GLOBALHEADER)
            fPictures->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(fPictures.get(), png, nullptr);
        if (result < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        // The streams belong to fOutput, so the plain pointers are not freed here and are valid
        // only as long as it lives.
        fVideo = avformat_new_stream(fOutput.get(), nullptr);
        fAudio = avformat_new_stream(fOutput.get(), nullptr);
        if (!fVideo || !fAudio)
            return kErrNotEnoughMemory;
        // Only a request: avformat_write_header may choose another time base for the stream, which
        // is why WritePage rescales its packets.
        fVideo->time_base = fPictures->time_base;
        fVideo->sample_aspect_ratio = fPictures->sample_aspect_ratio;
        if ((result = avcodec_parameters_from_context(fVideo->codecpar, fPictures.get())) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        AVCodecParameters* sound = fAudio->codecpar;
        sound->codec_type = AVMEDIA_TYPE_AUDIO;
        sound->codec_id = AV_CODEC_ID_PCM_S16BE;
        sound->sample_rate = fFormat.sampleRate;
        av_channel_layout_default(&sound->ch_layout, kChannels);
        sound->bits_per_coded_sample = 16;
        // Bytes in one stereo frame, 4. The bit rate below is, at 44100 Hz, 44100 * 2 * 16 =
        // 1411200.
        sound->block_align = kChannels * 2;
        sound->bit_rate = int64_t(fFormat.sampleRate) * kChannels * 16;
        // One tick is one sound frame, so WriteSound can use its frame count directly as the
        // packet's time.
        fAudio->time_base = AVRational{1, fFormat.sampleRate};
        if ((result = avio_open(&fOutput->pb, path, AVIO_FLAG_WRITE)) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        if ((result = avformat_write_header(fOutput.get(), nullptr)) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        return kNoErr;
    }

    // The page from the sound frame `startFrame` on, for `frames` frames.
    int32_t WritePage(const QImage& page, int64_t startFrame, int64_t frames)
    {
        // scaled() without an aspect mode stretches, so a page of other proportions than the first
        // is distorted rather than given borders. RGB888 has the byte order of AV_PIX_FMT_RGB24,
        // which lets the rows be copied as they are.
        const QImage rgb = OpaquePicture(page.scaled(fWidth, fHeight)).convertToFormat(QImage::Format_RGB888);
        if (rgb.isNull())
            return kErrNotEnoughMemory;
        fFrame.reset(av_frame_alloc());
        if (!fFrame)
            return kErrNotEnoughMemory;
        fFrame->format = AV_PIX_FMT_RGB24;
        fFrame->width = fWidth;
        fFrame->height = fHeight;
        int result = av_frame_get_buffer(fFrame.get(), 0);
        if (result < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        // Copied row by row because both sides may pad their rows differently: at a width of 10
        // the pixels take 30 bytes, while a QImage row takes 32.
        for (int y = 0; y < fHeight; ++y)
            std::memcpy(fFrame->data[0] + size_t(y) * size_t(fFrame->linesize[0]), rgb.constScanLine(y),
                        size_t(fWidth) * 3);
        const int64_t start = Ticks(startFrame);
        fFrame->pts = start;
        if ((result = avcodec_send_frame(fPictures.get(), fFrame.get())) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        // Runs until the encoder answers EAGAIN, meaning it wants another frame; that is the
        // normal end. The last call also leaves fPacket blank for WriteSound.
        while ((result = avcodec_receive_packet(fPictures.get(), fPacket.get())) == 0) {
            fPacket->stream_index = fVideo->index;
            fPacket->pts = fPacket->dts = start;
            // The difference of two rounded times, not the rounded length, so that a page ends
            // exactly where the next begins. At 44100 Hz, 5 frames from frame 20 run from tick 40
            // to tick 51, 11 ticks, where Ticks(5) alone gives 10.
            fPacket->duration = Ticks(startFrame + frames) - start;
            av_packet_rescale_ts(fPacket.get(), fPictures->time_base, fVideo->time_base);
            if ((result = av_write_frame(fOutput.get(), fPacket.get())) < 0)
                return ErrorFromAV(result, kErrFolderNotFound);
        }
        return result == AVERROR(EAGAIN) ? kNoErr : ErrorFromAV(result, kErrFolderNotFound);
    }

    // Native 16-bit stereo frames, written big-endian.
    int32_t WriteSound(const int16_t* samples, int32_t frames)
    {
        // Nothing to write is no failure: the resampler may have no frames ready for a chunk.
        if (frames <= 0)
            return kNoErr;
        int result = av_new_packet(fPacket.get(), frames * kChannels * 2);
        if (result < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        uint8_t* out = fPacket->data;
        // The high byte goes first whatever the machine's own order: -2 is 0xFFFE and becomes FF
        // FE.
        for (int32_t i = 0; i < frames * kChannels; ++i) {
            const auto value = uint16_t(samples[i]);
            *out++ = uint8_t(value >> 8);
            *out++ = uint8_t(value);
        }
        fPacket->stream_index = fAudio->index;
        // Stamped with the count before this packet is added, so the sound packets follow one
        // another without gaps.
        fPacket->pts = fPacket->dts = fSoundFrames;
        fPacket->duration = frames;
        fSoundFrames += frames;
        result = av_write_frame(fOutput.get(), fPacket.get());
        // av_write_frame leaves the packet with its caller, so the data is released here, also
        // when writing failed.
        av_packet_unref(fPacket.get());
        return result < 0 ? ErrorFromAV(result, kErrFolderNotFound) : kNoErr;
    }

    // Goes out in chunks: 20000 frames become 8192, 8192 and 3616. Zero or a negative count writes
    // nothing, which CopySound relies on.
    int32_t WriteSilence(int64_t frames)
    {
        const std::vector<int16_t> zeros(size_t(kChunkFrames) * kChannels, 0);
        while (frames > 0) {
            const auto count = int32_t(std::min<int64_t>(frames, kChunkFrames));
            if (const int32_t result = WriteSound(zeros.data(), count))
                return result;
            frames -= count;
        }
        return kNoErr;
    }

    int32_t Finish()
    {
        // Puts the encoder into draining; WritePage has already taken the packets of its pages, so
        // none are collected here.
        int result = avcodec_send_frame(fPictures.get(), nullptr);
        if (result < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        if ((result = av_write_trailer(fOutput.get())) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        // Closing flushes what is still buffered, so a write error can first show up here and has
        // to be reported.
        if ((result = avio_closep(&fOutput->pb)) < 0)
            return ErrorFromAV(result, kErrFolderNotFound);
        return kNoErr;
    }

    int64_t SoundFrames() const { return fSoundFrames; }

private:
    // Rounds down. Multiplying first keeps the precision: frame 22050 at 44100 Hz gives 45000.
    int64_t Ticks(int64_t frame) const { return frame * kTicksPerSecond / fFormat.sampleRate; }

    SongsMovieFormat fFormat;
    std::unique_ptr<AVFormatContext, OutputFree> fOutput;
    std::unique_ptr<AVCodecContext, CodecContextFree> fPictures;
    std::unique_ptr<AVFrame, FrameFree> fFrame;
    std::unique_ptr<AVPacket, PacketFree> fPacket;
    AVStream* fVideo = nullptr;
    AVStream* fAudio = nullptr;
    int fWidth = 0;
    int fHeight = 0;
    // Sound frames written so far, pauses included; also the start of the next song and its page.
    int64_t fSoundFrames = 0;
};

// The song's sound into the movie at the movie's rate.
int32_t CopySound(MovieSound& sound, int32_t rate, Writer& writer)
{
    std::vector<int16_t> read(size_t(kChunkFrames) * kChannels);
    // At equal rates the samples are passed through untouched, with no filter and no rounding.
    if (sound.SampleRate() == rate) {
        for (int64_t at = 0;;) {
            const int32_t got = sound.Read(at, read.data(), kChunkFrames);
            if (got < 0)
                return got;
            if (got == 0)
                return kNoErr;
            if (const int32_t result = writer.WriteSound(read.data(), got))
                return result;
            at += got;
        }
    }
    PcmResampler resampler(sound.SampleRate(), rate, kChannels);
    resampler.Restart();
    std::vector<float> in(read.size());
    // The chunk's share at the new rate plus 1024 spare frames for a chunk that yields more than
    // its share. From 48000 to 44100 Hz that is 7526 + 1024 = 8550.
    const int room = int(int64_t(kChunkFrames) * rate / sound.SampleRate()) + 1024;
    std::vector<float> out(size_t(room) * kChannels);
    std::vector<int16_t> converted(out.size());
    const auto send = [&](int frames) -> int32_t {
        // Clamped before the cast because filtering can overshoot and full scale itself does not
        // fit: 1.0 gives 32768, stored as 32767.
        for (size_t i = 0; i < size_t(frames) * kChannels; ++i)
            converted[i] = int16_t(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f));
        return writer.WriteSound(converted.data(), frames);
    };
    int64_t made = 0;
    for (int64_t at = 0;;) {
        const int32_t got = sound.Read(at, read.data(), kChunkFrames);
        if (got < 0)
            return got;
        if (got == 0) {
            // The filter holds back its last frames: the song ends on the length its frames give.
            const int64_t length = at * rate / sound.SampleRate();
            // A song of 96000 frames at 48000 Hz must last 88200 at 44100; if 88150 were made, 50
            // silent frames fill the rest.
            return writer.WriteSilence(length - made);
        }
        for (size_t i = 0; i < size_t(got) * kChannels; ++i)
            in[i] = float(read[i]) / 32768.0f;
        const int ready = resampler.Process(in.data(), got, out.data(), room);
        if (const int32_t result = send(ready))
            return result;
        made += ready;
        at += got;
    }
}

int32_t Write(const char* path, const std::vector<SongsMoviePart>& parts, const SongsMovieFormat& format,
              const SongsMovieProgress& progress)
{
    Writer writer(format);
    if (const int32_t result = writer.Open(path, parts.front().page))
        return result;
    int32_t done = 0;
    for (const SongsMoviePart& part : parts) {
        std::unique_ptr<MovieSound> sound;
        if (const int32_t result = MovieSound::Open(part.sound, sound))
            return result;
        // Noted before the song is copied, as WriteSound moves the count on.
        const int64_t start = writer.SoundFrames();
        if (const int32_t result = CopySound(*sound, format.sampleRate, writer))
            return result;
        // A negative pause counts as none; 45000 ticks at 44100 Hz give 22050 frames.
        if (const int32_t result = writer.WriteSilence(std::max<int64_t>(0, part.pauseTicks) *
                                                       format.sampleRate / kTicksPerSecond))
            return result;
        // Comes after the sound and the pause because only now is the page's length known, and it
        // covers both.
        if (const int32_t result = writer.WritePage(part.page, start, writer.SoundFrames() - start))
            return result;
        // Also asked after the last song, so a false there still cancels, before the trailer is
        // written.
        if (progress && !progress(++done))
            return kErrUserCanceled;
    }
    return writer.Finish();
}

}  // namespace

int32_t WriteSongsMovie(const std::string& path, const std::vector<SongsMoviePart>& parts,
                        const SongsMovieFormat& format, const SongsMovieProgress& progress)
{
    // Write and Writer depend on these checks: parts.front() needs a part, and Ticks divides by
    // the sample rate.
    if (path.empty() || parts.empty() || format.sampleRate <= 0 || format.pixelAspectWidth <= 0 ||
        format.pixelAspectHeight <= 0)
        return kErrParam;
    for (const SongsMoviePart& part : parts)
        if (part.page.isNull() || part.sound.empty())
            return kErrParam;
    // Exceptions are turned into error codes inside the callback, so none passes through
    // WriteMovieAside. bad_alloc is caught first because it is itself a std::exception.
    return WriteMovieAside(path, [&](const char* temporary) -> int32_t {
        try {
            return Write(temporary, parts, format, progress);
        } catch (const std::bad_alloc&) {
            return kErrNotEnoughMemory;
        } catch (const std::exception&) {
            return kErrIO;  // the resampler refused the song's rate
        }
    });
}

}  // namespace platform::media
