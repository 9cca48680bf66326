/*
 * Runs chains of conversion threads for tests and judges their output with ffmpeg and ffprobe.
 * Queues and threads are set up first; Start then initialises and starts the threads, the
 * controller serves them to the end, and the collected bytes and first error are left to read. The
 * free functions build command lines and turn the tools' printed text into values a test can
 * compare.
 */
#include "CodecChainTesting.h"

#include "support/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

CodecChain::CodecChain() = default;

CodecChain::~CodecChain()
{
    // Threads that never started, as after a failed Initialize, are still owned here. Started ones
    // are not deleted but waited for, because they use the queues that go away with this object.
    if (!fStarted)
        for (CMediaThread* thread : fThreads)
            delete thread;
    WaitForEnd(30);
    for (auto& queue : fQueues)
        queue->SetCancelCheck(nullptr);
}

CMediaEncoderBufferQueues* CodecChain::Queue(int32_t size, int32_t count, MediaEncoderBufferType type)
{
    // Held by pointer, so the address returned stays good when the vector grows.
    fQueues.push_back(std::make_unique<CMediaEncoderBufferQueues>(size, count, type));
    return fQueues.back().get();
}

void CodecChain::Collect(CMediaEncoderBufferQueues* queue)
{
    auto* consumer = new CollectingConsumer(fOut);
    consumer->SetQueues(queue);
    fThreads.push_back(consumer);
}

// Reaches only the queues made so far, so call it after the last Queue.
void CodecChain::SetCancelCheck(CMediaCancelCheck* cancel)
{
    for (auto& queue : fQueues)
        queue->SetCancelCheck(cancel);
}

int32_t CodecChain::Start()
{
    // All threads are initialised before any is started, so an error here leaves none running.
    for (CMediaThread* thread : fThreads)
        if (const int32_t error = thread->Initialize()) {
            ADD_FAILURE() << thread->GetThreadName() << " did not initialise: " << error;
            return error;
        }
    fStarted = true;
    for (CMediaThread* thread : fThreads)
        thread->Start();
    return 0;
}

bool CodecChain::WaitForEnd(double seconds)
{
    return !fStarted || fController.RunToEnd(seconds);
}

int32_t CodecChain::Run(double seconds)
{
    // The controller has not seen an Initialize error, so it is returned directly.
    if (const int32_t error = Start())
        return error;
    EXPECT_TRUE(WaitForEnd(seconds)) << "the chain did not end";
    return Error();
}

std::string GrainySource(const std::string& size, const std::string& rate)
{
    return "-f lavfi -i \"testsrc2=size=" + size + ":rate=" + rate + ",noise=alls=14:allf=t+u\"";
}

void Ffmpeg(const std::string& arguments)
{
    ShellOutput("ffmpeg -nostdin -v error -y " + arguments);
}

std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& kind,
                                               bool count)
{
    const std::string entries =
        kind == "v" ? "stream=codec_name,width,height,r_frame_rate,display_aspect_ratio,nb_read_frames,"
                      "sample_aspect_ratio,field_order"
                    : "stream=codec_name,sample_rate,channels,nb_read_frames,duration";
    const std::string text =
        ShellOutput("ffprobe -v error -select_streams " + kind + ":0 " + (count ? "-count_frames " : "") +
                    "-show_entries " + entries + " -of default=nw=1 " + Quoted(file.string()));
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Split at the first equals sign; a line without one is dropped, and a missing stream
        // gives an empty map.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

double PsnrAgainst(const std::filesystem::path& ours, const std::filesystem::path& reference,
                   const std::string& referenceFilter)
{
    const std::string text =
        ShellOutput("ffmpeg -nostdin -hide_banner -i " + Quoted(ours.string()) + " -i " +
                    Quoted(reference.string()) + " -lavfi \"[1:v]" + referenceFilter +
                    ",format=yuv420p[r];[0:v]format=yuv420p[o];[o][r]psnr\" -f null - 2>&1");
    // The psnr filter reports through ffmpeg's log, hence no -v error above. From "average:38.52
    // min:" the text between the 8-character label and the next space is 38.52. Identical pictures
    // give "inf", read as 100; no report gives 0.
    const auto at = text.find("average:");
    if (at == std::string::npos)
        return 0;
    const std::string value = text.substr(at + 8, text.find(' ', at + 8) - at - 8);
    return value == "inf" ? 100 : std::stod(value);
}

void FfmpegEncode(const std::filesystem::path& source, const std::string& filter,
                  const TMediaSettingsVideo& video, const std::filesystem::path& out)
{
    const std::string codec = video.mFormat == kMediaSettingsVideoFormatMPEG1 ? "mpeg1video" : "mpeg2video";
    // ffmpeg takes -bufsize in bits, hence the 8. An anchor distance of 3 means two B pictures; 1
    // or 0 means none, and max keeps the count from going negative.
    Ffmpeg("-i " + Quoted(source.string()) + " -vf " + filter + " -c:v " + codec + " -b:v " +
           std::to_string(video.mBitRateAverage) + " -maxrate " + std::to_string(video.mBitRateMax) +
           " -bufsize " + std::to_string(video.mVBVBufferSize * 8) + " -g " + std::to_string(video.mGOPSize) +
           " -bf " + std::to_string(std::max(0, video.mAnchorDistance - 1)) + " -an -f " + codec + " " +
           Quoted(out.string()));
}

std::string DecodeErrors(const std::filesystem::path& file)
{
    return Shell("ffmpeg -nostdin -v error -i " + Quoted(file.string()) + " -f null - 2>&1").output;
}

int32_t CountPictures(const std::vector<uint8_t>& stream)
{
    int32_t count = 0;
    // Adding to i rather than subtracting from the size keeps streams under four bytes from
    // wrapping round; they count 0. The fourth byte must be 0, as slices and headers share the 0,
    // 0, 1 prefix.
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0)
            ++count;
    return count;
}
