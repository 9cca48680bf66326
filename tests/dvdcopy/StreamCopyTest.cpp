/*
 * Runs the copy engine on real files, on faulty streams and on a hand-built IFO image, and checks
 * result codes, sector counts and the bytes written. Progress flows back through a callback whose
 * return value steers the copy: 1 lets it go on and 0 asks it to stop. The callback gets its state
 * through the user pointer given to DvdTranscodeInit, so that state has to live as long as the
 * copy runs. The transcoding tests need ffmpeg and ffprobe on the path, and the file tests use
 * ordinary shell tools.
 */
#include "dvdcopy/CDvdTranscode.h"

#include "dvdengine/DVDStorage.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// The folder is passed with a slash at its end, and the TComPtr owns the new storage object.
TComPtr<IStorage> StorageOf(const std::filesystem::path& folder)
{
    return TComPtr<IStorage>(new DVDStorage(WideFromNarrow((folder.string() + "/").c_str()).c_str(), false));
}

struct Answers {
    int calls = 0;
    int32_t answer = 1;
};

// Counts only position reports, but gives the same answer to calls of any kind, so an answer of 0
// stops the copy whichever call comes first.
int32_t Receive(void* user, int32_t, int32_t, void*, int32_t kind)
{
    auto* answers = static_cast<Answers*>(user);
    if (kind == kProgressPosition)
        ++answers->calls;
    return answers->answer;
}

// A stream whose reads fail after the first block, or whose writes fall short.
class Faulty : public TComObject<IStream, IID_IStream> {
public:
    Faulty(bool failRead, bool shortWrite) : fFailRead(failRead), fShortWrite(shortWrite) {}
    HRESULT Read(void* buffer, ULONG length, ULONG* read) override
    {
        // The block counter moves only when read failures are wanted. The first read then passes
        // with a count of 0 and the second fails.
        if (fFailRead && fBlocks++ > 0)
            return STG_E_INVALIDFUNCTION;
        // The data never runs out, so a copy from this stream has to take its length from Stat.
        std::memset(buffer, 1, length);
        *read = length;
        return S_OK;
    }
    // Reports S_OK even when only half the bytes were taken, so a caller that looks at the result
    // alone would miss the loss.
    HRESULT Write(const void*, ULONG length, ULONG* written) override
    {
        *written = fShortWrite ? length / 2 : length;
        return S_OK;
    }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(_ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, _ULARGE_INTEGER, _ULARGE_INTEGER*, _ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    // Claims 327680 bytes, enough for a copy to take several blocks and so reach the second read
    // or a stop midway.
    HRESULT Stat(tagSTATSTG* record, DWORD) override
    {
        *record = tagSTATSTG{};
        record->cbSize = 10 * 32768;
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

protected:
    // Protected because the object is destroyed through its reference count, not by a direct
    // delete or on the stack.
    ~Faulty() override = default;

private:
    bool fFailRead;
    bool fShortWrite;
    int fBlocks = 0;
};

// Transcodes the VOB file into `out` as a title copy does: `target` the sectors wanted, then written.
HRESULT TranscodeInto(CDvdTranscode& transcode, const std::string& vob, const std::wstring& out,
                      int32_t sectors, int32_t& target)
{
    // The server and both streams are released on return, so a caller that then measures the
    // output file finds it closed.
    CFileServer server;
    TComPtr<IStream> in;
    TComPtr<IStream> output;
    // Mode 1 opens the source for reading and mode 0 opens the output for writing.
    if (server.GetFileStream(WideFromNarrow(vob.c_str()).c_str(), in.Out(), 1) != S_OK ||
        server.GetFileStream(out.c_str(), output.Out(), 0) != S_OK)
        return E_FAIL;
    // The engine fills in this list and the caller has to free it, whatever the result of the
    // transcode was.
    _TAG_VOBULIST* list = nullptr;
    const HRESULT result =
        transcode.TranscodeStream(in.Get(), output.Get(), sectors, target, kAllAudio, &list, true);
    FreeVOBUList(list);
    return result;
}
}  // namespace

TEST(StreamCopy, CopiesNamedFilesAndCountsWholeSectors)
{
    TempFolder folder;
    const std::string root = folder.Path().string();
    // Random contents make a misplaced or repeated block show up in cmp. The sizes 5000 and 70000
    // are not multiples of 2048, so the handling of a partial last sector is tested too.
    ASSERT_EQ(Shell("cd " + Quoted(root) +
                    " && head -c 5000 /dev/urandom > VTS_01_0.IFO && touch EMPTY.BUP &&"
                    " head -c 70000 /dev/urandom > VTS_01_1.VOB")
                  .status,
              0);
    TComPtr<IStorage> storage = StorageOf(folder.Path());
    CDvdTranscode transcode;
    // Starts at a wrong value so that a call that leaves it unwritten is noticed.
    uint32_t copied = 99;
    EXPECT_EQ(transcode.CopyFromTo(storage.Get(), "VTS_01_0.IFO", root + "/out.ifo", true, &copied), S_OK);
    EXPECT_EQ(Shell("cmp " + Quoted(root + "/VTS_01_0.IFO") + " " + Quoted(root + "/out.ifo")).status, 0);
    // Only full sectors count here: 5000 / 2048 is 2, and the 904 bytes left over are not counted
    // although cmp shows they were copied.
    EXPECT_EQ(copied, 2u);
    EXPECT_EQ(transcode.progressTotal, 2);

    // An empty source is a success that creates no output file.
    EXPECT_EQ(transcode.CopyFromTo(storage.Get(), "EMPTY.BUP", root + "/empty", true, nullptr), S_OK);
    EXPECT_FALSE(std::filesystem::exists(root + "/empty"));
    // The fourth argument decides what a missing source means: with false it is accepted as S_OK,
    // with true it is an error.
    EXPECT_EQ(transcode.CopyFromTo(storage.Get(), "VIDEO_TS.VOB", root + "/none", false, nullptr), S_OK);
    EXPECT_EQ(transcode.CopyFromTo(storage.Get(), "VIDEO_TS.IFO", root + "/none", true, nullptr),
              kCopyFileMissing);

    // Without copy-all a VOB is only counted.
    EXPECT_EQ(transcode.CopyFromTo(storage.Get(), "VTS_01_1.VOB", root + "/out.vob", true, nullptr), S_OK);
    EXPECT_FALSE(std::filesystem::exists(root + "/out.vob"));
    // The total adds up over the calls: 2 sectors from the IFO and 70000 / 2048 = 34 from the VOB,
    // which counts although it was not written.
    EXPECT_EQ(transcode.progressTotal, 2 + 34);
    EXPECT_EQ(transcode.CopyFromTo(storage.Get(), "VTS_01_0.IFO", root + "/no/such/folder", true, nullptr),
              kCopyWriteFailed);
}

TEST(StreamCopy, PadsWithZerosAndKeepsErrorCodes)
{
    TempFolder folder;
    const std::string root = folder.Path().string();
    ASSERT_EQ(Shell("head -c 5000 /dev/urandom > " + Quoted(root + "/in")).status, 0);
    CFileServer server;
    CDvdTranscode transcode;
    transcode.copyAll = true;
    // Returns an empty pointer's worth of nothing special on failure; the results are not checked
    // here, so the assertions after it depend on the paths being valid.
    auto open = [&](const std::string& path, int mode) {
        TComPtr<IStream> stream;
        server.GetFileStream(_bstr_t(path.c_str()), stream.Out(), mode);
        return stream;
    };
    {
        TComPtr<IStream> in = open(root + "/in", 1);
        TComPtr<IStream> out = open(root + "/out", 0);
        uint32_t bytes = 0;
        EXPECT_EQ(transcode.CopyStream(in.Get(), out.Get(), &bytes, true), S_OK);
        // The byte count is that of the source, 5000, while the progress counts three sectors
        // because the partial one is filled up.
        EXPECT_EQ(bytes, 5000u);
        EXPECT_EQ(transcode.progressTotal, 3);
    }
    // The streams were released at the end of the block above, so the file is complete: 5000 bytes
    // rounded up to 3 * 2048 = 6144.
    EXPECT_EQ(std::filesystem::file_size(root + "/out"), 6144u);
    EXPECT_EQ(Shell("cmp -n 5000 " + Quoted(root + "/in") + " " + Quoted(root + "/out")).status, 0);
    // The last 6144 - 5000 = 1144 bytes must be zeros. Deleting the zeros leaves nothing for wc to
    // count.
    EXPECT_EQ(ShellOutput("tail -c 1144 " + Quoted(root + "/out") + " | tr -d '\\000' | wc -c"), "0\n");

    // A cancel with the last block still leaves a whole copy; one before it cancels.
    Answers answers{0, 0};
    transcode.DvdTranscodeInit(&answers, Receive);
    {
        TComPtr<IStream> in = open(root + "/in", 1);
        TComPtr<IStream> out = open(root + "/out2", 0);
        EXPECT_EQ(transcode.CopyStream(in.Get(), out.Get(), nullptr, false), S_OK);
    }
    TComPtr<IStream> good(new Faulty(false, false));
    TComPtr<IStream> reads(new Faulty(true, false));
    TComPtr<IStream> shortWrites(new Faulty(false, true));
    // The answer is still 0 and this source is much longer than the 5000-byte file, so the stop
    // comes with data left to copy.
    EXPECT_EQ(transcode.CopyStream(good.Get(), good.Get(), nullptr, false), E_ABORT);
    // Progress has to allow the copy again, or the next two calls would end with E_ABORT before
    // showing their own errors.
    answers.answer = 1;
    // The stream's own error code comes back unchanged, whereas a short write that reported S_OK
    // is turned into kCopyWriteFailed.
    EXPECT_EQ(transcode.CopyStream(reads.Get(), good.Get(), nullptr, false), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(transcode.CopyStream(good.Get(), shortWrites.Get(), nullptr, false), kCopyWriteFailed);
    transcode.CloseProgress();
    EXPECT_GT(answers.calls, 0);
}

TEST(StreamCopy, CellListIsBoundedByTheImage)
{
    std::vector<unsigned char> ifo(2048 * 2, 0);
    // Offset 227 is the low byte of the big-endian sector number at 224 to 227, so the value 1
    // places the table at byte 2048.
    ifo[227] = 1;  // the title cell address table in sector 1
    // IFO numbers are big-endian, so the highest byte goes first: 55 is written as 00 00 00 37 in
    // hex.
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            ifo[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    const size_t table = 2048;
    ifo[table + 1] = 1;
    // The table stores the offset of its last byte, not its length: 8 header bytes and four
    // entries of 12 make 56 bytes, the last at offset 55.
    put32(table + 4, 7 + 4 * 12);
    // Each pair is a 24-bit key, the VOB number in its upper two bytes and the cell number in the
    // lowest, followed by the start sector. The first two entries are the same on purpose.
    const uint32_t cells[4][2] = {{0x000101, 0}, {0x000101, 0}, {0x000102, 100}, {0x000201, 50}};
    for (int i = 0; i < 4; ++i) {
        size_t entry = table + 8 + i * 12;
        ifo[entry] = static_cast<unsigned char>(cells[i][0] >> 16);
        ifo[entry + 1] = static_cast<unsigned char>(cells[i][0] >> 8);
        ifo[entry + 2] = static_cast<unsigned char>(cells[i][0]);
        put32(entry + 4, cells[i][1]);
    }
    CDvdTranscode transcode;
    std::unique_ptr<uint32_t[]> list;
    EXPECT_EQ(transcode.DLGetCellList(ifo.data(), static_cast<uint32_t>(ifo.size()), 0, list), S_OK);
    // Slot 0 holds the count and the starts follow from slot 1. The repeated entry gives one
    // start, sector 50 of VOB 2 does not appear, and a zero follows the last start.
    ASSERT_EQ(list[0], 2u);
    EXPECT_EQ(list[1], 0u);
    EXPECT_EQ(list[2], 100u);
    EXPECT_EQ(list[3], 0u);

    // A table that claims more entries than the image holds, or lies beyond it.
    put32(table + 4, 0xFFFFFFFF);
    EXPECT_EQ(transcode.DLGetCellList(ifo.data(), static_cast<uint32_t>(ifo.size()), 0, list), S_OK);
    // One sector remains after the table's start, so at most (2048 - 8) / 12 = 170 entries can be
    // real, however many the header claims.
    EXPECT_LE(list[0], (2048u - 8) / 12);
    // Sector 9 begins at byte 18432, far past the 4096 bytes of the image. The result is an empty
    // list with S_OK, not an error.
    ifo[227] = 9;
    EXPECT_EQ(transcode.DLGetCellList(ifo.data(), static_cast<uint32_t>(ifo.size()), 0, list), S_OK);
    EXPECT_EQ(list[0], 0u);
    // With a length of 100 even the table's sector number at 224 lies outside the image, so it
    // must not be read.
    EXPECT_EQ(transcode.DLGetCellList(ifo.data(), 100, 1, list), S_OK);
    EXPECT_EQ(list[0], 0u);

    TempFolder folder;
    const std::string path = (folder / "x.ifo").string();
    EXPECT_EQ(transcode.WriteToFile(path.c_str(), ifo.data(), 100), S_OK);
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
    // The parent folder does not exist, and the failure is reported as E_FAIL.
    EXPECT_EQ(transcode.WriteToFile((folder / "no/x").string().c_str(), ifo.data(), 100), E_FAIL);
}

TEST(StreamCopy, TranscodedStreamIsSmallerAndDecodes)
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 6;
    options.languages = 2;
    const std::string vob = (TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB").string();
    TempFolder folder;
    const std::string out = (folder / "out.vob").string();
    const std::wstring wideOut = WideFromNarrow(out.c_str());
    CDvdTranscode transcode;
    Answers answers;
    transcode.DvdTranscodeInit(&answers, Receive);
    const int32_t sectors = static_cast<int32_t>(std::filesystem::file_size(vob) / 2048);
    // Goes in as the wanted size, nine tenths of the source, and comes back as the number of
    // sectors written.
    int32_t target = sectors * 9 / 10;
    EXPECT_EQ(TranscodeInto(transcode, vob, wideOut, sectors, target), S_OK);
    EXPECT_GT(answers.calls, 0);
    EXPECT_GT(target, 0);
    EXPECT_LE(target, sectors * 9 / 10);
    // Ties the reported sectors to the real file, so the target cannot be left at a mere estimate.
    EXPECT_EQ(std::filesystem::file_size(out), static_cast<uint64_t>(target) * 2048);
    const std::string frames = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=nb_read_frames -of csv=p=0 ";
    // Equal frame counts show that the space was saved without dropping pictures.
    EXPECT_EQ(ShellOutput(frames + Quoted(out)), ShellOutput(frames + Quoted(vob)));
    EXPECT_EQ(Shell("ffmpeg -v error -xerror -i " + Quoted(out) + " -f null -").status, 0);

    // Half the size of a disc this small is out of reach: a failure, and no file is left.
    HRESULT half = transcode.TranscodeFile(WideFromNarrow(vob.c_str()).c_str(), wideOut.c_str());
    // The file from the first transcode still lies at this path, so its absence after a failure
    // shows that it was removed. On success the size may exceed half by one sector.
    if (half != S_OK)
        EXPECT_FALSE(std::filesystem::exists(out));
    else
        EXPECT_LE(std::filesystem::file_size(out), std::filesystem::file_size(vob) / 2 + 2048);
    // S_FALSE passes the SUCCEEDED macro, so a caller has to compare with S_OK to notice a missing
    // source.
    EXPECT_EQ(transcode.TranscodeFile(L"/no/such.vob", wideOut.c_str()), S_FALSE);
}

namespace {

// Says stop from the position told at or past `stopAt` sectors on, and keeps the position then and the
// furthest told after.
struct StopAt {
    int32_t stopAt = 0;
    std::optional<int32_t> stoppedAt;
    int32_t furthestAfter = 0;
};

// The first position at or past the limit is recorded and answered with 0 in the same call; later
// positions only raise furthestAfter. With a limit of 500 and reports of 480, 510 and 530,
// stoppedAt is 510 and furthestAfter 530. Negative positions are ignored, but once stopped, calls
// of any kind get 0.
int32_t ReceiveUntil(void* user, int32_t position, int32_t, void*, int32_t kind)
{
    auto* stop = static_cast<StopAt*>(user);
    if (kind == kProgressPosition && position >= 0) {
        if (stop->stoppedAt)
            stop->furthestAfter = std::max(stop->furthestAfter, position);
        else if (position >= stop->stopAt)
            stop->stoppedAt = position;
    }
    return stop->stoppedAt ? 0 : 1;
}

}  // namespace

// A stop told while a title shrinks ends the copy, as stopped, where it was, whatever the rate-control
// step it falls in: the stop is asked about soon after the position is passed, and the copy reads no
// further, as the positions it tells show.
TEST(StreamCopy, AStopWhileATitleShrinksEndsTheCopyAtOnce)
{
    TestDiscOptions options;
    options.seconds = 40;
    options.picture = TestDiscOptions::Picture::Footage;
    const std::string vob = (TestDisc(options) / "VIDEO_TS" / "VTS_01_1.VOB").string();
    TempFolder folder;
    const std::wstring out = WideFromNarrow((folder / "out.vob").string().c_str());
    CDvdTranscode transcode;
    const int32_t sectors = static_cast<int32_t>(std::filesystem::file_size(vob) / 2048);
    StopAt stop;
    // Halfway through, the copy is well under way and still has a long stretch left in which a
    // late stop would show.
    stop.stopAt = sectors / 2;
    transcode.DvdTranscodeInit(&stop, ReceiveUntil);
    int32_t target = sectors * 6 / 10;
    const HRESULT result = TranscodeInto(transcode, vob, out, sectors, target);
    // Has to come before the checks below, which read the optional's value.
    ASSERT_TRUE(stop.stoppedAt.has_value());
    EXPECT_EQ(result, E_ABORT);
    // The copy asks about a stop while a step's pictures are re-quantised, not only between the blocks
    // it writes, which come a step apart: it is told within about two of the title's eighty VOBUs.
    EXPECT_LT(*stop.stoppedAt - stop.stopAt, sectors / 40);
    // furthestAfter stays 0 if no position follows the stop, so this fails only when the copy went
    // on past it.
    EXPECT_LE(stop.furthestAfter, *stop.stoppedAt);
}

TEST(StreamCopy, ErrorTextLabelAndTestMatrix)
{
    CDvdTranscode transcode;
    transcode.errorText = "VTS_01_1.VOB";
    wchar_t* text = nullptr;
    ASSERT_EQ(transcode.GetLastErrorInfoStr(&text), S_OK);
    EXPECT_EQ(std::wstring(text), L"VTS_01_1.VOB");
    // The text is handed over to the caller, who releases it with free, not delete.
    std::free(text);

    EXPECT_EQ(CString(transcode.volumeLabel), "DVDVideo");
    transcode.DvdSetVolumeLabel(L"HOLIDAY");
    EXPECT_EQ(CString(transcode.volumeLabel), "HOLIDAY");
    // A null label means an empty one and does not bring back the default; CloseProgress does
    // that.
    transcode.DvdSetVolumeLabel(nullptr);
    EXPECT_EQ(CString(transcode.volumeLabel), "");
    transcode.CloseProgress();
    EXPECT_EQ(CString(transcode.volumeLabel), "DVDVideo");

    // Starts at -1 so that the 0 found afterwards shows the call wrote it, even though it returns
    // S_FALSE.
    int32_t code = -1;
    EXPECT_EQ(transcode.DvdGetTovaskOTFError(&code), S_FALSE);
    EXPECT_EQ(code, 0);

    const int32_t values[5] = {1, 2, 3, 4, 5};
    transcode.TestSetMat(values);
    EXPECT_TRUE(TheTestMatrix().inUse);
    EXPECT_EQ(TheTestMatrix().values[4], 5);
    // The matrix is shared by the whole program, so passing null here also keeps the test values
    // from reaching tests that run later.
    transcode.TestSetMat(nullptr);
    EXPECT_FALSE(TheTestMatrix().inUse);
}
