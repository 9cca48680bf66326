#include "dvdcopy/WriteBehind.h"

#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "dvdcopy/CDvdTranscode.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/streams/CWrappedStream.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// A destination that takes blocks until its `failAt`th write, which fails (with a code, or thrown as the
// file layer's failures are), and that holds its `holdAt`th write until it is let go. It counts the
// writes it was asked for; none may come after a failed one.
class Destination : public CRefusingStream {
public:
    enum class Failure { kNone, kCode, kThrown };

    HRESULT Write(const void* buffer, ULONG length, ULONG* written) override
    {
        std::unique_lock lock(fMutex);
        const int call = ++fWrites;
        // Each block is filled with its number.
        fInOrder =
            fInOrder && length > 0 && static_cast<const uint8_t*>(buffer)[length - 1] == uint8_t(call - 1);
        if (fFailed)
            ++fAfterFailure;
        if (call == holdAt) {
            fHeld = true;
            fChanged.notify_all();
            fChanged.wait(lock, [this] { return fLetGo; });
        }
        *written = 0;
        if (call == failAt && failure != Failure::kNone) {
            fFailed = true;
            if (failure == Failure::kThrown) {
                lock.unlock();
                LException::Throw(STG_E_MEDIUMFULL);
            }
            return STG_E_MEDIUMFULL;
        }
        *written = length;
        return S_OK;
    }
    void WaitUntilHeld()
    {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return fHeld; });
    }
    bool InOrder()
    {
        const std::lock_guard lock(fMutex);
        return fInOrder;
    }
    void LetGo()
    {
        const std::lock_guard lock(fMutex);
        fLetGo = true;
        fChanged.notify_all();
    }
    bool Held()
    {
        const std::lock_guard lock(fMutex);
        return fHeld;
    }
    int Writes()
    {
        const std::lock_guard lock(fMutex);
        return fWrites;
    }
    int AfterFailure()
    {
        const std::lock_guard lock(fMutex);
        return fAfterFailure;
    }

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }

    int failAt = 0;
    Failure failure = Failure::kNone;
    int holdAt = 0;

protected:
    ~Destination() override = default;

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    int fWrites = 0;
    int fAfterFailure = 0;
    bool fFailed = false;
    bool fHeld = false;
    bool fLetGo = false;
    bool fInOrder = true;
};

// A title of camera footage, shrunk into `destination` as a title copy does; `target` is then what was
// written.
HRESULT ShrinkInto(CDvdTranscode& transcode, IStream* destination, int32_t& target)
{
    TestDiscOptions options;
    options.seconds = 12;
    options.picture = TestDiscOptions::Picture::Footage;
    const std::string vob = (TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB").string();
    CFileServer server;
    TComPtr<IStream> in;
    if (server.GetFileStream(WideFromNarrow(vob.c_str()).c_str(), in.Out(), 1) != S_OK)
        return E_FAIL;
    const auto sectors = static_cast<int32_t>(std::filesystem::file_size(vob) / 2048);
    target = sectors * 7 / 10;
    _TAG_VOBULIST* list = nullptr;
    const HRESULT result =
        transcode.TranscodeStream(in.Get(), destination, sectors, target, kAllAudio, &list, true);
    FreeVOBUList(list);
    return result;
}

}  // namespace

// The blocks are written on a thread of their own; a write that fails there ends the copy as a failed
// write, with nothing written after it and nothing counted as written, whether the destination
// answered with a code or threw, and a thrown failure keeps the place that raised it.
TEST(WriteBehind, AWriteThatFailsBehindTheCopyEndsItAndKeepsItsPlace)
{
    for (const auto failure : {Destination::Failure::kCode, Destination::Failure::kThrown}) {
        TakeGivenUpFailure();
        TComPtr<Destination> destination(new Destination);
        destination->failAt = 10;
        destination->failure = failure;
        CDvdTranscode transcode;
        int32_t target = 0;
        EXPECT_EQ(ShrinkInto(transcode, destination.Get(), target), kCopyWriteFailed);
        EXPECT_EQ(target, 0);
        EXPECT_EQ(destination->Writes(), 10);
        EXPECT_EQ(destination->AfterFailure(), 0);
        const std::optional<GivenUpFailure> kept = TakeGivenUpFailure();
        if (failure == Destination::Failure::kThrown) {
            ASSERT_TRUE(kept.has_value());
            EXPECT_EQ(kept->code, STG_E_MEDIUMFULL);
            EXPECT_THAT(kept->where.file_name(), testing::EndsWith("WriteBehindTest.cpp"));
        } else {
            EXPECT_FALSE(kept.has_value());
        }
    }
}

// A stop while the destination is slow to take a block waits only for that write: the blocks queued
// behind it are dropped, not written, and the copy's last blocks never reach the destination.
TEST(WriteBehind, ADropWaitsOnlyForTheWriteUnderWay)
{
    TComPtr<Destination> destination(new Destination);
    destination->holdAt = 2;
    {
        WriteBehind writer(destination.Get());
        for (int block = 0; block < 6; ++block) {
            uint8_t* bytes = writer.Block();
            ASSERT_NE(bytes, nullptr);
            std::memset(bytes, block, WriteBehind::kBlockBytes);
            writer.Queue(WriteBehind::kBlockBytes);
        }
        destination->WaitUntilHeld();
        writer.Drop();
        destination->LetGo();
        EXPECT_EQ(writer.Finish(), S_OK);
        EXPECT_EQ(writer.Written(), 2 * WriteBehind::kBlockBytes);
    }
    EXPECT_EQ(destination->Writes(), 2);

    // Without a stop every block is written, in order, before Finish answers.
    TComPtr<Destination> whole(new Destination);
    WriteBehind writer(whole.Get());
    for (int block = 0; block < 40; ++block) {
        uint8_t* bytes = writer.Block();
        ASSERT_NE(bytes, nullptr);
        std::memset(bytes, block, WriteBehind::kBlockBytes);
        writer.Queue(block == 39 ? 2048 : WriteBehind::kBlockBytes);
    }
    EXPECT_EQ(writer.Finish(), S_OK);
    EXPECT_EQ(writer.Written(), 39 * WriteBehind::kBlockBytes + 2048);
    EXPECT_EQ(whole->Writes(), 40);
    EXPECT_TRUE(whole->InOrder());
}

namespace {

// A block's worth of packs, each filled with the block's number, in one chunk of `pool` that only the
// packs hold; `watch` follows the chunk.
std::vector<dvdengine::remux::HeldPack> PacksOfBlock(dvdengine::remux::PackChunks& pool, int block,
                                                     std::vector<std::weak_ptr<uint8_t[]>>& watch)
{
    constexpr size_t kPack = dvdengine::remux::kPackSize;
    std::shared_ptr<uint8_t[]> chunk = pool.Take();
    std::memset(chunk.get(), block, dvdengine::remux::PackChunks::kBytes);
    watch.emplace_back(chunk);
    std::vector<dvdengine::remux::HeldPack> packs;
    for (size_t i = 0; i < WriteBehind::kBlockBytes / kPack; ++i)
        packs.push_back({chunk.get() + i * kPack, chunk});
    return packs;
}

size_t StillHeld(const std::vector<std::weak_ptr<uint8_t[]>>& watch)
{
    return size_t(
        std::count_if(watch.begin(), watch.end(), [](const auto& chunk) { return !chunk.expired(); }));
}

}  // namespace

// Packs handed over where they lie are copied into their blocks and written in order on the writing
// thread, and let go there; a stop lets the queued ones go without writing them.
TEST(WriteBehind, PacksHandedOverAreWrittenInOrderAndLetGoWrittenOrDropped)
{
    const auto pool = dvdengine::remux::PackChunks::Make();
    std::vector<std::weak_ptr<uint8_t[]>> watch;
    TComPtr<Destination> whole(new Destination);
    {
        WriteBehind writer(whole.Get());
        for (int block = 0; block < 40; ++block) {
            ASSERT_NE(writer.Block(), nullptr);
            writer.QueuePacks(PacksOfBlock(*pool, block, watch));
        }
        EXPECT_EQ(writer.Finish(), S_OK);
        EXPECT_EQ(writer.Written(), 40 * WriteBehind::kBlockBytes);
    }
    EXPECT_EQ(whole->Writes(), 40);
    EXPECT_TRUE(whole->InOrder());
    EXPECT_EQ(StillHeld(watch), 0u);

    watch.clear();
    TComPtr<Destination> stopped(new Destination);
    stopped->holdAt = 2;
    WriteBehind writer(stopped.Get());
    for (int block = 0; block < 6; ++block) {
        ASSERT_NE(writer.Block(), nullptr);
        writer.QueuePacks(PacksOfBlock(*pool, block, watch));
    }
    stopped->WaitUntilHeld();
    // The two blocks taken for writing hold copies of their packs; the four behind wait with theirs.
    EXPECT_EQ(StillHeld(watch), 4u);
    writer.Drop();
    EXPECT_EQ(StillHeld(watch), 0u);
    stopped->LetGo();
    EXPECT_EQ(writer.Finish(), S_OK);
    EXPECT_EQ(stopped->Writes(), 2);
    EXPECT_TRUE(stopped->InOrder());
}
