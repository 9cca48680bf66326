/*
 * Exercises the stream classes against real files: plain file streams, region and multi-file
 * streams laid over them, and a wrapper that forwards to an inner stream. A test usually opens its
 * sources through OpenFile, which hands a new stream to a TComPtr, then drives them through
 * IStream calls and compares bytes, counts and result codes. Composite streams get raw pointers,
 * so the test keeps the owning TComPtr alive beside them. System read and write errors are
 * expected as negated errno values, which keeps them apart from S_FALSE at the end of the data.
 */
#include "dvdengine/Strings.h"
#include "dvdengine/streams/CFileStream.h"
#include "dvdengine/streams/CRegionStream.h"
#include "dvdengine/streams/CWrappedStream.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cerrno>

using namespace dvdengine;
namespace fs = std::filesystem;

namespace {

std::wstring Wide(const fs::path& path)
{
    return WideFromNarrow(path.c_str());
}

// The returned TComPtr takes over the reference that `new` starts with and adds none of its own;
// the counts in the WrappedStream test rely on that. A failed open is recorded as a test failure,
// but the stream is still returned.
TComPtr<IStream> OpenFile(const fs::path& path, DWORD mode = STGM_SHARE_DENY_NONE)
{
    HRESULT result = E_FAIL;
    auto* stream = new CFileStream(Wide(path).c_str(), mode, &result);
    EXPECT_EQ(result, S_OK) << path;
    return TComPtr<IStream>(stream);
}

// Bytes are appended before the result is looked at, so a short last piece is kept. Stopping on a
// count of zero as well as on a result other than S_OK means a stream that answers S_OK with
// nothing cannot loop forever. An error ends the loop just like the end of the data, so callers
// must compare the bytes they get.
std::vector<uint8_t> ReadAll(IStream* stream, ULONG piece = 8192)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        ULONG got = 0;
        HRESULT result = stream->Read(buffer.data(), piece, &got);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        if (result != S_OK || got == 0)
            break;
    }
    return bytes;
}

// The range must lie inside the bytes: from + count may equal the size but not pass it, as nothing
// is checked here.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from),
                                bytes.begin() + static_cast<long>(from + count));
}

}  // namespace

TEST(FileStream, ReadsSeeksAndReportsItself)
{
    TempFolder folder;
    std::vector<uint8_t> bytes = RandomBytes(10240);
    WriteBytes(folder / "VTS_01_1.VOB", bytes);
    // The file was written in upper case and is opened in lower case, so the open has to find it
    // whatever the case of its name. Stat below reports the name as it was asked for, not as it
    // stands on disk.
    TComPtr<IStream> stream = OpenFile(folder / "vts_01_1.vob");

    std::vector<uint8_t> buffer(4096);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(buffer.data(), 4096, &got), S_OK);
    EXPECT_EQ(buffer, Slice(bytes, 0, 4096));
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(status.cbSize, 10240u);
    EXPECT_EQ(status.type, STGTY_STREAM);
    EXPECT_EQ(status.grfLocksSupported, 2u);
    EXPECT_STREQ(status.pwcsName, Wide(folder / "vts_01_1.vob").c_str());
    // With STATFLAG_DEFAULT the name is handed to the caller, who frees it. Tests that pass
    // STATFLAG_NONAME have nothing to free.
    SysFreeString(status.pwcsName);

    _ULARGE_INTEGER position = 0;
    // 100 bytes before the end of 10240 is 10140. The read that follows asks for 4096, gets the
    // 100 that are left and still says S_OK; the end shows as S_FALSE on the next read, which gets
    // nothing.
    EXPECT_EQ(stream->Seek(-100, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 10140u);
    EXPECT_EQ(stream->Read(buffer.data(), 4096, &got), S_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(stream->Read(buffer.data(), 4096, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    // The three known origins are numbered 0 to 2, so 3 is refused as an invalid function, while a
    // known origin with a target before the start is an invalid pointer.
    EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &position), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);

    void* same = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, &same), S_OK);
    // A successful QueryInterface adds a reference, which has to be given back here or the stream
    // would outlive its TComPtr.
    static_cast<IUnknown*>(same)->Release();
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, &same), E_NOINTERFACE);
    // `same` still held the address from the first query, so this proves that a refused query
    // clears the caller's pointer.
    EXPECT_EQ(same, nullptr);
}

TEST(FileStream, OpeningFailuresAreReported)
{
    TempFolder folder;
    WriteText(folder / "exists", "x");
    // Starting from S_OK means the E_FAIL below must have been written by the constructor. The
    // object exists even when opening fails, so it is owned and released like an open one, and its
    // reads must fail rather than crash.
    HRESULT result = S_OK;
    TComPtr<IStream> missing(new CFileStream(Wide(folder / "missing").c_str(), STGM_READ, &result));
    EXPECT_EQ(result, E_FAIL);
    char byte = 0;
    // A count that starts at 1 shows that a failed read sets it to zero instead of leaving it
    // alone.
    ULONG got = 1;
    EXPECT_LT(missing->Read(&byte, 1, &got), 0);
    EXPECT_EQ(got, 0u);
    TComPtr<IStream> none(new CFileStream(nullptr, STGM_READ, &result));
    EXPECT_EQ(result, E_POINTER);
    // STGM_CREATE refuses a file that is already there and must not truncate it, hence the check
    // of its text.
    TComPtr<IStream> exclusive(
        new CFileStream(Wide(folder / "exists").c_str(), STGM_WRITE | STGM_CREATE, &result));
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(ReadText(folder / "exists"), "x");
}

TEST(FileStream, ReadErrorsAreNotTheEndOfTheFile)
{
    TempFolder folder;
    fs::create_directory(folder / "folder");
    // Linux lets a folder be opened for reading and fails the read with EISDIR. Were that turned
    // into S_FALSE, a caller would take an unreadable source for an empty one.
    TComPtr<IStream> stream = OpenFile(folder / "folder");
    char buffer[16];
    ULONG got = 5;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &got), -EISDIR);
    EXPECT_EQ(got, 0u);
}

TEST(FileStream, AFullDiskIsAFailedWrite)
{
    // Linux's /dev/full accepts being opened and fails writes with ENOSPC, which stands in for a
    // full disk.
    TComPtr<IStream> full = OpenFile("/dev/full", STGM_WRITE);
    std::vector<uint8_t> bytes(4096, 7);
    ULONG written = 1;
    EXPECT_EQ(full->Write(bytes.data(), 4096, &written), -ENOSPC);
    EXPECT_EQ(written, 0u);

    TempFolder folder;
    WriteBytes(folder / "source", RandomBytes(5000));
    TComPtr<IStream> source = OpenFile(folder / "source");
    _ULARGE_INTEGER read = 0, copied = 0;
    // CopyTo has to hand back the target's error and count just what arrived there.
    EXPECT_EQ(source->CopyTo(full.Get(), 5000, &read, &copied), -ENOSPC);
    EXPECT_EQ(copied, 0u);
}

TEST(FileStream, CopiesInPiecesUpToTheCount)
{
    TempFolder folder;
    std::vector<uint8_t> bytes = RandomBytes(5000);
    WriteBytes(folder / "source", bytes);
    TComPtr<IStream> source = OpenFile(folder / "source");
    TComPtr<IStream> target = OpenFile(folder / "target", STGM_WRITE | STGM_CREATE);

    _ULARGE_INTEGER read = 0, written = 0;
    ASSERT_EQ(source->CopyTo(target.Get(), 3000, &read, &written), S_OK);
    EXPECT_EQ(read, 3000u);
    EXPECT_EQ(written, 3000u);
    // Copying goes on from the current position: 3000 of the 5000 bytes are gone, so a count far
    // beyond the end copies the remaining 2000 and is no error.
    ASSERT_EQ(source->CopyTo(target.Get(), 1u << 30, &read, &written), S_OK);
    EXPECT_EQ(written, 2000u);
    EXPECT_EQ(source->CopyTo(target.Get(), 0, &read, &written), S_OK);
    // The target is let go before its file is read back, so the comparison does not depend on
    // anything the stream might still hold.
    target.Reset();
    EXPECT_EQ(ReadBytes(folder / "target"), bytes);
}

TEST(FileStream, DeleteOnReleaseLeavesNothingBehind)
{
    TempFolder folder;
    WriteText(folder / "scratch", "temporary");
    TComPtr<IStream> stream = OpenFile(folder / "scratch", STGM_READWRITE | STGM_DELETEONRELEASE);
    // The name disappears while the stream is still open. POSIX keeps the data of an unlinked file
    // until its last descriptor closes, so the read below still finds it.
    EXPECT_FALSE(fs::exists(folder / "scratch"));
    char buffer[9];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, 9, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "temporary");
    stream.Reset();
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST(RegionStream, RegionsReadOneAfterTheOther)
{
    TempFolder folder;
    std::vector<uint8_t> bytes = RandomBytes(16384);
    WriteBytes(folder / "source", bytes);
    TComPtr<IStream> source = OpenFile(folder / "source");
    // A region is a start and a length. kZeroRegion as the start gives zeros instead of source
    // bytes, and regions may go backwards in the source. The three lengths add up to 8192.
    const _TAG_REGION regions[] = {{10240, 4096}, {kZeroRegion, 2048}, {0, 2048}};
    const _TAG_MULTIREGION description{3, regions};
    HRESULT result = E_FAIL;
    TComPtr<IStream> stream(new CRegionStream(&description, source.Get(), &result));
    ASSERT_EQ(result, S_OK);

    std::vector<uint8_t> expected = Slice(bytes, 10240, 4096);
    expected.insert(expected.end(), 2048, 0);
    std::vector<uint8_t> start = Slice(bytes, 0, 2048);
    expected.insert(expected.end(), start.begin(), start.end());
    // Pieces of 1000 do not line up with the regions: the one from 4000 needs 96 bytes of the
    // first region and 904 zeros of the second.
    EXPECT_EQ(ReadAll(stream.Get(), 1000), expected);

    _ULARGE_INTEGER position = 0;
    ASSERT_EQ(stream->Seek(3096, STREAM_SEEK_SET, &position), S_OK);
    std::vector<uint8_t> buffer(8192);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(buffer.data(), 8192, &got), S_OK);
    // From 3096 there are 1000 + 2048 + 2048 = 5096 bytes left, gathered by one read across three
    // regions.
    EXPECT_EQ(got, 8192u - 3096u);
    buffer.resize(got);
    EXPECT_EQ(buffer, Slice(expected, 3096, got));
    EXPECT_EQ(stream->Read(buffer.data(), 10, &got), S_FALSE);

    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 8191u);
    // 8193 before the end of 8192 bytes would be position -1.
    EXPECT_EQ(stream->Seek(-8193, STREAM_SEEK_END, &position), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Write(buffer.data(), 1, &got), S_FALSE);
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize, 8192u);
}

TEST(RegionStream, ASourceThatFailsIsNotAShortSource)
{
    TempFolder folder;
    fs::create_directory(folder / "folder");
    TComPtr<IStream> source = OpenFile(folder / "folder");
    const _TAG_REGION regions[] = {{0, 4096}};
    const _TAG_MULTIREGION description{1, regions};
    HRESULT result = E_FAIL;
    TComPtr<IStream> stream(new CRegionStream(&description, source.Get(), &result));
    char buffer[100];
    ULONG got = 0;
    // The source's own error must come through. S_FALSE would make a broken source look like one
    // that ended early.
    EXPECT_EQ(stream->Read(buffer, 100, &got), -EISDIR);
}

TEST(MultiFileStream, PartsJoinAcrossGigabyteBoundaries)
{
    TempFolder folder;
    // One 2048-byte sector less than 1 GiB. Three parts make 3221219328 bytes, more than a signed
    // 32-bit number holds, so sizes and positions must be kept wider.
    const uint64_t part = 1073739776;
    // The TComPtr vector owns the parts; the second vector merely lends their addresses to the
    // description, so `parts` has to stay alive as long as the joined stream is used.
    std::vector<TComPtr<IStream>> parts;
    std::vector<IStream*> pointers;
    for (int index = 1; index <= 3; ++index) {
        fs::path file = folder / ("VTS_01_" + std::to_string(index) + ".VOB");
        // truncate makes a sparse file, so three parts of almost a gigabyte take hardly any disk
        // space.
        ShellOutput("truncate -s " + std::to_string(part) + " " + Quoted(file.string()));
        ShellOutput("printf 'end%d' " + std::to_string(index) + " | dd of=" + Quoted(file.string()) +
                    " bs=1 seek=" + std::to_string(part - 4) + " conv=notrunc status=none");
        // conv=notrunc matters here: without it, dd would cut the file down to the four bytes it
        // writes.
        ShellOutput("printf 'beg%d' " + std::to_string(index) + " | dd of=" + Quoted(file.string()) +
                    " conv=notrunc status=none");
        parts.push_back(OpenFile(file));
        pointers.push_back(parts.back().Get());
    }
    const _TAG_MULTIFILEOPEN description{3, 0, 0, pointers.data()};
    HRESULT result = E_FAIL;
    TComPtr<IStream> stream(new CMultiFileStream(&description, &result));
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(status.cbSize, 3221219328u);

    _ULARGE_INTEGER position = 0;
    // Four bytes before the end of part 1, a read of 8 must take "end1" from one file and "beg2"
    // from the next.
    ASSERT_EQ(stream->Seek(part - 4, STREAM_SEEK_SET, &position), S_OK);
    char buffer[8] = {};
    ULONG got = 0;
    ASSERT_EQ(stream->Read(buffer, 8, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "end1beg2");
    ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), S_OK);
    ASSERT_EQ(stream->Read(buffer, 8, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "end3");
}

TEST(MultiFileStream, WritableStreamsGiveAnEmptyStream)
{
    TempFolder folder;
    TComPtr<IStream> writable = OpenFile(folder / "out", STGM_WRITE | STGM_CREATE);
    IStream* pointers[] = {writable.Get()};
    const _TAG_MULTIFILEOPEN description{1, 0, 0, pointers};
    HRESULT result = E_FAIL;
    TComPtr<IStream> stream(new CMultiFileStream(&description, &result));
    EXPECT_EQ(result, S_OK);
    char byte = 0;
    ULONG got = 0;
    // The stream was built without an error although its one part is open for writing, and the
    // first read reports the end.
    EXPECT_EQ(stream->Read(&byte, 1, &got), S_FALSE);
}

namespace {

// Counts the reads that come through the wrapper. The counter belongs to the test and must outlive
// this object.
class Counting : public CWrappedStream {
public:
    Counting(IStream* inner, int* reads) : CWrappedStream(inner), fReads(reads) {}
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        ++*fReads;
        return CWrappedStream::Read(buffer, count, read);
    }

private:
    int* fReads;
};

}  // namespace

TEST(WrappedStream, PassesOnAndHoldsItsInnerStream)
{
    TempFolder folder;
    WriteText(folder / "inner", "inner data");
    TComPtr<IStream> inner = OpenFile(folder / "inner");
    int reads = 0;
    // Held by a raw pointer so that the counts below are exact: a new object starts at 1, and the
    // last Release must reach 0.
    auto* wrapper = new Counting(inner.Get(), &reads);
    EXPECT_EQ(wrapper->AddRef(), 2u);
    EXPECT_EQ(wrapper->AddRef(), 3u);
    EXPECT_EQ(wrapper->Release(), 2u);
    EXPECT_EQ(wrapper->Release(), 1u);
    // The test's TComPtr and the wrapper hold one reference each, so AddRef answers 3; the Release
    // after it restores the balance.
    EXPECT_EQ(inner->AddRef(), 3u);
    inner->Release();

    TComPtr<IStream> target = OpenFile(folder / "copy", STGM_WRITE | STGM_CREATE);
    _ULARGE_INTEGER read = 0, written = 0;
    EXPECT_EQ(wrapper->CopyTo(target.Get(), 100, &read, &written), S_OK);
    // CopyTo goes straight to the inner stream and bypasses the wrapper's Read. A subclass that
    // changes what Read delivers therefore has to override CopyTo too.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(wrapper->Revert(), E_NOTIMPL);
    EXPECT_EQ(wrapper->Release(), 0u);
    // One less than before: the wrapper gave its reference back when it was destroyed.
    EXPECT_EQ(inner->AddRef(), 2u);
    inner->Release();
}
