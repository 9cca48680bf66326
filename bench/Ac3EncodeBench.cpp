// Encodes a sound file into an AC-3 stream through the encoder socket and reports the seconds it took:
//   ac3_encode_bench IN OUT [--kbps N]
// The file is read as the program reads any sound file, at its own rate, as 64-bit floats, and pushed
// into the encoder as the pipeline pushes any stream into a sink. The encoder takes one or two channels,
// so a source of more passes the pipeline's channel stage first, which keeps its first two channels
// (front left and right) as the stereo pair. The default rate is 192 kbit/s. OUT is written aside and
// renamed into place once whole, so a failure leaves nothing behind.
#include "BenchSupport.h"
#include "audio/files/CSoundFile.h"
#include "audio/pipeline/CAC3EncoderSocket.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// The frames the pipeline moves at a time: a whole number of AC-3 blocks.
constexpr int32_t kPushFrames = 16 * CAC3EncoderSocket::kBlockFrames;

int Usage()
{
    std::cerr << "usage: ac3_encode_bench IN OUT [--kbps N]\n";
    return 2;
}

// A sound file's frames in its reader's output mode, as a source of the pipeline.
class SoundFileSource : public CSoundPullSocket {
public:
    explicit SoundFileSource(std::unique_ptr<CSoundFile> reader)
        : CSoundPullSocket(CSoundTraits(CSampleType::kFloat64, int(reader->GetOutputMode().mChannelsPerFrame),
                                        int(reader->GetOutputMode().mSampleRate))),
          fReader(std::move(reader))
    {
    }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position == kCurrentPosition)
            position = fPosition;
        const auto count = int32_t(std::clamp<int64_t>(fReader->GetOutputFrameCount() - position, 0, frames));
        fReader->ReadCDFrames(position, count, static_cast<char*>(buffer));
        fPosition = position + count;
        return count;
    }
    int64_t GetFrameCount() const override { return fReader->GetOutputFrameCount(); }

private:
    std::unique_ptr<CSoundFile> fReader;
    int64_t fPosition = 0;
};

// The bytes of a stream, into a file that is closed explicitly.
class FileSink : public CDataPushSocket {
public:
    explicit FileSink(const std::string& path) : CDataPushSocket(1), fFile(std::fopen(path.c_str(), "wb"))
    {
        if (!fFile)
            LException::Throw(kErrIO);
    }
    ~FileSink() override
    {
        if (fFile)
            std::fclose(fFile);
    }

    int32_t Write(const void* buffer, int32_t frames, int64_t) override
    {
        if (frames > 0 && std::fwrite(buffer, 1, size_t(frames), fFile) != size_t(frames))
            LException::Throw(kErrIO);
        return frames;
    }
    void Close()
    {
        std::FILE* file = fFile;
        fFile = nullptr;
        if (std::fclose(file) != 0)
            LException::Throw(kErrIO);
    }

private:
    std::FILE* fFile = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return Usage();
    const std::string in = argv[1];
    const std::string out = argv[2];
    int kbps = 192;
    if (argc == 5) {
        if (std::string(argv[3]) != "--kbps")
            return Usage();
        kbps = std::atoi(argv[4]);
    }
    bench::AsideOutput aside(out);
    try {
        const auto started = std::chrono::steady_clock::now();
        const TFSSpec file = TFSSpec::FromPOSIXPath(in);
        const AudioStreamBasicDescription native =
            CSoundFile::OpenSoundFile(file, kSoundModeCD)->GetNativeMode();
        const int channels = int(native.mChannelsPerFrame);
        const AudioStreamBasicDescription mode = CreateSoundMode(int32_t(native.mSampleRate), channels, 64,
                                                                 int32_t(kSoundFlagFloat | kSoundFlagPacked));
        const TRackPtr<SoundFileSource> source(new SoundFileSource(CSoundFile::OpenSoundFile(file, mode)));
        const TRackPtr<FileSink> sink(new FileSink(aside.Path().string()));
        const TRackPtr<CAC3EncoderSocket> encoder(new CAC3EncoderSocket(
            sink, int(native.mSampleRate),
            channels == 1 ? CAC3EncoderSocket::kMono : CAC3EncoderSocket::kStereo, kbps, false));
        source->PushSoundTo(encoder, 0, kPushFrames, nullptr);
        encoder->Finish();
        sink->Close();
        aside.Commit();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::printf("%d channels as %d at %d kbit/s: %.3f s\n", channels, encoder->GetChannels(), kbps,
                    took.count());
        return 0;
    } catch (...) {
        const int32_t error = CurrentExceptionCode();
        std::cerr << "ac3_encode_bench: " << in << ": error " << error << "\n";
        return 1;
    }
}
