#pragma once

#include "core/threads/CThread.h"
#include "media/convert/threads/CMediaCancelCheck.h"
#include "media/convert/threads/CMediaEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaLeafThread.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// The main thread's part while a graph runs: turns for the workers and the requests they make of it,
// until `done` holds or `seconds` pass. False on the timeout.
bool ServeUntil(const std::function<bool()>& done, double seconds = 30);

// What a consumer took, kept beyond the thread, which the layer destroys as it ends.
struct Collected {
    std::vector<uint8_t> bytes;
    std::atomic<bool> sawEOD{false};
    std::atomic<int64_t> taken{0};
};

// A consumer that keeps every byte of its queue, up to the marker. With a failure set, it fails with
// that code once it has taken `failAfter` bytes.
class CollectingConsumer : public CMediaConsumer {
public:
    explicit CollectingConsumer(std::shared_ptr<Collected> out) : fOut(std::move(out)) {}
    int32_t Consume() override;

    int32_t fReadSize = 7001;  // odd, so reads straddle buffers
    int64_t fFailAfter = -1;
    int32_t fFailure = 0;

private:
    std::shared_ptr<Collected> fOut;
};

// An encoder that copies its source to its destination in reads of `fReadSize` bytes.
class CopyingEncoder : public CMediaEncoder {
public:
    int32_t EncodeSelf() override;
    int32_t fReadSize = 4096;
};

// A controller that the media threads made while it lives join; it kills them all when one fails.
class GraphController {
public:
    GraphController();
    ~GraphController();
    GraphController(const GraphController&) = delete;
    GraphController& operator=(const GraphController&) = delete;

    CThreadController& Get() { return *fController; }
    // Serves the main thread until no thread of the graph is left; false on the timeout.
    bool RunToEnd(double seconds = 60);
    // The first failure of the graph, 0 when none.
    int32_t Error() const;

private:
    std::unique_ptr<CThreadController> fController;
};

// Cancels every wait that asks it once Cancel was called.
class TestCancel : public CMediaCancelCheck {
public:
    void CheckCancel() override;
    void Cancel() { fCancelled = true; }
    std::atomic<int32_t> fChecks{0};

private:
    std::atomic<bool> fCancelled{false};
};

// A grainy MPEG-2 program stream of odd size, made once per test program by ffmpeg.
const std::filesystem::path& SampleProgramStream();
