/*
 * Runs a file producer, a copying encoder and a collecting consumer as real threads joined by two
 * bounded queues, and compares the collected bytes with what command-line tools cut from the same
 * file. Each test makes a GraphController first, so that the threads made after it join it, then
 * builds the Graph, starts it and serves the main thread until no thread is left. Besides whole
 * passes, the tests cover early ends, failures, cancels and pauses, where the controller's error
 * and the absence of the end marker show that a partial stream was not taken for a complete one.
 */
#include "MediaGraphTesting.h"

#include "core/types/TFSSpec.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Keeps the latest report and a count of reports. The fields are atomic because the test reads
// them from the main thread while the graph may still be running.
class LastProgress : public CMediaEncoderProgressHandler {
public:
    int32_t ProgressChanged(int64_t current, int64_t total) override
    {
        fCurrent = current;
        fTotal = total;
        ++fCalls;
        return 0;
    }
    std::atomic<int64_t> fCurrent{0};
    std::atomic<int64_t> fTotal{0};
    std::atomic<int32_t> fCalls{0};
};

// Producer -> queue -> copying encoder -> queue -> consumer, sized as a conversion sizes them. The
// threads are the layer's once started: it destroys each as it ends.
struct Graph {
    // The second queue's size, 30011, is a multiple of neither the encoder's 4096-byte reads nor
    // the consumer's 7001-byte ones, so blocks and buffers do not line up.
    explicit Graph(CFileProducer* producerIn, int32_t firstCount = 40, int32_t secondCount = 5)
        : first(CFileProducer::kDefaultReadSize, firstCount, kMediaBufferMPEGSystem),
          second(30011, secondCount, kMediaBufferMPEGSystem), producer(producerIn)
    {
        // The threads work through pointers to the queues and the progress member, so the graph
        // has to stay in place until its threads have ended.
        producer->SetQueues(&first);
        producer->SetProgressHandler(&progress);
        encoder->SetSrcQueues(&first);
        encoder->SetDstQueues(&second);
        consumer->SetQueues(&second);
    }
    void Start()
    {
        // All three are initialised before one is started. A failed ASSERT leaves just this
        // function, so no thread runs then, and the test body carries on with its own checks.
        for (CMediaThread* thread :
             {static_cast<CMediaThread*>(producer), static_cast<CMediaThread*>(encoder),
              static_cast<CMediaThread*>(consumer)})
            ASSERT_EQ(thread->Initialize(), 0) << thread->GetThreadName();
        producer->Start();
        encoder->Start();
        consumer->Start();
    }

    CMediaEncoderBufferQueues first;
    CMediaEncoderBufferQueues second;
    CFileProducer* producer = nullptr;
    CopyingEncoder* encoder = new CopyingEncoder;
    std::shared_ptr<Collected> out = std::make_shared<Collected>();
    // Members are initialised in order of declaration, so `out` has to stay above the consumer
    // that shares it.
    CollectingConsumer* consumer = new CollectingConsumer(out);
    LastProgress progress;
};

TFSSpec Spec(const fs::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

// The bytes of the ranges as dd cuts them out of the file.
std::vector<uint8_t> CutWithDD(const fs::path& file, const std::vector<OffsetSizePair>& ranges,
                               const TempFolder& folder)
{
    // One dd per range runs inside a single subshell, so the pieces are joined in list order,
    // which need not be file order. dd stops at the end of the file: a range of 1005000 bytes that
    // starts 5000 before the end gives 5000.
    std::string command = "(";
    for (const OffsetSizePair& range : ranges)
        command += "dd status=none bs=65536 iflag=skip_bytes,count_bytes if=" + Quoted(file.string()) +
                   " skip=" + std::to_string(range.offset) + " count=" + std::to_string(range.size) + ";";
    const fs::path expected = folder / "expected";
    ShellOutput(command + ") > " + Quoted(expected.string()));
    return ReadBytes(expected);
}

class MediaThreadGraph : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        fSample = SampleProgramStream();
        fLength = static_cast<int64_t>(fs::file_size(fSample));
    }
    void TearDown() override
    {
        // The pause flag and the reader factory are static state shared by all tests. Resetting
        // them here also covers a test that an ASSERT ended early, which would otherwise hold or
        // misdirect the next one.
        UPauseEncoder::SetIsPaused(false);
        CMediaReader::InstallFactory(nullptr);
    }

    fs::path fSample;
    int64_t fLength = 0;
    TempFolder fFolder;
};

TEST_F(MediaThreadGraph, FilesAndByteRangesPassThroughTheGraphByteExactly)
{
    constexpr int64_t kSector = 2048;
    struct Case {
        const char* name;
        std::vector<OffsetSizePair> ranges;  // empty: the whole file
        int64_t start = 0;
        int64_t end = 0;
    };
    // The end is exclusive: the second case asks for 301 * 2048 + 17 - 3 * 2048 = 610321 bytes.
    // The title set's ranges jump backwards, include a single byte, and finish with nine sectors
    // of which the file holds three.
    const std::vector<Case> cases = {
        {"whole file", {}, 0, 0},
        {"one range", {}, 3 * kSector, 301 * kSector + 17},
        {"a range past the end", {}, fLength - 5000, fLength + 1000000},
        {"sector ranges of a title set",
         {{10 * kSector, 40 * kSector},
          {200 * kSector, 3 * kSector},
          {2 * kSector, 1},
          {fLength - 3 * kSector, 9 * kSector}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphController controller;
        const TFSSpec spec = Spec(fSample);
        auto* producer = c.ranges.empty() ? new CFileProducer(&spec, kMediaBufferMPEGSystem,
                                                              CFileProducer::kDefaultReadSize, c.start, c.end)
                                          : new CFileProducer(&spec, kMediaBufferMPEGSystem,
                                                              CFileProducer::kDefaultReadSize, c.ranges);
        Graph graph(producer);
        graph.Start();
        ASSERT_TRUE(controller.RunToEnd());
        EXPECT_EQ(controller.Error(), 0);
        EXPECT_TRUE(graph.out->sawEOD);

        std::vector<OffsetSizePair> ranges = c.ranges;
        // Turns start and end into the offset and size that dd needs. The pair 0, 0 stands for the
        // whole file, as it does for the producer.
        if (ranges.empty())
            ranges.push_back(c.end > c.start ? OffsetSizePair{c.start, c.end - c.start}
                                             : OffsetSizePair{0, fLength});
        const auto expected = CutWithDD(fSample, ranges, fFolder);
        EXPECT_EQ(graph.out->bytes.size(), expected.size());
        EXPECT_TRUE(graph.out->bytes == expected);
        EXPECT_EQ(graph.progress.fCurrent, static_cast<int64_t>(expected.size()));
        // The total has to be what the file can really give: for the range past the end that is
        // 5000 bytes, not the 1005000 asked for.
        EXPECT_EQ(graph.progress.fTotal, static_cast<int64_t>(expected.size()));
        EXPECT_EQ(graph.first.GetTotalBytesRead(), graph.first.GetTotalBytesWritten());
        EXPECT_EQ(graph.second.GetBytesInQueue(), 0);
    }
}

TEST_F(MediaThreadGraph, BoundsCutTheStreamAndSwapItsSamplesAsTheOutsideToolsDo)
{
    // A multiple of 24 bytes, so that every unit size divides it, as it divides the read size.
    constexpr int64_t kStart = 4096;
    constexpr int64_t kLength = 240000;
    const fs::path plain = fFolder / "plain";
    ShellOutput("dd status=none bs=65536 iflag=skip_bytes,count_bytes if=" + Quoted(fSample.string()) +
                " skip=" + std::to_string(kStart) + " count=" + std::to_string(kLength) +
                " of=" + Quoted(plain.string()));
    struct Case {
        eMediaProducerDataSwapType swap;
        std::string tool;  // turns `plain` into `swapped`
    };
    const std::string in = Quoted(plain.string());
    const std::string out = Quoted((fFolder / "swapped").string());
    // Each tool reverses the bytes inside one unit and keeps the units in order: with 24 bits, 01
    // 02 03 becomes 03 02 01. `plain` is made once, while `swapped` is overwritten by each case.
    const std::vector<Case> cases = {
        {kMediaProducerNoSwap, "cp " + in + " " + out},
        {kMediaProducerSwap16, "dd status=none conv=swab if=" + in + " of=" + out},
        {kMediaProducerSwap24, "sox -t raw -r 48000 -e signed -b 24 -c 1 -L " + in + " -t raw -B " + out},
        {kMediaProducerSwap32, "objcopy -I binary -O binary --reverse-bytes=4 " + in + " " + out},
        {kMediaProducerSwap64, "objcopy -I binary -O binary --reverse-bytes=8 " + in + " " + out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap);
        ShellOutput(c.tool);
        GraphController controller;
        const TFSSpec spec = Spec(fSample);
        auto* producer = new CFileProducer(&spec, kMediaBufferPCM, CFileProducer::kDefaultReadSize, 0, 0);
        // Takes a start and a length, where the constructor takes a start and an end. It has to
        // come before the threads start.
        producer->SetBounds(kStart, kLength, c.swap);
        Graph graph(producer);
        graph.Start();
        ASSERT_TRUE(controller.RunToEnd());
        EXPECT_EQ(controller.Error(), 0);
        EXPECT_TRUE(graph.out->bytes == ReadBytes(fFolder / "swapped"));
    }
}

// A stream that promises more than it holds, as a title set with a missing piece does.
class ShortReader : public CMediaReader {
public:
    ShortReader(int64_t promised, int64_t held) : fPromised(promised), fHeld(held) {}
    int64_t GetLength() const override { return fPromised; }
    void Open() override {}
    void Close() override {}
    void SetMark(int64_t mark) override { fMark = mark; }
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override
    {
        // At mark 100000 with 123457 bytes held, a request for 65536 gives 23457, and the next one
        // gives 0. The lower bound keeps a mark set beyond the held bytes from giving a negative
        // count.
        const auto n = static_cast<int32_t>(std::clamp<int64_t>(fHeld - fMark, 0, length));
        std::memset(buffer, 0x5A, static_cast<size_t>(n));
        fMark += n;
        return n;
    }

private:
    int64_t fPromised = 0;
    int64_t fHeld = 0;
    int64_t fMark = 0;
};

TEST_F(MediaThreadGraph, AStreamThatEndsEarlyFailsThePassInsteadOfPassingForWhole)
{
    struct Case {
        const char* name;
        bool truncateFile;  // else a reader that comes back empty
    };
    for (const Case c : {Case{"file cut after opening", true}, Case{"reader empty before its end", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path copy = fFolder / "copy.mpg";
        // Copied afresh for each case, because the first one truncates it and the sample itself is
        // shared by the other tests.
        fs::copy_file(fSample, copy, fs::copy_options::overwrite_existing);
        if (!c.truncateFile)
            CMediaReader::InstallFactory(
                [](const TFSSpec&, bool,
                   const std::vector<OffsetSizePair>&) -> std::unique_ptr<CMediaReader> {
                    return std::make_unique<ShortReader>(1000000, 123457);
                });
        GraphController controller;
        const TFSSpec spec = Spec(copy);
        auto* producer =
            new CFileProducer(&spec, kMediaBufferMPEGSystem, CFileProducer::kDefaultReadSize, 0, 0);
        Graph graph(producer);
        // Start is written out here because the file must be cut between initialising and
        // starting. Cut before that, the shorter file would simply be a complete one.
        for (CMediaThread* thread :
             {static_cast<CMediaThread*>(graph.producer), static_cast<CMediaThread*>(graph.encoder),
              static_cast<CMediaThread*>(graph.consumer)})
            ASSERT_EQ(thread->Initialize(), 0);
        if (c.truncateFile)
            fs::resize_file(copy, static_cast<uintmax_t>(fLength / 3));
        graph.producer->Start();
        graph.encoder->Start();
        graph.consumer->Start();
        ASSERT_TRUE(controller.RunToEnd());
        EXPECT_EQ(controller.Error(), kErrEndOfFile);
        // Had the consumer met the marker, the partial output would look finished although the
        // controller holds an error.
        EXPECT_FALSE(graph.out->sawEOD);
        CMediaReader::InstallFactory(nullptr);
    }
}

TEST_F(MediaThreadGraph, TheFirstErrorStopsEveryThreadOfThePass)
{
    constexpr int32_t kConsumerFailure = -5000;
    GraphController controller;
    const TFSSpec spec = Spec(fSample);
    Graph graph(new CFileProducer(&spec, kMediaBufferMPEGSystem, CFileProducer::kDefaultReadSize, 0, 0));
    // Reads of 7001 bytes overshoot the threshold: if each comes back full, the fifteenth brings
    // the count to 105015 and fails. Both fields must be set before the thread starts.
    graph.consumer->fFailAfter = 100000;
    graph.consumer->fFailure = kConsumerFailure;
    graph.Start();
    // The producer and the encoder are left waiting on full queues: only the kill ends them.
    ASSERT_TRUE(controller.RunToEnd(10));
    EXPECT_EQ(controller.Error(), kConsumerFailure);
    EXPECT_FALSE(graph.out->sawEOD);
    EXPECT_LT(graph.out->taken, fLength);
}

TEST_F(MediaThreadGraph, ACancelReleasesThreadsWaitingOnFullQueues)
{
    TestCancel cancel;
    GraphController controller;
    const TFSSpec spec = Spec(fSample);
    // Four and two buffers instead of the default 40 and 5, so that the sample fills both queues
    // quickly.
    Graph graph(new CFileProducer(&spec, kMediaBufferMPEGSystem, CFileProducer::kDefaultReadSize, 0, 0), 4,
                2);
    graph.first.SetCancelCheck(&cancel);
    graph.second.SetCancelCheck(&cancel);
    // The layer destroys threads as they end, and this one never starts, so the test deletes it.
    // Graph::Start would use the null pointer, which is why the other two are started by hand.
    delete graph.consumer;  // never to run
    graph.consumer = nullptr;
    ASSERT_EQ(graph.producer->Initialize(), 0);
    // Without a consumer both queues fill, and the producer and the encoder wait for free buffers.
    graph.producer->Start();
    graph.encoder->Start();
    // Full queues alone do not show that a thread is waiting; the counted checks show that the
    // waits have begun to consult the cancel object.
    ASSERT_TRUE(
        ServeUntil([&] { return graph.first.IsFull() && graph.second.IsFull() && cancel.fChecks > 2; }, 10));

    const auto cancelled = std::chrono::steady_clock::now();
    cancel.Cancel();
    ASSERT_TRUE(controller.RunToEnd(10));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    // The time is recorded for information; the only limit enforced is the ten seconds of
    // RunToEnd.
    RecordProperty("SecondsFromCancelToLastThreadEnd", std::to_string(seconds));
    EXPECT_EQ(controller.Error(), kErrUserCanceled);
}

TEST_F(MediaThreadGraph, AGraphHeldByAPauseEndsWhenTheJobKillsItsThreads)
{
    GraphController controller;
    const TFSSpec spec = Spec(fSample);
    Graph graph(new CFileProducer(&spec, kMediaBufferMPEGSystem, CFileProducer::kDefaultReadSize, 0, 0));
    // Set before the start, so that the threads meet the pause at their first check.
    UPauseEncoder::SetIsPaused(true);
    graph.Start();
    // A condition that never holds turns ServeUntil into a timed wait that keeps serving the
    // workers, which a plain sleep would not do. Its false result is expected and ignored.
    ServeUntil([] { return false; }, 0.3);
    // Paused before their first unit of work, no thread has moved a byte.
    EXPECT_EQ(graph.progress.fCalls, 0);
    EXPECT_EQ(graph.out->taken, 0);
    EXPECT_EQ(graph.first.GetTotalBytesWritten(), 0);

    // The pause is still set at this point, so the kill itself has to release the held threads;
    // TearDown clears the flag afterwards.
    controller.Get().KillAllThreadsLater(kErrUserCanceled);
    ASSERT_TRUE(controller.RunToEnd(10));
    EXPECT_EQ(controller.Error(), kErrUserCanceled);
    EXPECT_FALSE(graph.out->sawEOD);
}

TEST_F(MediaThreadGraph, AGraphResumedAfterAPauseDeliversTheWholeStream)
{
    GraphController controller;
    const TFSSpec spec = Spec(fSample);
    Graph graph(new CFileProducer(&spec, kMediaBufferMPEGSystem, CFileProducer::kDefaultReadSize, 0, 0));
    graph.Start();
    // Waits for the first bytes to arrive, so that the pause falls into a running stream and not
    // before it.
    ServeUntil([&] { return graph.out->taken > 0; }, 10);
    UPauseEncoder::SetIsPaused(true);
    // Gives reads already under way 0.2 seconds to finish before the count is noted. The next 0.3
    // seconds then show whether anything still moves.
    ServeUntil([] { return false; }, 0.2);
    const int64_t heldAt = graph.out->taken;
    ServeUntil([] { return false; }, 0.3);
    // A consumer may finish the read it was in; then nothing more moves.
    EXPECT_LE(graph.out->taken - heldAt, 7001);
    UPauseEncoder::SetIsPaused(false);
    ASSERT_TRUE(controller.RunToEnd());
    EXPECT_EQ(controller.Error(), 0);
    EXPECT_TRUE(graph.out->bytes == ReadBytes(fSample));
}

}  // namespace
