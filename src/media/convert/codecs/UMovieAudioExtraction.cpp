/*
 * Delivers a movie's sound as linear PCM through a session: Begin opens the movie and hands out
 * the session, and each FillBuffer call reads at its current frame and moves it on by what was
 * read.
 */
#include "media/convert/codecs/UMovieAudioExtraction.h"

#include "platform/Errors.h"

namespace UMovieAudioExtraction {

Session::Session(std::unique_ptr<platform::media::MoviePcm> pcm, const Format& format)
    : fPcm(std::move(pcm)), fFormat(format)
{
}

bool IsAvailable()
{
    return true;
}

int32_t Begin(const std::string& moviePath, const Format& format, std::unique_ptr<Session>& session)
{
    // Emptied first, so that a refused format or a failed open leaves no session behind.
    session.reset();
    if (format.bitsPerSample != 16 || format.channels < 1 || format.channels > 8 || format.sampleRate <= 0)
        return kErrParam;
    std::unique_ptr<platform::media::MoviePcm> pcm;
    const int32_t opened =
        platform::media::MoviePcm::Open(moviePath, format.sampleRate, format.channels, pcm);
    if (opened != kNoErr)
        return opened;
    session = std::make_unique<Session>(std::move(pcm), format);
    return kNoErr;
}

void End(std::unique_ptr<Session>& session)
{
    session.reset();
}

int32_t FillBuffer(Session& session, int32_t& frames, std::span<uint8_t> out)
{
    // Counted in 64 bits, where no int32_t frame count overflows: 1024 stereo frames need 4096
    // bytes.
    const int64_t bytes = int64_t(std::max(frames, 0)) * 2 * session.OutputFormat().channels;
    if (bytes > int64_t(out.size())) {
        frames = 0;
        return kErrParam;
    }
    const int32_t got = session.Pcm().Read(session.CurrentFrame(), out.first(size_t(bytes)));
    if (got < 0) {
        frames = 0;
        return got;
    }
    frames = got;
    session.SetCurrentFrame(session.CurrentFrame() + got);
    return kNoErr;
}

}  // namespace UMovieAudioExtraction
