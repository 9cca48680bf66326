// Splits a DVD-compliant MPEG-2 program stream into its elementary streams and multiplexes them again into
// a DVD title set stream, as a conversion does with a file that needs no re-encoding, and reports the
// seconds it took:
//   remux_bench IN OUT
// The demuxer runs on a thread of its own and hands the streams to the muxer through two bounded queues
// in memory, as the conversion's threads do. The navigation packs' places are held by empty sectors (the
// authoring step fills them). OUT is written aside and renamed into place once whole, so a failure leaves
// nothing behind.
#include "BenchSupport.h"
#include "media/convert/mpeg/CDemuxer.h"
#include "media/convert/mpeg/CMuxer.h"
#include "media/convert/mpeg/CMuxerDataStream.h"
#include "media/convert/mpeg/CMuxerInput.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kDVDMuxRate = 10080000 / 8;
constexpr int32_t kSector = 2048;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::filesystem::path& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        LException::Throw(kErrFileNotFound);
    // Large blocks, as the program's own files read and write.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    return file;
}

class FileDemuxerInput : public CDemuxerInput {
public:
    explicit FileDemuxerInput(std::FILE* file) : fFile(file) {}
    int32_t GetData(void* destination, int32_t n) override
    {
        return n >= 0 && std::fread(destination, 1, size_t(n), fFile) == size_t(n) ? 0 : kErrEndOfFile;
    }

private:
    std::FILE* fFile = nullptr;
};

// Blocks from the demuxer's thread to the muxer, at most kLimit bytes held at once.
class ByteQueue {
public:
    static constexpr size_t kLimit = 16 << 20;

    void Put(const uint8_t* data, size_t n)
    {
        std::unique_lock lock(fMutex);
        fRoom.wait(lock, [&] { return fHeld < kLimit || fClosed; });
        fBlocks.emplace_back(data, data + n);
        fHeld += n;
        fReady.notify_all();
    }
    void Close()
    {
        std::lock_guard lock(fMutex);
        fEnded = true;
        fReady.notify_all();
    }
    // The reader gives up: a writer waiting for room goes on.
    void Abandon()
    {
        std::lock_guard lock(fMutex);
        fClosed = true;
        fRoom.notify_all();
    }
    // Up to n bytes; 0 at the end.
    size_t Get(uint8_t* destination, size_t n)
    {
        std::unique_lock lock(fMutex);
        fReady.wait(lock, [&] { return !fBlocks.empty() || fEnded; });
        size_t count = 0;
        while (count < n && !fBlocks.empty()) {
            std::vector<uint8_t>& block = fBlocks.front();
            const size_t take = std::min(n - count, block.size() - fFirstOffset);
            std::memcpy(destination + count, block.data() + fFirstOffset, take);
            count += take;
            fFirstOffset += take;
            if (fFirstOffset == block.size()) {
                fBlocks.pop_front();
                fFirstOffset = 0;
            }
        }
        fHeld -= count;
        fRoom.notify_all();
        return count;
    }

private:
    std::mutex fMutex;
    std::condition_variable fReady;
    std::condition_variable fRoom;
    std::deque<std::vector<uint8_t>> fBlocks;
    size_t fFirstOffset = 0;
    size_t fHeld = 0;
    bool fEnded = false;
    bool fClosed = false;
};

class SplitOutput : public CDemuxerOutput {
public:
    SplitOutput(ByteQueue& video, ByteQueue& audio) : fVideo(video), fAudio(audio) {}
    int32_t PutData(int32_t streamId, const void* data, int32_t n) override
    {
        (streamId == CDemuxer::kVideoStreamId ? fVideo : fAudio)
            .Put(static_cast<const uint8_t*>(data), size_t(n));
        return 0;
    }

private:
    ByteQueue& fVideo;
    ByteQueue& fAudio;
};

class QueueStream : public CMuxerDataStream {
public:
    explicit QueueStream(ByteQueue& queue) : CMuxerDataStream(1 << 16), fQueue(queue) {}
    int32_t ReadData(void* destination, int32_t& len) override
    {
        len = int32_t(fQueue.Get(static_cast<uint8_t*>(destination), size_t(std::max(len, 0))));
        return 0;
    }

private:
    ByteQueue& fQueue;
};

class FileOutput : public CMuxerOutput {
public:
    explicit FileOutput(std::FILE* file) : fFile(file) {}
    int32_t PutData(const void* data, int32_t size) override
    {
        return std::fwrite(data, 1, size_t(size), fFile) == size_t(size) ? 0 : kErrDiskFull;
    }

private:
    std::FILE* fFile = nullptr;
};

// The audio kind comes from the first bytes of the audio: the demuxer passes on AC-3 and MPEG audio
// without their stream ids.
std::unique_ptr<CMuxerInput> AudioInput(QueueStream& stream)
{
    const uint8_t* head = nullptr;
    int32_t n = 2;
    stream.Peek(head, n);
    if (n < 2)
        return nullptr;
    if (head[0] == 0x0B && head[1] == 0x77)
        return std::make_unique<CMuxerInputAC3Audio>(&stream, 0xBD, 1, 58, kSector, 0);
    return std::make_unique<CMuxerInputMPEG1Audio>(&stream, 0xC0, 0, 32, kSector, 0);
}

void Remux(const std::filesystem::path& in, const std::filesystem::path& out)
{
    File source = Open(in, "rb");
    File outFile = Open(out, "wb");
    ByteQueue videoQueue;
    ByteQueue audioQueue;
    int32_t demuxed = 0;
    std::thread demuxing([&] {
        FileDemuxerInput input(source.get());
        SplitOutput output(videoQueue, audioQueue);
        CDemuxerControl control;
        CDemuxer demuxer(&control, &input, &output, 0, nullptr, nullptr);
        demuxer.AllowResync(false);
        try {
            demuxed = demuxer.Demux();
        } catch (const LException& failure) {
            demuxed = failure.GetErrorCode();
        }
        videoQueue.Close();
        audioQueue.Close();
    });
    struct Join {
        std::thread& thread;
        ByteQueue& video;
        ByteQueue& audio;
        ~Join()
        {
            video.Abandon();
            audio.Abandon();
            thread.join();
        }
    } join{demuxing, videoQueue, audioQueue};

    QueueStream videoStream(videoQueue);
    QueueStream audioStream(audioQueue);
    CMuxerInputMPEG1Video videoInput(&videoStream, 0xE0, 1, 224, true, true, kSector, 0);
    const std::unique_ptr<CMuxerInput> audioInput = AudioInput(audioStream);
    CMuxer muxer(kDVDMuxRate, kSector);
    muxer.SetMPEGFormat(kMuxerFormatMPEG2);
    muxer.AddInput(&videoInput);
    if (audioInput)
        muxer.AddInput(audioInput.get());
    FileOutput output(outFile.get());
    muxer.SetOutput(&output);
    muxer.SetUseNavPacks(true);
    muxer.SetNavPacksRequired(false);
    muxer.SetWriteEmptySectors(false);
    muxer.SetMaxOverrunsPerSecond(100);
    muxer.SetDoISOEndCode(1);
    int32_t result = muxer.Prepare(0, 0);
    if (result == 0)
        result = muxer.Mux();
    if (result != 0)
        LException::Throw(result);
    if (std::fflush(outFile.get()) != 0)
        LException::Throw(kErrDiskFull);
    if (demuxed != 0 && demuxed != kErrEndOfFile)
        LException::Throw(demuxed);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: remux_bench IN OUT\n";
        return 2;
    }
    const std::filesystem::path in = argv[1];
    const std::filesystem::path out = argv[2];
    bench::AsideOutput aside(out);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        Remux(in, aside.Path());
        aside.Commit();
    } catch (const LException& failure) {
        std::cerr << "remux_bench: " << failure.what() << "\n";
        status = 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status == 0)
        std::cout << took.count() << "\n";
    return status;
}
