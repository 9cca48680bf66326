#include "dvdengine/Strings.h"
#include "dvdengine/streams/CFileStream.h"
#include "dvdengine/streams/CThreadStream.h"
#include "dvdengine/streams/CWrappedStream.h"
#include "dvdengine/streams/FolderStreams.h"
#include "dvdengine/streams/StreamCopy.h"

#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

using namespace dvdengine;

namespace {

// Bytes in memory that fail, or kill the thread that reads them, at a chosen place.
class MemorySource : public CPlainStream {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        ++fReads;
        *read = 0;
        if (fAt >= fFailAt)
            return -EIO;
        if (fAt >= fKillAt)
            LXThread::Current()->Delete(1, false);
        size_t end = std::min({fBytes.size(), fAt + count, std::max(fFailAt, fAt)});
        *read = static_cast<ULONG>(end - fAt);
        std::memcpy(buffer, fBytes.data() + fAt, *read);
        fAt = end;
        return *read == 0 && count > 0 ? S_FALSE : S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_FAIL; }
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override
    {
        if (fSeekAnswer != S_OK)
            return fSeekAnswer;
        int64_t base = origin == STREAM_SEEK_CUR   ? static_cast<int64_t>(fAt)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(fBytes.size())
                                                   : 0;
        if (base + offset < 0)
            return STG_E_INVALIDPOINTER;
        fAt = static_cast<size_t>(base + offset);
        if (position != nullptr)
            *position = fAt;
        return S_OK;
    }
    HRESULT SetSize(_ULARGE_INTEGER) override { return E_FAIL; }
    HRESULT Revert() override { return S_OK; }
    HRESULT Stat(tagSTATSTG* record, DWORD) override
    {
        *record = tagSTATSTG{};
        record->cbSize = fBytes.size();
        return S_OK;
    }

    std::vector<uint8_t> fBytes;
    size_t fAt = 0;
    size_t fFailAt = SIZE_MAX;
    size_t fKillAt = SIZE_MAX;
    HRESULT fSeekAnswer = S_OK;
    std::atomic<int> fReads{0};
};

// Passes everything on, and tells when a read of the inner stream has come back short: its end.
class EndWatch : public CWrappedStream {
public:
    explicit EndWatch(IStream* inner) : CWrappedStream(inner) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        ULONG got = 0;
        HRESULT result = Inner()->Read(buffer, count, &got);
        if (got < count)
            fEnded = true;
        *read = got;
        return result;
    }

    std::atomic<bool> fEnded{false};
};

// Runs `body` on a free-level thread while this, the main thread, serves its loop as the application
// does: blocked in the event wait between its turns.
void OnJobThread(std::function<void()> body)
{
    class Job : public LXThread::Runner {
    public:
        Job(std::function<void()> body_, std::atomic<bool>& done_)
            : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), body(std::move(body_)), done(done_)
        {
        }
        void Run() override
        {
            try {
                body();
            } catch (...) {
                ADD_FAILURE() << "the job threw";
            }
            done = true;
        }

    private:
        std::function<void()> body;
        std::atomic<bool>& done;
    };
    std::atomic<bool> done{false};
    (new Job(std::move(body), done))->GetThread()->Resume();
    while (!done) {
        platform::WaitForEvents(5);
        LXThread::Yield(nullptr);
        LXMainThreadSwitcher::ProcessRequestsToMain();
    }
}

// Reads from the stream's position to its end.
std::vector<uint8_t> ReadToEnd(IStream& stream)
{
    std::vector<uint8_t> all, piece(10000);
    for (;;) {
        ULONG got = 0;
        const HRESULT result = stream.Read(piece.data(), ULONG(piece.size()), &got);
        all.insert(all.end(), piece.begin(), piece.begin() + got);
        if (result != S_OK) {
            EXPECT_EQ(result, S_FALSE);
            return all;
        }
    }
}

class ReadAheadThread : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }

    TComPtr<IStream> OverFile(const std::vector<uint8_t>& bytes)
    {
        WriteBytes(fFolder / "source", bytes);
        HRESULT result = E_FAIL;
        TComPtr<IStream> file(
            new CFileStream(WideFromNarrow((fFolder / "source").c_str()).c_str(), 0, &result));
        EXPECT_EQ(result, S_OK);
        return TComPtr<IStream>(new CThreadStream(file.Get()));
    }

    TempFolder fFolder;
};

}  // namespace

TEST_F(ReadAheadThread, DeliversTheSourceInFullPiecesAndThenItsEnd)
{
    const std::vector<uint8_t> bytes = RandomBytes(100000);
    TComPtr<IStream> stream = OverFile(bytes);
    std::vector<uint8_t> received, piece(16384);
    ULONG got = 0;
    for (int count = 0; count < 6; ++count) {
        ASSERT_EQ(stream->Read(piece.data(), 16384, &got), S_OK);
        ASSERT_EQ(got, 16384u);
        received.insert(received.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(stream->Read(piece.data(), 16384, &got), S_FALSE);
    EXPECT_EQ(got, 1696u);
    received.insert(received.end(), piece.begin(), piece.begin() + got);
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(stream->Read(piece.data(), 16384, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
}

TEST_F(ReadAheadThread, SeeksFromTheConsumersPosition)
{
    const std::vector<uint8_t> bytes = RandomBytes(300000);
    TComPtr<IStream> stream = OverFile(bytes);
    std::vector<uint8_t> piece(4096);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(piece.data(), 4096, &got), S_OK);
    _ULARGE_INTEGER position = 0;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 4096u);
    ASSERT_EQ(stream->Read(piece.data(), 4096, &got), S_OK);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin() + 4096));

    ASSERT_EQ(stream->Seek(1000, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 9192u);
    ASSERT_EQ(stream->Read(piece.data(), 4096, &got), S_OK);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin() + 9192));

    ASSERT_EQ(stream->Seek(-100, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 299900u);
    EXPECT_EQ(stream->Read(piece.data(), 4096, &got), S_FALSE);
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 100, bytes.end() - 100));

    EXPECT_EQ(stream->Seek(0, 5, &position), E_INVALIDARG);
    // A refused seek leaves the consumer where it was, and the data with it.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_CUR, &position), STG_E_INVALIDPOINTER);
    ASSERT_EQ(stream->Read(piece.data(), 4096, &got), S_OK);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin()));
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize, 300000u);
    ASSERT_EQ(stream->Read(piece.data(), 4096, &got), S_OK);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin() + 4096));
}

TEST_F(ReadAheadThread, AFailingSourceIsNotAnEndingOne)
{
    const std::vector<uint8_t> bytes = RandomBytes(200000);
    TComPtr<MemorySource> source(new MemorySource(bytes));
    source->fFailAt = 50000;
    TComPtr<IStream> stream(new CThreadStream(source.Get()));
    std::vector<uint8_t> all(200000);
    ULONG got = 0;
    EXPECT_EQ(stream->Read(all.data(), 200000, &got), -EIO);
    // The pieces that came whole before the failure arrive.
    EXPECT_EQ(got, 3u * 16384u);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + got, bytes.begin()));
    EXPECT_EQ(stream->Read(all.data(), 10, &got), -EIO);
}

TEST_F(ReadAheadThread, AKilledReaderIsACancelNotTheEnd)
{
    TComPtr<MemorySource> source(new MemorySource(RandomBytes(200000)));
    source->fKillAt = 32768;
    TComPtr<IStream> stream(new CThreadStream(source.Get()));
    std::vector<uint8_t> all(200000);
    ULONG got = 0;
    EXPECT_EQ(stream->Read(all.data(), 200000, &got), E_ABORT);
    EXPECT_EQ(got, 32768u);
    // A new reader starts after a seek.
    source->fKillAt = SIZE_MAX;
    _ULARGE_INTEGER position = 0;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(stream->Read(all.data(), 200000, &got), S_OK);
    EXPECT_EQ(all, source->fBytes);
}

TEST_F(ReadAheadThread, TheReaderHasEndedBeforeItsSourceGoes)
{
    // Far more than the queue holds, so that the reader waits for the consumer when it is released.
    TComPtr<MemorySource> source(new MemorySource(RandomBytes(4 << 20)));
    EXPECT_EQ(source->AddRef(), 2u);
    source->Release();
    auto* stream = new CThreadStream(source.Get());
    std::vector<uint8_t> piece(1000);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(piece.data(), 1000, &got), S_OK);
    LXThreadSleep(300);
    EXPECT_EQ(stream->Release(), 0u);
    int reads = source->fReads;
    EXPECT_LT(static_cast<size_t>(reads) * CThreadStream::kPieceSize, source->fBytes.size());
    EXPECT_EQ(source->AddRef(), 2u);
    source->Release();
    LXThreadSleep(300);
    EXPECT_EQ(source->fReads, reads);
}

// A reader that ran ahead to the end of a title set has left the title set there; whatever the consumer
// does next (a size query, a seek into either file) the next reader starts where the consumer is.
TEST_F(ReadAheadThread, ATitleSetReadToItsEndStartsAgainWhereTheConsumerIs)
{
    StartThreadLayer();
    const std::vector<uint8_t> first = RandomBytes(150000, 2), second = RandomBytes(70000, 3);
    WriteBytes(fFolder / "VTS_01_1.VOB", first);
    WriteBytes(fFolder / "VTS_01_2.VOB", second);
    std::vector<uint8_t> bytes = first;
    bytes.insert(bytes.end(), second.begin(), second.end());
    TComPtr<VtsStream> titleSet(
        new VtsStream(WideFromNarrow((fFolder.Path().string() + "/").c_str()).c_str(), 1, true));
    ASSERT_TRUE(titleSet->valid());
    TComPtr<EndWatch> watch(new EndWatch(titleSet.Get()));

    OnJobThread([&] {
        TComPtr<IStream> stream(new CThreadStream(watch.Get()));
        std::mt19937 random(7);
        for (int round = 0; round < 12; ++round) {
            const size_t start = random() % bytes.size();
            _ULARGE_INTEGER position = 0;
            if (round > 0) {
                // Cleared before the seek starts the reader that is to reach the end: cleared after,
                // it would miss the end of a reader quicker than this thread, and wait for it in vain.
                // The last round's readers have all ended, since its consumer read to the end.
                watch->fEnded = false;
                ASSERT_EQ(stream->Seek(_LARGE_INTEGER(start), STREAM_SEEK_SET, &position), S_OK);
            }
            const size_t from = round > 0 ? start : 0;
            EXPECT_EQ(position, round > 0 ? start : 0u);
            // The reader reaches the end of the title set before the consumer asks for anything.
            for (int wait = 0; wait < 2000 && !watch->fEnded; ++wait)
                LXThreadSleep(5);
            ASSERT_TRUE(watch->fEnded);
            tagSTATSTG status;
            ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
            EXPECT_EQ(status.cbSize, bytes.size());
            ASSERT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
            EXPECT_EQ(position, from);
            const std::vector<uint8_t> rest = ReadToEnd(*stream.Get());
            ASSERT_EQ(rest.size(), bytes.size() - from) << "round " << round;
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), bytes.begin() + int64_t(from)));
        }
    });
}

TEST_F(ReadAheadThread, ASourceThatCannotBePutBackFailsItsReadsUntilASeekSucceeds)
{
    TComPtr<MemorySource> source(new MemorySource(RandomBytes(100000)));
    TComPtr<IStream> stream(new CThreadStream(source.Get()));
    std::vector<uint8_t> piece(5000);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(piece.data(), 5000, &got), S_OK);
    // A refusal that is no failure still leaves the source at the wrong place.
    source->fSeekAnswer = S_FALSE;
    tagSTATSTG status;
    EXPECT_EQ(stream->Stat(&status, STATFLAG_NONAME), E_FAIL);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(stream->Read(piece.data(), 5000, &got), E_FAIL);
        EXPECT_EQ(got, 0u);
    }
    EXPECT_EQ(stream->Seek(0, STREAM_SEEK_CUR, nullptr), S_FALSE);
    source->fSeekAnswer = S_OK;
    _ULARGE_INTEGER position = 0;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 5000u);
    ASSERT_EQ(stream->Read(piece.data(), 5000, &got), S_OK);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), source->fBytes.begin() + 5000));
}
