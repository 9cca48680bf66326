#pragma once

#include "MediaGraphTesting.h"

#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaThread.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A chain of conversion threads joined by queues and ended by a collecting consumer, run to its end.
// Threads handed to it belong to it until Run starts them; then the thread layer ends them.
class CodecChain {
public:
    CodecChain();
    ~CodecChain();
    CodecChain(const CodecChain&) = delete;
    CodecChain& operator=(const CodecChain&) = delete;

    CMediaEncoderBufferQueues* Queue(int32_t size, int32_t count, MediaEncoderBufferType type);
    template <class T>
    T* Add(T* thread)
    {
        fThreads.push_back(thread);
        return thread;
    }
    // The consumer that collects `queue`.
    void Collect(CMediaEncoderBufferQueues* queue);
    // Every queue asks `cancel` in its waits.
    void SetCancelCheck(CMediaCancelCheck* cancel);
    // Initialises and starts every thread, then serves them until none is left: the first error of the
    // graph (or of an Initialize), 0 when all went well.
    int32_t Run(double seconds = 240);
    // Starts the chain without waiting for it.
    int32_t Start();
    bool WaitForEnd(double seconds = 240);
    int32_t Error() const { return fController.Error(); }

    const std::vector<uint8_t>& Output() const { return fOut->bytes; }
    std::shared_ptr<Collected> Out() const { return fOut; }
    const std::vector<std::unique_ptr<CMediaEncoderBufferQueues>>& Queues() const { return fQueues; }

private:
    GraphController fController;
    std::vector<std::unique_ptr<CMediaEncoderBufferQueues>> fQueues;
    std::vector<CMediaThread*> fThreads;
    std::shared_ptr<Collected> fOut = std::make_shared<Collected>();
    bool fStarted = false;
};

// ffmpeg's grainy test picture: testsrc2 with temporal noise, as a lavfi source of `size` at `rate`.
std::string GrainySource(const std::string& size, const std::string& rate);
// Runs ffmpeg with `arguments` (without the leading "ffmpeg -v error -y"); throws on failure.
void Ffmpeg(const std::string& arguments);
// ffprobe's key=value answers for the first stream of `kind` ("v" or "a"); -count_frames when `count`.
std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& kind,
                                               bool count = true);
// ffmpeg's mean PSNR (all planes) of `ours` against `reference` after `referenceFilter` is applied to the
// reference; frames are compared in order, as many as both have.
double PsnrAgainst(const std::filesystem::path& ours, const std::filesystem::path& reference,
                   const std::string& referenceFilter);
// ffmpeg's own MPEG encode of `source` (after `filter`) at the bit rates, buffer and GOP of `video`, for
// comparing quality at equal cost.
void FfmpegEncode(const std::filesystem::path& source, const std::string& filter,
                  const TMediaSettingsVideo& video, const std::filesystem::path& out);
// The error output of decoding the whole file with ffmpeg: empty when it decodes cleanly.
std::string DecodeErrors(const std::filesystem::path& file);
// Picture start codes of an MPEG video elementary stream.
int32_t CountPictures(const std::vector<uint8_t>& stream);
