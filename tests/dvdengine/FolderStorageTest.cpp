/*
 * Checks the streams and storages that present a DVD folder through COM-style interfaces, in
 * reading, writing and copying. Sample files are mostly sparse or small, with marked ends, so that
 * a few bytes show which file a position landed in. A title set's stream joins its numbered VOB
 * files into one sequence, and the tests follow that sequence across file boundaries, gaps,
 * failures and the size limit. Storages are reached through CFileServer or built directly, and
 * hand out streams by name or by title set number. The copy tests then join a reading stream to a
 * writing one and compare the results with outside tools.
 */
#include "dvdengine/DVDStorage.h"
#include "dvdengine/streams/FolderStreams.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

using namespace dvdengine;
namespace fs = std::filesystem;

namespace {

// The most one VOB file holds here: 524287 sectors of 2048 bytes, one sector less than 1073741824.
constexpr int64_t kFullVob = 1073739776;

std::wstring Wide(const fs::path& path, bool slash = false)
{
    // The slash marks the path as a folder; the title set streams and storages here get their
    // folder in this form.
    return WideFromNarrow((path.string() + (slash ? "/" : "")).c_str());
}

// A sparse VOB file whose first and last four bytes are marked.
void MakeVob(const fs::path& file, int64_t size, const std::string& mark)
{
    // Truncate sets the length without writing data, so a file of nearly a gigabyte takes almost
    // no disk space and reads as zeros between its marks.
    ShellOutput("truncate -s " + std::to_string(size) + " " + Quoted(file.string()));
    // Without conv=notrunc, dd would cut the file down to the few bytes it writes. The mark must
    // have three characters, which makes four with the bracket and fits the offset of size - 4
    // used for the closing one.
    ShellOutput("printf %s " + Quoted(mark + "<") + " | dd of=" + Quoted(file.string()) +
                " conv=notrunc status=none");
    ShellOutput("printf %s " + Quoted(">" + mark) + " | dd of=" + Quoted(file.string()) +
                " bs=1 seek=" + std::to_string(size - 4) + " conv=notrunc status=none");
}

TComPtr<VtsStream> ReadingTitleSet(const fs::path& folder, unsigned titleSet)
{
    // The last argument selects reading; false, as in the writing tests, creates the files
    // instead.
    return TComPtr<VtsStream>(new VtsStream(Wide(folder, true).c_str(), titleSet, true));
}

}  // namespace

TEST(VtsStream, ReadsAcrossTheFilesOfATitleSet)
{
    TempFolder disc;
    MakeVob(disc / "VTS_01_1.VOB", kFullVob, "aaa");
    // The second file differs in case from the first and must still be taken as the next of the
    // set.
    MakeVob(disc / "vts_01_2.vob", 4096, "bbb");
    TComPtr<VtsStream> stream = ReadingTitleSet(disc.Path(), 1);
    ASSERT_TRUE(stream->valid());

    _ULARGE_INTEGER position = 0;
    // A seek of 0 from the end answers with the size of the whole set: 1073739776 + 4096 =
    // 1073743872.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 1073743872u);
    ASSERT_EQ(stream->Seek(kFullVob - 2048, STREAM_SEEK_SET, &position), S_OK);
    std::vector<char> buffer(8192);
    ULONG got = 0;
    // One read crosses the file boundary: 2048 bytes remain in the first file and 4096 follow from
    // the second, 6144 together. A short read is still S_OK as long as it brings something.
    ASSERT_EQ(stream->Read(buffer.data(), 8192, &got), S_OK);
    EXPECT_EQ(got, 6144u);
    // Offset 2044 is four bytes before the boundary, so the eight bytes join the first file's end
    // to the second file's start.
    EXPECT_EQ(std::string(&buffer[2044], 8), ">aaabbb<");
    EXPECT_EQ(std::string(&buffer[6140], 4), ">bbb");

    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    // For a title set, reserved carries the number of files and grfMode the sectors read so far,
    // 6144 / 2048 = 3.
    EXPECT_EQ(status.reserved, 2u);
    EXPECT_EQ(status.grfMode, 3u);
    EXPECT_EQ(status.cbSize, 1073743872u);

    // Past the last file there is nothing more, and the stream can still be taken back: a reader that
    // ran ahead to the end may have to start again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(stream->Read(buffer.data(), 10, &got), S_FALSE);
        EXPECT_EQ(got, 0u);
    }
    ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_CUR, &position), S_OK);
    // A relative seek reports the position within the current file, 4096 - 4, not within the whole
    // set.
    EXPECT_EQ(position, 4092u);
    ASSERT_EQ(stream->Read(buffer.data(), 10, &got), S_OK);
    EXPECT_EQ(std::string(buffer.data(), got), ">bbb");
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    ASSERT_EQ(stream->Read(buffer.data(), 4, &got), S_OK);
    EXPECT_EQ(std::string(buffer.data(), 4), "aaa<");
}

TEST(VtsStream, AFileThatGoesAfterOpeningIsAFailedReadNotTheEnd)
{
    TempFolder disc;
    MakeVob(disc / "VTS_01_1.VOB", 4096, "aaa");
    MakeVob(disc / "VTS_01_2.VOB", 4096, "bbb");
    TComPtr<VtsStream> stream = ReadingTitleSet(disc.Path(), 1);
    // The stream already knows the set's files from its construction. The second is opened when
    // reading reaches it, since a file already open would stay readable after its removal.
    fs::remove(disc / "VTS_01_2.VOB");
    std::vector<char> buffer(8192);
    ULONG got = 0;
    // The code is negative, whereas the end of the set gives S_FALSE. The count still reports the
    // 4096 bytes of the first file, so a caller has to look at both.
    EXPECT_LT(stream->Read(buffer.data(), 8192, &got), 0);
    EXPECT_EQ(got, 4096u);
}

TEST(VtsStream, SeeksLandInTheFileThatHoldsThePosition)
{
    TempFolder disc;
    MakeVob(disc / "VTS_02_1.VOB", kFullVob, "aaa");
    MakeVob(disc / "VTS_02_2.VOB", 4096, "bbb");
    TComPtr<VtsStream> stream = ReadingTitleSet(disc.Path(), 2);
    _ULARGE_INTEGER position = 0;
    ASSERT_EQ(stream->Seek(kFullVob, STREAM_SEEK_SET, &position), S_OK);
    // A position exactly on the boundary is reported as the end of the first file, though the next
    // read continues in the second. One byte further, the answer is 1, counted from the start of
    // the second file.
    EXPECT_EQ(position, static_cast<uint64_t>(kFullVob));
    char buffer[4];
    ULONG got = 0;
    ASSERT_EQ(stream->Read(buffer, 4, &got), S_OK);
    EXPECT_EQ(std::string(buffer, 4), "bbb<");

    ASSERT_EQ(stream->Seek(kFullVob + 1, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position, 1u);
    ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 4092u);
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    ASSERT_EQ(stream->Read(buffer, 4, &got), S_OK);
    EXPECT_EQ(std::string(buffer, 4), "aaa<");
    // The size query does not move the stream.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &position), S_OK);
    // The stream stood at byte 4 of the first file before the size query, and the zeros after its
    // opening mark show that it still does.
    ASSERT_EQ(stream->Read(buffer, 4, &got), S_OK);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
}

TEST(VtsStream, AGapEndsTheSequence)
{
    TempFolder disc;
    for (int index : {1, 2, 4})
        WriteText(disc / ("VTS_03_" + std::to_string(index) + ".VOB"), std::string(2048, 'x'));
    TComPtr<VtsStream> stream = ReadingTitleSet(disc.Path(), 3);
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    // Numbering has to run on without a break from 1, so file 4 is not counted and the size is 2
    // times 2048.
    EXPECT_EQ(status.reserved, 2u);
    EXPECT_EQ(status.cbSize, 4096u);
    EXPECT_FALSE(ReadingTitleSet(disc.Path(), 4)->valid());
    // Title set 0 gives no valid stream, just like a set without files.
    EXPECT_FALSE(ReadingTitleSet(disc.Path(), 0)->valid());
}

TEST(VtsStream, WritingOpensTheNextFileBeforeOneGigabyte)
{
    TempFolder disc;
    // The first file goes nowhere, so that filling it costs no disk.
    fs::create_symlink("/dev/null", disc / "VTS_03_1.VOB");
    TComPtr<VtsStream> stream(new VtsStream(Wide(disc.Path(), true).c_str(), 3, false));
    ASSERT_TRUE(stream->valid());
    std::vector<char> block(2048 * 512, 'b');
    ULONG written = 0;
    // Writes blocks of 512 sectors and cuts the last one to fit: 1023 full blocks and one of 511
    // make 524287 sectors, exactly a full file.
    for (int64_t sectors = 0; sectors < 524287; sectors += 512) {
        auto count = static_cast<ULONG>(std::min<int64_t>(512, 524287 - sectors) * 2048);
        ASSERT_EQ(stream->Write(block.data(), count, &written), S_OK);
        ASSERT_EQ(written, count);
    }
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(status.reserved, 1u);
    // When writing, grfStateBits holds the sectors written.
    EXPECT_EQ(status.grfStateBits, 524287u);
    // A full file does not bring the next one into being; that happens with the first write that
    // no longer fits.
    EXPECT_FALSE(fs::exists(disc / "VTS_03_2.VOB"));

    ASSERT_EQ(stream->Write(block.data(), 2048, &written), S_OK);
    ASSERT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(status.reserved, 2u);
    EXPECT_EQ(fs::file_size(disc / "VTS_03_2.VOB"), 2048u);
    // A write of nothing is answered with S_FALSE and leaves the files as they are.
    EXPECT_EQ(stream->Write(block.data(), 0, &written), S_FALSE);
    // Seeking a writing stream stays in the file it writes.
    _ULARGE_INTEGER position = 0;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(fs::file_size(disc / "VTS_03_2.VOB"), 2048u);
}

TEST(VtsStream, AFullDiskIsAFailedWrite)
{
    TempFolder disc;
    fs::create_symlink("/dev/full", disc / "VTS_04_1.VOB");
    TComPtr<VtsStream> stream(new VtsStream(Wide(disc.Path(), true).c_str(), 4, false));
    ASSERT_TRUE(stream->valid());
    std::vector<char> sector(2048, 's');
    // Starts at 1 so that the check below proves the failed write sets it to 0.
    ULONG written = 1;
    // The error number comes back negated as the result of this very write, not of a later call.
    EXPECT_EQ(stream->Write(sector.data(), 2048, &written), -ENOSPC);
    EXPECT_EQ(written, 0u);
}

TEST(FileStream, CountsSectorsAndRefusesWhatItDoesNotOffer)
{
    TempFolder folder;
    WriteBytes(folder / "VIDEO_TS.IFO", RandomBytes(10000));
    TComPtr<FileStream> stream(new FileStream());
    ASSERT_TRUE(stream->open((folder / "video_ts.ifo").c_str(), true));
    std::vector<char> buffer(10000);
    ULONG got = 0;
    ASSERT_EQ(stream->Read(buffer.data(), 10000, &got), S_OK);
    tagSTATSTG status;
    ASSERT_EQ(stream->Stat(&status, STATFLAG_DEFAULT), S_OK);
    // Whole sectors are counted: 10000 / 2048 is 4.88, so 4. The size keeps its exact bytes.
    EXPECT_EQ(status.grfMode, 4u);
    EXPECT_EQ(status.cbSize, 10000u);
    // The name is the one the caller asked for, not the upper-case one found on disk.
    EXPECT_STREQ(status.pwcsName, Wide(folder / "video_ts.ifo").c_str());
    EXPECT_EQ(stream->Read(buffer.data(), 1, &got), S_FALSE);
    // An open stream passes on the system's error for writing to a file opened for reading. Once
    // closed, it answers E_FAIL without a file to ask.
    EXPECT_EQ(stream->Write(buffer.data(), 1, &got), -EBADF);
    for (HRESULT refused : {stream->SetSize(1), stream->Commit(0), stream->Revert(), stream->Clone(nullptr),
                            stream->LockRegion(0, 1, 0), stream->UnlockRegion(0, 1, 0)})
        EXPECT_EQ(refused, E_FAIL);
    stream->close();
    EXPECT_FALSE(stream->valid());
    EXPECT_EQ(stream->Read(buffer.data(), 1, &got), E_FAIL);
    EXPECT_EQ(stream->Write(buffer.data(), 1, &got), E_FAIL);
}

TEST(FolderStorage, FindsTheVideoTsFolderOfADisc)
{
    TempFolder disc;
    WriteText(disc / "VIDEO_TS" / "VIDEO_TS.IFO", "ifo");
    WriteText(disc / "VIDEO_TS" / "vts_01_0.ifo", "ifo");
    WriteText(disc / "VIDEO_RM" / "VIDEO_RM.IFO", "rm");
    WriteText(disc / "image.iso", "iso");
    fs::create_directory(disc / "empty");
    CFileServer server;

    IStorage* storage = nullptr;
    ASSERT_EQ(server.GetDVDStorage(Wide(disc.Path(), true).c_str(), &storage), S_OK);
    ASSERT_NE(storage, nullptr);
    tagSTATSTG status;
    ASSERT_EQ(storage->Stat(&status, STATFLAG_DEFAULT), S_OK);
    // Given the disc's root, the storage settles on the VIDEO_TS folder inside it and names that,
    // with a closing slash.
    EXPECT_STREQ(status.pwcsName, Wide(disc / "VIDEO_TS", true).c_str());

    IStream* stream = nullptr;
    // Through CreateStream a storage offers reading, and a request to write is refused even though
    // the file exists.
    EXPECT_EQ(storage->CreateStream(L"VIDEO_TS.IFO", STGM_READWRITE, 0, 0, &stream), E_FAIL);
    ASSERT_EQ(storage->CreateStream(L"VTS_01_0.IFO", STGM_READ, 0, 0, &stream), S_OK);
    char buffer[4] = {};
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, 4, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "ifo");
    stream->Release();
    // With this flag the name counts from the disc's root instead of from VIDEO_TS, so a
    // neighbouring folder can be reached. A backslash serves as a separator.
    ASSERT_EQ(storage->CreateStream(L"VIDEO_RM\\VIDEO_RM.IFO", STGM_READ, kStreamBelowRoot, 0, &stream),
              S_OK);
    stream->Release();
    // A file that is not there is S_FALSE with a null stream, not an error code, so callers must
    // test for S_OK or for the pointer.
    EXPECT_EQ(storage->CreateStream(L"VTS_02_0.IFO", STGM_READ, 0, 0, &stream), S_FALSE);
    EXPECT_EQ(stream, nullptr);
    // Names never leave the storage.
    for (const wchar_t* name : {L"../image.iso", L"/etc/passwd", L"..", L"", L"VIDEO_TS/../../image.iso"})
        EXPECT_EQ(storage->CreateStream(name, STGM_READ, kStreamBelowRoot, 0, &stream), E_INVALIDARG) << name;
    // Without the flag the name must be a bare file name; a path downwards is refused as well.
    EXPECT_EQ(storage->CreateStream(L"sub/VIDEO_TS.IFO", STGM_READ, 0, 0, &stream), E_INVALIDARG);
    for (HRESULT refused : {storage->Commit(0), storage->Revert(), storage->DestroyElement(L"VIDEO_TS.IFO"),
                            storage->OpenStream(L"x", nullptr, 0, 0, &stream)})
        EXPECT_EQ(refused, E_FAIL);
    storage->Release();

    // The VIDEO_TS folder itself may be given, even without a closing slash, and leads to the same
    // storage as the disc's root.
    ASSERT_EQ(server.GetDVDStorage(Wide(disc / "VIDEO_TS").c_str(), &storage), S_OK);
    ASSERT_EQ(storage->Stat(&status, STATFLAG_DEFAULT), S_OK);
    EXPECT_STREQ(status.pwcsName, Wide(disc / "VIDEO_TS", true).c_str());
    storage->Release();

    // A file in place of a folder gives S_OK but no storage, while a folder without DVD files
    // gives S_FALSE. Success alone therefore does not mean that the pointer can be used.
    EXPECT_EQ(server.GetDVDStorage(Wide(disc / "image.iso").c_str(), &storage), S_OK);
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(server.GetDVDStorage(Wide(disc / "empty", true).c_str(), &storage), S_FALSE);
    EXPECT_EQ(storage, nullptr);
    EXPECT_EQ(server.GetImageStorage(L"/x.iso", L"/", &storage), S_FALSE);
    // Searching an empty folder must not create a VIDEO_TS folder in it.
    EXPECT_FALSE(fs::exists(disc / "empty" / "VIDEO_TS"));
}

TEST(FolderStorage, EnumeratesTheEntriesOfItsFolder)
{
    TempFolder disc;
    WriteText(disc / "VIDEO_TS.IFO", std::string(100, 'i'));
    WriteText(disc / "VTS_01_1.VOB", std::string(300, 'v'));
    WriteText(disc / ".hidden", "h");
    fs::create_directory(disc / "SUB");
    TComPtr<IStorage> storage(new DVDStorage(Wide(disc.Path(), true).c_str(), false));
    TComPtr<IEnumSTATSTG> entries;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, entries.Out()), S_OK);

    tagSTATSTG record;
    // Records are handed out one at a time; a request for two is refused.
    EXPECT_EQ(entries->Next(2, &record, nullptr), E_FAIL);
    // Deleted after the enumeration was requested, this entry must be passed over without ending
    // the loop early.
    fs::remove(disc / "VIDEO_TS.IFO");
    // A set, because the order in which a folder lists its entries is not fixed. Subfolders count
    // as storages of size 0, and names that start with a dot are left out.
    std::set<std::tuple<std::wstring, DWORD, uint64_t>> seen;
    ULONG fetched = 0;
    while (entries->Next(1, &record, &fetched) == S_OK) {
        EXPECT_EQ(fetched, 1u);
        seen.insert({record.pwcsName, record.type, record.cbSize});
        // The name is already copied into the set, and the caller has to free the string of each
        // record.
        SysFreeString(record.pwcsName);
    }
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(seen, (std::set<std::tuple<std::wstring, DWORD, uint64_t>>{
                        {L"SUB", STGTY_STORAGE, 0}, {L"VTS_01_1.VOB", STGTY_STREAM, 300}}));

    TComPtr<IStorage> empty(new DVDStorage(Wide(disc / "SUB", true).c_str(), false));
    ASSERT_EQ(empty->EnumElements(0, nullptr, 0, entries.Out()), S_OK);
    EXPECT_EQ(entries->Next(1, &record, &fetched), S_FALSE);
    // Starting over is not offered; the answer has all bits set, which is -1 as a signed result.
    EXPECT_EQ(entries->Reset(), static_cast<HRESULT>(0xFFFFFFFF));

    TComPtr<IStorage> sub;
    ASSERT_EQ(storage->OpenStorage(L"SUB", nullptr, 0, nullptr, 0, sub.Out()), S_OK);
    ASSERT_EQ(sub->EnumElements(0, nullptr, 0, entries.Out()), S_OK);
    EXPECT_EQ(entries->Next(1, &record, &fetched), S_FALSE);
    // A subfolder's name follows the same rule as a file's and cannot lead upwards.
    EXPECT_EQ(storage->OpenStorage(L"..", nullptr, 0, nullptr, 0, sub.Out()), E_INVALIDARG);
}

TEST(FolderStorage, TheServerWritesAndReadsTitleSets)
{
    TempFolder disc;
    CFileServer server;
    IStream* stream = nullptr;
    ASSERT_EQ(server.CreateVtsStream(Wide(disc.Path(), true).c_str(), 5, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("sector", 6, &written), S_OK);
    stream->Release();
    // The file holds exactly the six bytes written: a short write is not padded to a full sector.
    // Title set 5 gives the two digits 05 in the name.
    EXPECT_EQ(ReadText(disc / "VTS_05_1.VOB"), "sector");
    EXPECT_EQ(server.CreateVtsStream(Wide(disc / "missing", true).c_str(), 5, &stream), S_FALSE);
    EXPECT_EQ(stream, nullptr);

    TComPtr<IStorage> storage;
    ASSERT_EQ(server.GetDVDStorage2(Wide(disc.Path(), true).c_str(), storage.Out()), S_OK);
    // With this flag the fourth argument is the title set's number, and no name is needed.
    ASSERT_EQ(storage->CreateStream(nullptr, STGM_READ, kStreamOfTitleSet, 5, &stream), S_OK);
    char buffer[16];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, 16, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "sector");
    stream->Release();
    EXPECT_EQ(storage->CreateStream(nullptr, STGM_READ, kStreamOfTitleSet, 6, &stream), S_FALSE);

    ASSERT_EQ(server.GetFileStream(Wide(disc / "VTS_05_1.VOB").c_str(), &stream, 1), S_OK);
    stream->Release();
    EXPECT_EQ(server.GetFileStream(Wide(disc / "none" / "x").c_str(), &stream, 1), S_FALSE);
}

TEST(FolderStorage, PathsAreUtf8WhateverTheLocale)
{
    TempFolder place;
    // Holds two-byte and three-byte UTF-8 characters, which must survive the way to wide text and
    // back, and a %s that would do damage if a path were ever used as a format string.
    const fs::path disc = place / "Vacances \xc3\xa9t\xc3\xa9 \xe6\x97\xa5%s";
    WriteText(disc / "VIDEO_TS" / "VIDEO_TS.IFO", "ifo");
    WriteText(disc / "VIDEO_TS" / "VTS_01_1.VOB", "vob");
    CFileServer server;
    TComPtr<IStorage> storage;
    ASSERT_EQ(server.GetDVDStorage(Wide(disc, true).c_str(), storage.Out()), S_OK);
    ASSERT_TRUE(storage);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(nullptr, STGM_READ, kStreamOfTitleSet, 1, &stream), S_OK);
    char buffer[8];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, 8, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "vob");
    stream->Release();
    // The wrong case is found below a folder with such a name too.
    EXPECT_TRUE(FileExists(_bstr_t((disc / "video_ts" / "video_ts.ifo").c_str())));
}

namespace {

// A title set's VOB data as a camera's footage would give it: grainy MPEG-2 video in a program stream.
fs::path MakeFootage(const fs::path& folder)
{
    const fs::path whole = folder / "footage.vob";
    // Two seconds at 25 frames each give the 50 frames that the copy test counts. The noise
    // compresses badly and so keeps the file large enough to split. EXPECT is used because an
    // ASSERT cannot leave a function that returns a value.
    EXPECT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=2,noise=alls=16:allf=t "
                    "-c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -f vob -y " +
                    Quoted(whole.string()))
                  .status,
              0);
    return whole;
}

// The outcome of a copy together with the progress it reported. Reading and writing have separate
// results, so a test can tell which side failed.
struct CopyRun {
    FileStream::Copied copied;
    std::vector<uint64_t> asked;  // the bytes so far at each question
};

// Copies what is left of `source` into `target` in pieces of `piece` bytes (the first of `first`),
// answering stop from the `stopAt`-th question on (never with 0).
CopyRun CopyAll(FileStream& source, FileStream& target, uint64_t first, uint64_t piece, size_t stopAt = 0)
{
    CopyRun run;
    // The question comes after a piece is copied, with the total so far, and true means go on.
    // With stopAt 2 the first answer is true, as 1 < 2, and the second is false.
    run.copied = source.CopyRestTo(target, first, piece, [&](uint64_t bytes) {
        run.asked.push_back(bytes);
        return stopAt == 0 || run.asked.size() < stopAt;
    });
    return run;
}

}  // namespace

// Each file of the copy is the source's file, wherever the source's files end, and the kernel's copy and
// the reads and writes that take over where it refuses (a copy onto another volume) give the same bytes.
TEST(VtsStream, ACopyKeepsEachFileOfTheSourceWhetherTheKernelCopiesOrNot)
{
    TempFolder work;
    const fs::path whole = MakeFootage(work.Path());
    const uint64_t size = fs::file_size(whole);
    // Guarantees at least four parts. Their numbers have a single digit, so there can be no more
    // than nine.
    ASSERT_GT(size, 3 * 300001u);
    // Parts of sizes that are no multiple of a sector nor of a piece.
    ASSERT_EQ(Shell("cd " + Quoted(work.Path().string()) +
                    " && mkdir source && split -b 300001 -a 1 --numeric-suffixes=1 --additional-suffix=.VOB "
                    "footage.vob source/VTS_01_")
                  .status,
              0);
    // Rounds up, so that the shorter last part is counted as well.
    const auto parts = static_cast<int>((size + 300000) / 300001);
    // Another volume, where the kernel does not copy from this one.
    const fs::path memory = "/dev/shm";
    std::vector<fs::path> targets{work / "copy"};
    // A writable array, because mkdtemp puts the chosen name in place of the X characters.
    char other[] = "/dev/shm/quilvar-copy-XXXXXX";
    const bool elsewhere = fs::is_directory(memory) && ::mkdtemp(other) != nullptr;
    if (elsewhere)
        targets.emplace_back(other);
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        fs::create_directories(target);
        TComPtr<VtsStream> in = ReadingTitleSet(work / "source", 1);
        TComPtr<VtsStream> out(new VtsStream(Wide(target, true).c_str(), 1, false));
        ASSERT_TRUE(in->valid() && out->valid());
        // Neither the first piece nor the later ones line up with the parts of 300001 bytes, so
        // file ends fall inside pieces and the copy has to change files there.
        const CopyRun run = CopyAll(*in.Get(), *out.Get(), 32768, 65536);
        EXPECT_EQ(run.copied.read, S_OK);
        EXPECT_EQ(run.copied.written, S_OK);
        EXPECT_FALSE(run.copied.stopped);
        EXPECT_EQ(run.copied.bytes, size);
        ASSERT_FALSE(run.asked.empty());
        EXPECT_EQ(run.asked.front(), 32768u);
        EXPECT_EQ(run.asked.back(), size);
        EXPECT_TRUE(std::is_sorted(run.asked.begin(), run.asked.end()));
        for (int part = 1; part <= parts; ++part) {
            // The parts are compared while the writing stream is still open, so its bytes must
            // already have reached the files.
            const std::string name = "VTS_01_" + std::to_string(part) + ".VOB";
            EXPECT_EQ(Shell("cmp " + Quoted((work / "source" / name).string()) + " " +
                            Quoted((target / name).string()))
                          .status,
                      0)
                << name;
        }
        // The copy must not leave an empty file after the last part.
        EXPECT_FALSE(fs::exists(target / ("VTS_01_" + std::to_string(parts + 1) + ".VOB")));
        tagSTATSTG status;
        ASSERT_EQ(out->Stat(&status, STATFLAG_DEFAULT), S_OK);
        // Sectors are counted over the whole set, not rounded for each file: three parts of 300001
        // bytes make 439 sectors, where rounding each one down would give 3 times 146, or 438.
        EXPECT_EQ(status.grfStateBits, size / 2048);
        EXPECT_EQ(status.reserved, static_cast<DWORD>(parts));
        ASSERT_EQ(in->Stat(&status, STATFLAG_DEFAULT), S_OK);
        EXPECT_EQ(status.grfMode, size / 2048);
        // What was copied plays as the footage does.
        EXPECT_EQ(ShellOutput("cat " + Quoted((target / "VTS_01_").string()) + "*.VOB | ffprobe -v error " +
                              "-count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                              "default=nw=1:nk=1 -"),
                  "50\n");
    }
    // Without a second volume the first target has still been checked, and any failure there
    // counts; the skip only makes the untested half visible.
    if (elsewhere)
        fs::remove_all(other);
    else
        GTEST_SKIP() << "no second volume to copy onto";
}

// A source file larger than a disc's file goes on in the next one, each but the last one sector short
// of a gigabyte.
TEST(VtsStream, ACopiedFileOverAGigabyteGoesOnInTheNextFile)
{
    TempFolder work;
    fs::create_directories(work / "source");
    const int64_t size = kFullVob + 10000;
    MakeVob(work / "source/VTS_01_1.VOB", size, "big");
    TempFolder copy;
    // The first file goes nowhere, so that filling it costs no disk.
    fs::create_symlink("/dev/null", copy / "VTS_01_1.VOB");
    TComPtr<VtsStream> in = ReadingTitleSet(work / "source", 1);
    TComPtr<VtsStream> out(new VtsStream(Wide(copy.Path(), true).c_str(), 1, false));
    // After the first 32768 bytes, fifteen pieces of 67108864 fit into the first file. The
    // boundary falls inside what the sixteenth would cover, so its bytes must be divided, the last
    // 10000 going to the second file.
    const CopyRun run = CopyAll(*in.Get(), *out.Get(), 32768, 64 << 20);
    EXPECT_EQ(run.copied.written, S_OK);
    EXPECT_EQ(run.copied.bytes, static_cast<uint64_t>(size));
    EXPECT_EQ(fs::file_size(copy / "VTS_01_2.VOB"), 10000u);
    // The closing mark shows that the second file holds the true end of the source, not just the
    // right number of bytes.
    EXPECT_EQ(ShellOutput("tail -c 4 " + Quoted((copy / "VTS_01_2.VOB").string())), ">big");
}

// A failed read or write is said to be one, a source that ends before its size is a short copy without
// a failure, and a stop ends the copy after the piece it was told at.
TEST(FileStream, ACopyThatFailsSaysWhereAndOneThatStopsEndsThere)
{
    TempFolder work;
    const fs::path footage = MakeFootage(work.Path());
    const auto reading = [](const fs::path& path) {
        TComPtr<FileStream> stream(new FileStream());
        EXPECT_TRUE(stream->open(path.c_str(), true));
        return stream;
    };
    const auto writing = [](const fs::path& path) {
        TComPtr<FileStream> stream(new FileStream());
        EXPECT_TRUE(stream->open(path.c_str(), false));
        return stream;
    };
    {
        TComPtr<FileStream> full = writing("/dev/full");
        // The temporary stream made by reading lives until the end of this statement, which covers
        // the whole copy.
        const CopyRun run = CopyAll(*reading(footage).Get(), *full.Get(), 32768, 65536);
        EXPECT_EQ(run.copied.read, S_OK);
        EXPECT_EQ(run.copied.written, -ENOSPC);
        // No piece was completed, so progress was never reported.
        EXPECT_TRUE(run.asked.empty());
    }
    {
        TComPtr<FileStream> out = writing(work / "from-folder");
        // Linux lets a folder be opened for reading and fails at the first read, so the error
        // comes out of the copy and not out of open.
        const CopyRun run = CopyAll(*reading(work.Path()).Get(), *out.Get(), 32768, 65536);
        EXPECT_EQ(run.copied.read, -EISDIR);
        EXPECT_EQ(run.copied.written, S_OK);
        EXPECT_EQ(run.copied.bytes, 0u);
    }
    {
        const fs::path shrinking = work / "shrinking.vob";
        fs::copy_file(footage, shrinking);
        TComPtr<FileStream> in = reading(shrinking);
        // Shortened after opening, so the stream expects more than the file now holds.
        fs::resize_file(shrinking, 100000);
        TComPtr<FileStream> out = writing(work / "short");
        const CopyRun run = CopyAll(*in.Get(), *out.Get(), 32768, 65536);
        EXPECT_EQ(run.copied.read, S_OK);
        EXPECT_EQ(run.copied.written, S_OK);
        // The source runs out 1696 bytes into the third piece: 32768 + 65536 + 1696 = 100000. As
        // neither side reports a failure, a caller can notice the loss only by comparing the byte
        // count.
        EXPECT_EQ(run.copied.bytes, 100000u);
        EXPECT_EQ(Shell("cmp -n 100000 " + Quoted(footage.string()) + " " + Quoted((work / "short").string()))
                      .status,
                  0);
    }
    {
        TComPtr<FileStream> out = writing(work / "stopped");
        // The stop is given at the second question, so the first two pieces are on disk and
        // nothing after them.
        const CopyRun run = CopyAll(*reading(footage).Get(), *out.Get(), 32768, 65536, 2);
        EXPECT_TRUE(run.copied.stopped);
        EXPECT_EQ(run.copied.bytes, 32768u + 65536u);
        EXPECT_EQ(fs::file_size(work / "stopped"), 32768u + 65536u);
    }
}

// Only a disc's volumes and those a program serves need a thread that reads ahead; the computer's own
// disks are read ahead by the system.
TEST(FileStream, ReadingAheadIsLeftToTheSystemOnlyOnItsOwnDisks)
{
    TempFolder work;
    WriteBytes(work / "VIDEO_TS.IFO", RandomBytes(2048));
    TComPtr<FileStream> stream(new FileStream());
    ASSERT_TRUE(stream->open((work / "VIDEO_TS.IFO").c_str(), true));
    EXPECT_TRUE(stream->ReadAheadBySystem());
    // The static form judges a volume by a number alone, so the rule can be tested without such a
    // volume at hand.
    for (int64_t disc : {0x9660, 0x15013346, 0x65735546})
        EXPECT_FALSE(FileStream::ReadAheadBySystem(disc)) << std::hex << disc;
    stream->close();
    // A closed stream has no volume to ask about, and the answer falls back to false.
    EXPECT_FALSE(stream->ReadAheadBySystem());
}
