#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/ReencodeBatch.h"

#include "RemuxFixtures.h"
#include "dvdengine/remux/PackChunks.h"
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/requant/CController.h"
#include "dvdengine/requant/RequantPool.h"
#include "dvdengine/requant/Threads.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace dvdengine;
using namespace dvdengine::remux;
using namespace dvdengine::remux_test;

namespace {

// What a re-muxer makes of a stream: its packs and the old and new sector of every VOBU.
struct Copy {
    HRESULT result = S_OK;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, uint32_t>> sectors;
    int32_t lastIndex = 0;
};

Copy Remux(const std::vector<uint8_t>& source, uint32_t target, int threads,
           const RequantiserMaker& maker = nullptr, size_t failAt = SIZE_MAX)
{
    SetRequantThreads(threads);
    auto* memory = new MemoryStream(source);
    memory->FailAt(failAt);
    _TAG_VOBULIST* list = nullptr;
    auto* vobbler =
        new CVobbler(memory, 0, uint32_t(source.size() / kPackSize), target, 1, 0xFF, 0, 0, nullptr, &list);
    memory->Release();
    if (maker)
        vobbler->UseRequantisers(maker);
    const RemuxOutput output = ReadAll(vobbler, 5);
    Copy copy{output.result, output.bytes, {}, vobbler->CodingIndex()};
    vobbler->Release();
    for (const _TAG_VOBULIST* r = list; r; r = r->next)
        copy.sectors.emplace_back(r->sourceSector, r->outputSector);
    FreeVOBUList(list);
    SetRequantThreads(0);
    return copy;
}

class ParallelRequantThread : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = new TempFolder;
        // Noise keeps the video from shrinking by the level alone, so that the rate control steps.
        sSource = MakeDvdStream(sFolder->Path(), 8, "-b:v 7M -maxrate 9M -bufsize 1835008",
                                "testsrc2=size=720x576:rate=25,noise=alls=12:allf=t");
    }
    static void TearDownTestSuite()
    {
        delete sFolder;
        sFolder = nullptr;
    }
    static uint32_t Sectors() { return uint32_t(sSource.size() / kPackSize); }

    static TempFolder* sFolder;
    static std::vector<uint8_t> sSource;
};
TempFolder* ParallelRequantThread::sFolder = nullptr;
std::vector<uint8_t> ParallelRequantThread::sSource;

TEST_F(ParallelRequantThread, AnyNumberOfWorkersGivesTheSameBytes)
{
    const uint32_t target = Sectors() * 70 / 100;
    const Copy one = Remux(sSource, target, 1);
    ASSERT_EQ(one.result, S_OK);
    EXPECT_LE(one.bytes.size() / kPackSize, target);
    EXPECT_LT(one.bytes.size(), sSource.size() * 85 / 100);
    std::vector<uint8_t> bytes = one.bytes;
    ExpectConsistentNavigation(bytes);
    for (const int threads : {2, 3, 8}) {
        const Copy many = Remux(sSource, target, threads);
        ASSERT_EQ(many.result, S_OK) << threads;
        EXPECT_EQ(many.lastIndex, one.lastIndex) << threads;
        EXPECT_EQ(many.sectors, one.sectors) << threads;
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " workers change the output";
    }
}

// The real re-quantiser, failing every VOBU whose video length is a multiple of three: such a VOBU
// keeps its source video, whichever worker met it.
class SometimesFails : public Requantiser {
public:
    explicit SometimesFails(std::atomic<int>& failures) : fFailures(failures)
    {
        const uint8_t mpeg2[] = {0, 0, 1, 0xB3, 0, 0, 1, 0xB5, 0x80, 0, 0, 1, 0x01};
        fReal = MakeRequantiser(mpeg2, sizeof mpeg2);
    }
    int32_t SetCodingTableIndex(int32_t index) override { return fReal->SetCodingTableIndex(index); }
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) override
    {
        if (length % 3 == 0) {
            ++fFailures;
            return kTranscodeBadData;
        }
        return fReal->TranscodeData(out, in, length, outLength);
    }

private:
    std::unique_ptr<Requantiser> fReal;
    std::atomic<int>& fFailures;
};

TEST_F(ParallelRequantThread, VobusThatFailKeepTheirSourceVideoWithAnyNumberOfWorkers)
{
    const uint32_t target = Sectors() * 80 / 100;
    std::atomic<int> failures = 0;
    const RequantiserMaker maker = [&] { return std::make_unique<SometimesFails>(failures); };
    const Copy one = Remux(sSource, target, 1, maker);
    ASSERT_EQ(one.result, S_OK);
    ASSERT_GT(failures, 0);
    // The video packs of a VOBU that failed are the source's own.
    std::vector<uint8_t> source = sSource, out = one.bytes;
    std::set<std::vector<uint8_t>> sourceVideo;
    for (const auto& pack : PacksOf(source, kStreamVideo))
        sourceVideo.insert(pack);
    size_t kept = 0;
    for (const auto& pack : PacksOf(out, kStreamVideo))
        kept += sourceVideo.count(pack);
    EXPECT_GT(kept, 0u);
    ExpectConsistentNavigation(out);
    for (const int threads : {2, 8}) {
        const Copy many = Remux(sSource, target, threads, maker);
        ASSERT_EQ(many.result, S_OK);
        EXPECT_EQ(many.sectors, one.sectors) << threads;
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " workers change the output";
    }
}

TEST_F(ParallelRequantThread, DamagedVideoIsCopiedTheSameWithAnyNumberOfWorkers)
{
    // Garbage in the middle of one video pack in 500: the re-quantiser meets macroblocks it cannot
    // read, and such a VOBU keeps its video packs as they were.
    std::vector<uint8_t> damaged = sSource;
    std::vector<std::vector<uint8_t>> damagedPacks;
    size_t video = 0;
    for (size_t i = 0; i < damaged.size() / kPackSize; ++i) {
        const MutablePack pack = PackAt(damaged, i);
        PesPacket pes;
        if (PackStreamId(pack) != kStreamVideo || ReadPesPacket(pack, pes) != S_OK || video++ % 500 != 3)
            continue;
        for (size_t k = pes.payloadLength / 3; k < pes.payloadLength / 3 + 64; ++k)
            pack[pes.payloadOffset + k] = uint8_t(k * 37 + 11);
        damagedPacks.emplace_back(pack.begin(), pack.end());
    }
    const uint32_t target = Sectors() * 90 / 100;
    const Copy one = Remux(damaged, target, 1);
    ASSERT_EQ(one.result, S_OK);
    std::vector<uint8_t> out = one.bytes;
    const auto written = PacksOf(out, kStreamVideo);
    size_t kept = 0;
    for (const auto& pack : damagedPacks)
        kept += std::count(written.begin(), written.end(), pack);
    EXPECT_GT(kept, 0u);
    for (const int threads : {3, 8}) {
        const Copy many = Remux(damaged, target, threads);
        ASSERT_EQ(many.result, S_OK);
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " workers change the output";
    }
}

TEST_F(ParallelRequantThread, AReadErrorKeepsItsCodeWhileVobusWait)
{
    const uint32_t target = Sectors() * 70 / 100;
    for (const int threads : {1, 8}) {
        const Copy copy =
            Remux(sSource, target, threads, nullptr, sSource.size() / 2 / kPackSize * kPackSize);
        EXPECT_EQ(copy.result, E_FAIL) << threads;
    }
}

TEST_F(ParallelRequantThread, AStreamReleasedHalfWayJoinsItsWorkers)
{
    SetRequantThreads(8);
    // Before the first step ends, and later, while VOBUs of the next step are re-quantised ahead.
    std::vector<uint8_t> buffer(64 * kPackSize);
    for (const uint32_t pieces : {10u, Sectors() / 64 / 3, Sectors() / 64 * 2 / 3}) {
        auto* memory = new MemoryStream(sSource);
        _TAG_VOBULIST* list = nullptr;
        IStream* stream = CopyDVDStream(memory, 0, Sectors(), Sectors() * 70 / 100, 1, 0xFF, 0, 0, &list);
        memory->Release();
        ULONG got = 0;
        for (uint32_t i = 0; i < pieces; ++i)
            ASSERT_EQ(stream->Read(buffer.data(), ULONG(buffer.size()), &got), S_OK) << pieces;
        stream->Release();
        FreeVOBUList(list);
    }
    SetRequantThreads(0);
}

TEST_F(ParallelRequantThread, AShortStreamMakesOnlyTheRequantisersItUses)
{
    // The stream's first two VOBUs.
    std::vector<uint8_t> source = sSource;
    const std::vector<size_t> navigation = NavPacks(source);
    ASSERT_GE(navigation.size(), 3u);
    source.resize(navigation[2] * kPackSize);
    std::atomic<int> made = 0;
    const RequantiserMaker maker = [&] {
        ++made;
        const uint8_t mpeg2[] = {0, 0, 1, 0xB3, 0, 0, 1, 0xB5, 0x80, 0, 0, 1, 0x01};
        return MakeRequantiser(mpeg2, sizeof mpeg2);
    };
    for (const int threads : {1, 8}) {
        made = 0;
        const Copy copy = Remux(source, uint32_t(source.size() / kPackSize) * 50 / 100, threads, maker);
        ASSERT_EQ(copy.result, S_OK) << threads;
        EXPECT_LT(copy.bytes.size(), source.size()) << threads;
        // One to learn that the video can be re-quantised, and one for each worker a VOBU went to.
        EXPECT_GE(made, 1) << threads;
        EXPECT_LE(made, threads == 1 ? 1 : 3) << threads;
    }
}

// A VOBU that a worker re-quantises keeps nothing of the read-ahead it lay in: its packs move to blocks
// of their own, and the video packs its new video no longer fills let their chunk go at once, not when
// the step is finished. Held until then, a deep copy's step of 60 VOBUs kept most of its source.
TEST_F(ParallelRequantThread, AReQuantisedVobuLetsTheReadAheadItLayInGo)
{
    std::vector<uint8_t> source = sSource;
    const std::vector<size_t> navigation = NavPacks(source);
    ASSERT_GE(navigation.size(), 2u);
    const size_t packs = navigation[1] - navigation[0];

    // The VOBU as the re-muxer holds it: its packs where they were read, in chunks of the read-ahead.
    const std::shared_ptr<PackChunks> pool = PackChunks::Make();
    std::vector<std::weak_ptr<uint8_t[]>> readAhead;
    std::vector<std::unique_ptr<_TAG_OUPUTBUFFER>> buffers;
    std::vector<std::unique_ptr<_TAG_PACKLIST>> nodes;
    _TAG_VOBULIST record;
    record.sourceSector = uint32_t(navigation[0]);
    _TAG_PACKLIST** link = &record.packs;
    uint32_t videoPacks = 0;
    {
        std::shared_ptr<uint8_t[]> chunk;
        for (size_t i = 0; i < packs; ++i) {
            if (i % PackChunks::kPacks == 0) {
                chunk = pool->Take();
                readAhead.push_back(chunk);
            }
            uint8_t* bytes = chunk.get() + i % PackChunks::kPacks * kPackSize;
            std::memcpy(bytes, PackAt(source, navigation[0] + i).data(), kPackSize);
            const ConstPack pack(bytes, kPackSize);
            auto& buffer = buffers.emplace_back(std::make_unique<_TAG_OUPUTBUFFER>());
            buffer->bytes = bytes;
            buffer->chunk = chunk;
            auto& node = nodes.emplace_back(std::make_unique<_TAG_PACKLIST>());
            node->streamId = PackStreamId(pack);
            node->sourceSector = uint32_t(navigation[0] + i);
            node->buffer = buffer.get();
            if (node->streamId == kStreamVideo) {
                ++videoPacks;
                if ((bytes[21] & 0xC0) != 0) {
                    node->flags = kPackHasPts | ((bytes[21] & 0xC0) == 0xC0 ? kPackHasDts : 0);
                    node->pts = ReadPTS(pack);
                    node->dts = node->flags & kPackHasDts ? ReadDTS(pack) : node->pts;
                }
            }
            *link = node.get();
            link = &node->next;
        }
    }
    ASSERT_GT(videoPacks, 8u);
    ASSERT_GT(readAhead.size(), 2u);

    std::vector<uint8_t> video;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next) {
        PesPacket pes;
        if (p->streamId == kStreamVideo) {
            ASSERT_EQ(ReadPesPacket(p->buffer->Pack(), pes), S_OK);
            video.insert(video.end(), p->buffer->bytes + pes.payloadOffset,
                         p->buffer->bytes + pes.payloadOffset + pes.payloadLength);
        }
    }
    PendingVobu vobu;
    vobu.record = &record;
    vobu.requantise = true;
    vobu.index = ShrinkEstimate::kIndexes.back();
    vobu.videoBytes = video.size();
    ReencodeWorker worker;
    worker.chunks = pool.get();
    const RequantiserMaker maker = MakeRequantiserMaker(video.data(), video.size());
    ASSERT_TRUE(maker);
    ReencodeOnWorker(vobu, worker, maker);
    ASSERT_TRUE(vobu.fitted);
    ASSERT_LT(vobu.packetsUsed + 2, videoPacks) << "the VOBU did not shrink";

    for (size_t i = 0; i < readAhead.size(); ++i)
        EXPECT_TRUE(readAhead[i].expired())
            << "chunk " << i << " of " << readAhead.size() << " is still held";
    // What stays is whole: every pack but the video ones past the new video, in its new place.
    size_t seen = 0, kept = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next) {
        const bool dropped = p->streamId == kStreamVideo && seen++ >= vobu.packetsUsed;
        if (dropped) {
            EXPECT_EQ(p->buffer->bytes, nullptr);
            continue;
        }
        ++kept;
        ASSERT_NE(p->buffer->bytes, nullptr);
        EXPECT_EQ(PackStreamId(ConstPack(p->buffer->bytes, kPackSize)), p->streamId);
    }
    EXPECT_EQ(kept, packs - videoPacks + vobu.packetsUsed);
}

// A stop asked for while a rate-control step waits for its VOBUs ends the step there: the read fails
// as stopped, before the stream is copied, whatever the number of workers.
TEST_F(ParallelRequantThread, AStopEndsTheStepBetweenVobusAndTheReadThatWaitedFails)
{
    const Copy whole = Remux(sSource, Sectors() * 70 / 100, 1);
    ASSERT_EQ(whole.result, S_OK);
    for (const int threads : {1, 8}) {
        SetRequantThreads(threads);
        auto* memory = new MemoryStream(sSource);
        _TAG_VOBULIST* list = nullptr;
        auto* vobbler =
            new CVobbler(memory, 0, Sectors(), Sectors() * 70 / 100, 1, 0xFF, 0, 0, nullptr, &list);
        memory->Release();
        int asked = 0;
        vobbler->SetStopProbe([&] { return ++asked > 0; });
        const RemuxOutput output = ReadAll(vobbler, 5);
        vobbler->Release();
        FreeVOBUList(list);
        SetRequantThreads(0);
        EXPECT_EQ(output.result, E_ABORT) << threads;
        EXPECT_GE(asked, 1) << threads;
        EXPECT_LT(output.bytes.size(), whole.bytes.size() / 2) << threads;
    }
}

// Waits up to ten seconds for `done`.
bool Eventually(const std::atomic<bool>& done)
{
    for (int i = 0; i < 10'000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
}

TEST(RequantPoolThread, SubmittedTasksRunWhileTheCallerGoesOnAndSpareOnesAreNotWaitedFor)
{
    for (const int workers : {1, 4}) {
        RequantPool pool(workers);
        std::atomic<bool> ran = false;
        pool.Submit([&](int) { ran = true; });
        // With one worker the caller is the only one, and runs the task when it waits.
        if (workers > 1)
            EXPECT_TRUE(Eventually(ran));
        else
            EXPECT_FALSE(ran);
        pool.Wait();
        EXPECT_TRUE(ran);

        std::atomic<bool> release = false, spareRan = false;
        std::atomic<int> spareWorker = -1;
        pool.SubmitSpare([&](int worker) {
            spareWorker = worker;
            while (!release)
                std::this_thread::yield();
            spareRan = true;
        });
        std::atomic<int> count = 0;
        for (int i = 0; i < 10; ++i)
            pool.Submit([&](int) { ++count; });
        pool.Wait();
        EXPECT_EQ(count, 10);
        EXPECT_FALSE(spareRan);
        release = true;
        // A pool of one worker has no thread for spare tasks and drops them.
        if (workers > 1) {
            EXPECT_TRUE(Eventually(spareRan));
            EXPECT_NE(spareWorker, 0);
        } else {
            EXPECT_EQ(spareWorker, -1);
        }
    }
}

TEST(RequantPoolThread, AStopDropsTheTasksNotTakenAndWaitsOnlyForTheRunningOnes)
{
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        RequantPool pool(workers);
        std::atomic<int> ran = 0, running = 0;
        std::atomic<bool> go = workers == 1, started = false;
        // Every task holds a copy: once the tasks not taken are dropped, only the running one's is left
        // beside this one and the task's own.
        const auto token = std::make_shared<int>(0);
        const auto task = [&, token](int) {
            ++running;
            started = true;
            while (!go)
                std::this_thread::yield();
            ++ran;
            --running;
        };
        pool.Submit(task);
        // With a thread of its own, the first task is taken and held there until the others are dropped.
        if (workers > 1) {
            ASSERT_TRUE(Eventually(started));
        }
        for (int i = 0; i < 20; ++i)
            pool.Submit(task);
        std::thread releaser([&] {
            while (workers > 1 && token.use_count() > 3)
                std::this_thread::yield();
            go = true;
        });
        int asked = 0;
        // Alone, the caller runs one task before it stops; beside a held worker, it stops at once.
        EXPECT_FALSE(pool.WaitUnlessStopped([&] { return ++asked >= (workers == 1 ? 2 : 1); }));
        releaser.join();
        EXPECT_EQ(running, 0) << "a task still ran once the wait had ended";
        EXPECT_EQ(ran, 1);
        // Nothing of the dropped tasks is left to run.
        pool.Wait();
        EXPECT_EQ(ran, 1);
    }
}

// A caller that hands in tasks faster than they are taken runs the ones past its bound itself, in their
// order, as worker 0; a stop leaves the queue as it stands.
TEST(RequantPoolThread, TasksPastTheBoundRunOnTheCallerInTheirOrder)
{
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        RequantPool pool(workers);
        // The pool's own threads, if any, are held on a task each, so that only the caller takes more.
        std::mutex holding;
        std::condition_variable heldChanged;
        int held = 0;
        std::atomic<bool> release = false;
        for (int i = 1; i < workers; ++i)
            pool.Submit([&](int) {
                {
                    const std::lock_guard lock(holding);
                    ++held;
                }
                heldChanged.notify_all();
                while (!release)
                    std::this_thread::yield();
            });
        std::unique_lock heldLock(holding);
        const bool allHeld =
            heldChanged.wait_for(heldLock, std::chrono::minutes(1), [&] { return held == workers - 1; });
        heldLock.unlock();
        // A pool whose threads never came still lets its tasks go, or it could not be joined.
        release = !allHeld;
        ASSERT_TRUE(allHeld) << held << " of the pool's threads took a task";

        std::mutex mutex;
        std::vector<std::pair<int, int>> ran;  // task, worker
        const auto task = [&](int number) {
            return [&, number](int worker) {
                const std::lock_guard lock(mutex);
                ran.emplace_back(number, worker);
            };
        };
        for (int i = 0; i < 6; ++i)
            pool.Submit(task(i));
        EXPECT_TRUE(pool.RunWhileMoreThan(2, nullptr));
        EXPECT_EQ(ran, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
        EXPECT_TRUE(pool.RunWhileMoreThan(2, nullptr));
        EXPECT_EQ(ran.size(), 4u) << "nothing past the bound was left";

        pool.Submit(task(6));
        int asked = 0;
        EXPECT_FALSE(pool.RunWhileMoreThan(2, [&] { return ++asked > 0; }));
        EXPECT_EQ(ran.size(), 4u);
        release = true;
        pool.Wait();
        // Each of the rest ran once, on whichever worker was free.
        std::set<int> numbers;
        for (const auto& [number, worker] : ran)
            numbers.insert(number);
        EXPECT_EQ(ran.size(), 7u);
        EXPECT_EQ(numbers, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    }
}

TEST(RequantPoolThread, APoolThatGoesDropsWaitingTasksAndJoinsRunningOnes)
{
    std::atomic<int> ran = 0;
    std::atomic<bool> started = false, go = false;
    std::thread releaser;
    {
        RequantPool pool(2);
        pool.Submit([&](int) {
            started = true;
            while (!go)
                std::this_thread::yield();
            ++ran;
        });
        ASSERT_TRUE(Eventually(started));
        for (int i = 0; i < 5; ++i)
            pool.Submit([&](int) { ++ran; });
        pool.SubmitSpare([&](int) { ++ran; });
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            go = true;
        });
    }
    EXPECT_EQ(ran, 1);
    releaser.join();
}

TEST(AheadVobusThread, AnEntryIsTakenOnceAndOnlyWhenAWorkerFinishedIt)
{
    AheadVobus ahead;
    const auto entry = [&](uint32_t sector, int32_t index) {
        auto vobu = std::make_shared<AheadVobu>();
        vobu->sector = sector;
        vobu->index = index;
        ahead.Add(vobu);
        return vobu;
    };
    EXPECT_EQ(ahead.Take(1), nullptr);
    // Not started: the taker re-quantises the VOBU itself, and a worker that comes later leaves it.
    const auto queued = entry(10, 3);
    EXPECT_TRUE(ahead.Has(10, 3));
    EXPECT_FALSE(ahead.Has(10, 4));
    EXPECT_EQ(ahead.Take(10), nullptr);
    EXPECT_FALSE(ahead.Start(*queued));
    EXPECT_FALSE(ahead.Has(10, 3));
    // Finished, or failed.
    const auto done = entry(20, 3);
    ASSERT_TRUE(ahead.Start(*done));
    ahead.Finish(*done, true);
    EXPECT_EQ(ahead.Take(20), done);
    EXPECT_EQ(ahead.Take(20), nullptr);
    const auto failed = entry(25, 3);
    ASSERT_TRUE(ahead.Start(*failed));
    ahead.Finish(*failed, false);
    EXPECT_EQ(ahead.Take(25), nullptr);
    // Running: the taker waits for the worker.
    const auto running = entry(30, 3);
    ASSERT_TRUE(ahead.Start(*running));
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running->code = 7;
        ahead.Finish(*running, true);
    });
    const auto taken = ahead.Take(30);
    worker.join();
    ASSERT_EQ(taken, running);
    EXPECT_EQ(taken->code, 7);
    // Entries of another index, or before a sector, go; queued ones are not started any more.
    const auto other = entry(40, 4), before = entry(41, 3), kept = entry(50, 3);
    ahead.Keep(3, 45);
    EXPECT_FALSE(ahead.Has(40, 4));
    EXPECT_FALSE(ahead.Has(41, 3));
    EXPECT_TRUE(ahead.Has(50, 3));
    EXPECT_FALSE(ahead.Start(*other));
    EXPECT_FALSE(ahead.Start(*before));
    EXPECT_TRUE(ahead.Start(*kept));
}

TEST(RequantPoolThread, EveryJobRunsOnceAndPerWorkerStateIsNeverShared)
{
    for (const int workers : {1, 2, 8}) {
        RequantPool pool(workers);
        std::vector<std::atomic<int>> busy(size_t(pool.Workers()));
        for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(61)}) {
            std::vector<std::atomic<int>> runs(count);
            std::atomic<bool> shared = false;
            pool.Run(count, [&](size_t job, int worker) {
                if (busy[size_t(worker)]++ != 0)
                    shared = true;
                ++runs[job];
                --busy[size_t(worker)];
            });
            EXPECT_FALSE(shared);
            for (const auto& run : runs)
                EXPECT_EQ(run, 1);
        }
        // An exception of a job comes back to the caller once the batch is over.
        std::atomic<int> ran = 0;
        EXPECT_THROW(pool.Run(16,
                              [&](size_t job, int) {
                                  ++ran;
                                  if (job == 5)
                                      throw std::bad_alloc();
                              }),
                     std::bad_alloc);
        EXPECT_EQ(ran, 16);
    }
}

}  // namespace
