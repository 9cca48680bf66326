#include "core/threads/LXThread.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/streams/CFileStream.h"
#include "platform/MainLoop.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace dvdengine;

namespace {

TComPtr<IStorage> Storage(const fs::path& folder)
{
    const std::string path = folder.string() + "/";
    return TComPtr<IStorage>(new DVDStorage(std::wstring(path.begin(), path.end()).c_str(), true));
}

// Checked by an outside reader: every navigation pack names its own sector, VOB ids count from 1 and
// cell ids from 1 within each VOB. Prints the packs and the navigation packs.
std::string CheckVobs(const std::vector<fs::path>& parts)
{
    std::string files;
    for (const fs::path& part : parts)
        files += " " + Quoted(part.string());
    const char* script = R"(
import sys
data = b"".join(open(p, "rb").read() for p in sys.argv[1:])
navs, bad, vobs = 0, 0, {}
for i in range(len(data) // 2048):
    p = data[i * 2048:(i + 1) * 2048]
    if p[:4] != b"\0\0\1\xba": bad += 1
    if p[14:18] == b"\0\0\1\xbb":
        navs += 1
        if int.from_bytes(p[45:49], "big") != i or int.from_bytes(p[1035:1039], "big") != i: bad += 1
        vob, cell = int.from_bytes(p[1055:1057], "big"), p[1058]
        if vob < 1 or vob > len(vobs) + 1 or cell < 1: bad += 1
        vobs[vob] = max(vobs.get(vob, 0), cell)
print(len(data) // 2048 > 0, navs > 0, bad)
)";
    return ShellOutput(std::string("python3 -c ") + Quoted(script) + files);
}

// The title-set chain reads ahead on a thread of the thread layer.
class CompilerDiscThread : public testing::Test {
protected:
    void SetUp() override
    {
        static const int started = [] {
            static int argc = 1;
            static char name[] = "dvdengine_tests";
            static char* argv[] = {name, nullptr};
            platform::InitializeMainLoop(argc, argv);
            return LXThread::Init();
        }();
        ASSERT_EQ(started, 0);
    }
};

struct Job {
    void* dvd = nullptr;
    void* cached = nullptr;
    void* compilation = nullptr;
    ~Job()
    {
        CancelCompilation(compilation);
        DeleteCachedTitle(cached);
        CloseDVD(dvd);
    }
};

}  // namespace

TEST_F(CompilerDiscThread, ACachedCopyAndItsTitleSetStreamAreRenumbered)
{
    const fs::path& disc = TestDisc();
    TempFolder temp;
    const fs::path copy = temp / "cache";
    fs::create_directory(copy);
    Job job;
    auto storage = Storage(disc);
    ASSERT_EQ(OpenDVD(storage.Get(), &job.dvd), S_OK);
    uint32_t titles[16] = {}, count = 0;
    ASSERT_EQ(GetMainTitles(job.dvd, titles, &count), S_OK);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(CacheTitle(job.dvd, titles[0], copy.wstring().c_str(), 4, false, &job.cached, nullptr), S_OK);
    EXPECT_EQ(CheckVobs({copy / "VTS_04_1.VOB"}), "True True 0\n");

    ASSERT_EQ(BeginCompilation(&job.compilation), S_OK);
    ASSERT_EQ(AddTitleToCompilation(job.compilation, job.cached, 0x1FF, 0xFF, ~0u, 0, 0), S_OK);
    uint32_t number = 0, needed = 0;
    ASSERT_EQ(CompPrepareCompilation(job.compilation, 4000000, &number, 0, &needed, nullptr), S_OK);
    EXPECT_EQ(number, 1u);
    const fs::path out = temp / "VTS_01_1.VOB";
    {
        TComPtr<IStream> stream(CompGetVTSStream(job.compilation, nullptr, 1));
        ASSERT_TRUE(stream.Get());
        HRESULT opened = E_FAIL;
        TComPtr<IStream> file(new CFileStream(out.wstring().c_str(), STGM_WRITE | STGM_CREATE, &opened));
        ASSERT_EQ(opened, S_OK);
        _ULARGE_INTEGER read = 0, written = 0;
        EXPECT_EQ(stream->CopyTo(file.Get(), ~0ull, &read, &written), S_OK);
        EXPECT_GT(written, 0u);
    }
    EXPECT_EQ(CheckVobs({out}), "True True 0\n");
    // Nothing needed shrinking: the video decodes to the same frames as the source's.
    const auto frames = [](const fs::path& file) {
        return ShellOutput("ffmpeg -v error -xerror -i " + Quoted(file.string()) +
                           " -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f5-");
    };
    fs::path source = disc / "VIDEO_TS" / "VTS_01_1.VOB";
    if (!fs::exists(source))
        source = disc / "VTS_01_1.VOB";
    EXPECT_EQ(frames(out), frames(source));
    EXPECT_NE(frames(out), "");

    // The copy goes with the last holder of the title.
    CancelCompilation(job.compilation);
    job.compilation = nullptr;
    EXPECT_TRUE(fs::exists(copy / "VTS_04_1.VOB"));
    DeleteCachedTitle(job.cached);
    job.cached = nullptr;
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(CompilerDiscThread, ATitleLeftInItsSourceIsScannedAndStreamed)
{
    const fs::path& disc = TestDisc();
    Job job;
    auto storage = Storage(disc);
    ASSERT_EQ(OpenDVD(storage.Get(), &job.dvd), S_OK);
    ASSERT_EQ(CacheTitle(job.dvd, 1, nullptr, 0, true, &job.cached, nullptr), S_OK);
    CloseDVD(job.dvd);
    job.dvd = nullptr;
    IStream* graph = nullptr;
    uint32_t* table = nullptr;
    ASSERT_EQ(GetGraphItems(job.cached, &graph, &table), S_OK);
    TComPtr<IStream> held(graph);
    std::unique_ptr<uint32_t[]> entries(table);
    ASSERT_GE(entries[0], 1u);
    EXPECT_EQ(entries[1] >> 24, 1u);
    EXPECT_LT(entries[3], entries[4]);
    tagSTATSTG statistics{};
    ASSERT_EQ(graph->Stat(&statistics, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(statistics.cbSize % 2048, 0u);
    EXPECT_GT(statistics.cbSize, 0u);
    EXPECT_EQ(CacheTitle(nullptr, 1, nullptr, 0, true, &job.cached, nullptr), E_POINTER);
}

namespace {

void WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    WriteText(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Listing(const fs::path& folder)
{
    return ShellOutput("lsdvd " + Quoted(folder.string()) +
                       " 2>/dev/null | grep -E '^Title|Longest' | sed 's/, Cells.*//'");
}

}  // namespace

TEST_F(CompilerDiscThread, AWholeCompilationPlaysLikeItsSource)
{
    const fs::path& disc = TestDisc();
    TempFolder temp;
    const fs::path out = temp / "VIDEO_TS";
    fs::create_directory(out);
    Job job;
    auto storage = Storage(disc);
    ASSERT_EQ(OpenDVD(storage.Get(), &job.dvd), S_OK);
    ASSERT_EQ(CacheTitle(job.dvd, 1, nullptr, 0, false, &job.cached, nullptr), S_OK);
    ASSERT_EQ(BeginCompilation(&job.compilation), S_OK);
    ASSERT_EQ(AddTitleToCompilation(job.compilation, job.cached, 0x1FF, 0xFF, ~0u, 0, 0), S_OK);
    uint32_t needed = 0;
    ASSERT_EQ(CompPrepareCompilation(job.compilation, 4000000, nullptr, 0, &needed, nullptr), S_OK);
    ASSERT_EQ(CompSetNavigation(job.compilation, 1, 1, 0), S_OK);

    // Title set 1 from sector 1,024: IFO, title VOBs, backup.
    const uint32_t ifoStart = 1024;
    uint32_t titleSectors = 0;
    {
        TComPtr<IStream> stream(CompGetVTSStream(job.compilation, nullptr, 1));
        ASSERT_TRUE(stream.Get());
        HRESULT opened = E_FAIL;
        TComPtr<IStream> file(
            new CFileStream((out / "VTS_01_1.VOB").wstring().c_str(), STGM_WRITE | STGM_CREATE, &opened));
        ASSERT_EQ(opened, S_OK);
        _ULARGE_INTEGER read = 0, written = 0;
        ASSERT_EQ(stream->CopyTo(file.Get(), ~0ull, &read, &written), S_OK);
        titleSectors = static_cast<uint32_t>(written / 2048);
    }
    ASSERT_EQ(CompSetNewVTSSize(job.compilation, 1, titleSectors), S_OK);
    // The caller places the files before the IFO is laid out, so it leaves the IFO room enough.
    const uint32_t titleStart = ifoStart + 64;
    const uint32_t backup = titleStart + titleSectors;
    ASSERT_EQ(CompFinishVTS(job.compilation, 1, ifoStart, 0, titleStart, backup, S_OK), S_OK);
    ASSERT_EQ(CompAdjustCompRate(job.compilation, 4000000), S_OK);
    uint32_t ifoSectors = 0;
    ASSERT_EQ(CompGetIFO(job.compilation, 1, nullptr, &ifoSectors), S_OK);
    ASSERT_GT(ifoSectors, 0u);
    ASSERT_LE(ifoSectors, 64u);
    std::vector<uint8_t> ifo(size_t(ifoSectors) * 2048);
    ASSERT_EQ(CompGetIFO(job.compilation, 1, ifo.data(), &ifoSectors), S_OK);
    WriteFile(out / "VTS_01_0.IFO", ifo);
    WriteFile(out / "VTS_01_0.BUP", ifo);

    ASSERT_EQ(CompPrepareVideoTS(job.compilation, 0), S_OK);
    uint32_t menuSectors = 7;
    EXPECT_EQ(CompWriteVIDEO_TS_VOB(job.compilation, (out / "VIDEO_TS.VOB").wstring().c_str(), &menuSectors),
              E_FAIL);
    EXPECT_EQ(menuSectors, 0u);
    EXPECT_FALSE(fs::exists(out / "VIDEO_TS.VOB"));
    uint32_t vmgSectors = 0, vmgBackup = 0;
    ASSERT_EQ(CompCreateVideoTS(job.compilation, nullptr, &vmgSectors, 0, &vmgBackup), S_OK);
    EXPECT_EQ(vmgBackup, vmgSectors + 16);
    std::vector<uint8_t> vmg(size_t(vmgSectors) * 2048);
    ASSERT_EQ(CompCreateVideoTS(job.compilation, vmg.data(), &vmgSectors, 0, &vmgBackup), S_OK);
    WriteFile(out / "VIDEO_TS.IFO", vmg);
    WriteFile(out / "VIDEO_TS.BUP", vmg);

    EXPECT_EQ(Listing(temp.Path()), Listing(disc));
    EXPECT_NE(Listing(temp.Path()), "");
    EXPECT_EQ(CheckVobs({out / "VTS_01_1.VOB"}), "True True 0\n");
}
