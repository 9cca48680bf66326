#include "core/threads/LXThread.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/streams/CFileStream.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <numeric>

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
    void SetUp() override { StartThreadLayer(); }
};

struct Job {
    TComPtr<IStorage> storage;
    void* dvd = nullptr;
    void* cached = nullptr;
    void* compilation = nullptr;
    // A compilation of the first title of `disc`, read where it is.
    bool OpenFirstTitle(const fs::path& disc)
    {
        storage = Storage(disc);
        return OpenDVD(storage.Get(), &dvd) == S_OK &&
               CacheTitle(dvd, 1, nullptr, 0, false, &cached, nullptr) == S_OK &&
               BeginCompilation(&compilation) == S_OK &&
               AddTitleToCompilation(compilation, cached, 0x1FF, 0xFF, ~0u, 0, 0) == S_OK;
    }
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

// A target too small even for the files that cannot shrink is planned with the least size the title
// reaches under a target well below it but large enough for them: the title is measured for the deepest
// budget, not as for no budget, which measures it as a light copy.
TEST_F(CompilerDiscThread, ATargetFarTooSmallIsPlannedWithTheLeastSizeTheTitleReaches)
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.seconds = 6;
    options.bitrateKbps = 7000;
    const fs::path& disc = TestDisc(options);
    const auto reachableFor = [&](const std::function<uint32_t(uint32_t sizes)>& targetOf) -> uint64_t {
        Job job;
        EXPECT_TRUE(job.OpenFirstTitle(disc));
        auto* compiler = static_cast<CCompiler*>(job.compilation);
        uint32_t needed = 0;
        EXPECT_EQ(CompPrepareCompilation(job.compilation, UINT32_MAX, nullptr, 0, &needed, nullptr), S_OK);
        const uint32_t sizes = compiler->titles[0]->size;
        EXPECT_EQ(CompPrepareCompilation(job.compilation, targetOf(sizes), nullptr, 0, &needed, nullptr),
                  kCompilationDoesNotFit);
        return compiler->titles[0]->shrink.Reachable();
    };
    const uint64_t reachable = reachableFor([](uint32_t sizes) { return sizes / 8; });
    ASSERT_GT(reachable, 0u);
    EXPECT_EQ(reachableFor([](uint32_t) { return 16u; }), reachable);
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

namespace {

struct Compiled {
    HRESULT result = S_OK;
    std::vector<uint32_t> written;    // title VOB sectors per title set
    std::vector<uint32_t> scheduled;  // the budgets they were written to
    uint32_t total = 0;               // all files, as a folder of them takes room
    uint32_t menuSectors = 0;
};

// One whole compilation job, in the order the job driver follows, writing a VIDEO_TS folder into
// `out`. Title sets follow one another from sector 1,024, each as IFO (64 sectors reserved), VOBs, BUP.
// The target is `share` of the titles' sectors over the reserve that a compilation of no target keeps,
// unless `targetOf` gives it from the compiler's plan for no target; `planned`, when given, sees the
// compiler once its titles are measured and planned for the target.
using TargetOf = std::function<uint32_t(CCompiler&, uint32_t needed, uint32_t sizes)>;
Compiled Compile(const fs::path& disc, const fs::path& out, const std::vector<uint32_t>& titles, double share,
                 const fs::path& menuVob = {}, const TargetOf& targetOf = {},
                 const std::function<void(CCompiler&, uint32_t target)>& planned = {})
{
    Compiled compiled;
    fs::create_directories(out);
    auto storage = Storage(disc);
    void* dvd = nullptr;
    void* compilation = nullptr;
    std::vector<void*> cached;
    const auto check = [&](HRESULT result) {
        if (FAILED(result) && SUCCEEDED(compiled.result))
            compiled.result = result;
        return SUCCEEDED(result);
    };
    if (!check(OpenDVD(storage.Get(), &dvd)))
        return compiled;
    BeginCompilation(&compilation);
    for (uint32_t title : titles) {
        void* one = nullptr;
        if (!check(CacheTitle(dvd, title, nullptr, 0, false, &one, nullptr)))
            break;
        cached.push_back(one);
        check(AddTitleToCompilation(compilation, one, 0x1FF, 0xFF, ~0u, 0, 0));
    }
    if (!menuVob.empty()) {
        const uint32_t palette[16] = {0x108080, 0xEB8080};
        SetCompilationMenuBitmap(compilation, nullptr, nullptr, palette, 0);
        for (int32_t i = 0; i < static_cast<int32_t>(titles.size()); ++i)
            SetCompilationMenuButton(compilation, 100, 100 + 100 * i, 200, 60, 0x0000FF00, 0x0000FF00, 0);
        fs::copy_file(menuVob, fs::path(static_cast<CCompiler*>(compilation)->menuFile));
    }
    uint32_t needed = 0;
    CompPrepareCompilation(compilation, UINT32_MAX, nullptr, 0, &needed, nullptr);
    auto* compiler = static_cast<CCompiler*>(compilation);
    uint32_t sizes = 0;
    for (uint32_t i = 0; i < compiler->titleCount; ++i)
        sizes += compiler->titles[i]->size;
    const uint32_t target =
        targetOf ? targetOf(*compiler, needed, sizes) : needed - sizes + static_cast<uint32_t>(sizes * share);
    uint32_t sector = 1024;
    if (SUCCEEDED(compiled.result) &&
        check(CompPrepareCompilation(compilation, target, nullptr, 0, &needed, nullptr))) {
        if (planned)
            planned(*compiler, target);
        // With a menu, first play shows it.
        CompSetNavigation(compilation, 1, menuVob.empty() ? 1 : 0, 0);
        for (uint32_t n = 1; n <= titles.size() && SUCCEEDED(compiled.result); ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "VTS_%02u_", n);
            compiled.scheduled.push_back(compiler->titles[n - 1]->scheduledSize);
            TComPtr<IStream> stream(CompGetVTSStream(compilation, nullptr, n));
            HRESULT opened = E_FAIL;
            TComPtr<IStream> file(new CFileStream((out / (std::string(name) + "1.VOB")).wstring().c_str(),
                                                  STGM_WRITE | STGM_CREATE, &opened));
            _ULARGE_INTEGER read = 0, written = 0;
            const HRESULT copied = stream.Get() ? stream->CopyTo(file.Get(), ~0ull, &read, &written) : E_FAIL;
            stream.Reset();
            file.Reset();
            const uint32_t sectors = static_cast<uint32_t>(written / 2048);
            compiled.written.push_back(sectors);
            CompSetNewVTSSize(compilation, n, sectors);
            const uint32_t titleStart = sector + 64;
            if (!check(CompFinishVTS(compilation, n, sector, 0, titleStart, titleStart + sectors, copied)))
                break;
            check(CompAdjustCompRate(compilation, target));
            uint32_t ifoSectors = 0;
            CompGetIFO(compilation, n, nullptr, &ifoSectors);
            std::vector<uint8_t> ifo(size_t(ifoSectors) * 2048);
            CompGetIFO(compilation, n, ifo.data(), &ifoSectors);
            WriteFile(out / (std::string(name) + "0.IFO"), ifo);
            WriteFile(out / (std::string(name) + "0.BUP"), ifo);
            sector = titleStart + sectors + ifoSectors;
            compiled.total += ifoSectors + sectors + ifoSectors;
        }
    }
    if (SUCCEEDED(compiled.result)) {
        CompPrepareVideoTS(compilation, 0);
        uint32_t menu = 0, vmgSectors = 0, backup = 0;
        const HRESULT wrote =
            CompWriteVIDEO_TS_VOB(compilation, (out / "VIDEO_TS.VOB").wstring().c_str(), &menu);
        if (!menuVob.empty())
            check(wrote);
        CompCreateVideoTS(compilation, nullptr, &vmgSectors, menu, &backup);
        std::vector<uint8_t> vmg(size_t(vmgSectors) * 2048);
        CompCreateVideoTS(compilation, vmg.data(), &vmgSectors, menu, &backup);
        WriteFile(out / "VIDEO_TS.IFO", vmg);
        WriteFile(out / "VIDEO_TS.BUP", vmg);
        compiled.total += 2 * vmgSectors + menu;
        compiled.menuSectors = menu;
    }
    CancelCompilation(compilation);
    for (void* one : cached)
        DeleteCachedTitle(one);
    CloseDVD(dvd);
    if (compiled.total > target && SUCCEEDED(compiled.result))
        compiled.result = kCompilationDoesNotFit;
    return compiled;
}

}  // namespace

TEST_F(CompilerDiscThread, TwoTitlesShrunkToFitPlayInTurn)
{
    // Titles at a high bit rate, so that the scheduler may shrink them.
    TestDiscOptions options;
    options.titles = 2;
    options.sizeMB = 24;
    const fs::path& disc = TestDisc(options);
    TempFolder temp;
    const Compiled compiled = Compile(disc, temp / "VIDEO_TS", {1, 2}, 0.7);
    ASSERT_EQ(compiled.result, S_OK) << compiled.written.size() << " " << compiled.total;
    ASSERT_EQ(compiled.written.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_LE(compiled.written[i], compiled.scheduled[i]) << i;
    EXPECT_EQ(Listing(temp.Path()), Listing(disc));
    EXPECT_EQ(CheckVobs({temp / "VIDEO_TS" / "VTS_02_1.VOB"}), "True True 0\n");
    EXPECT_EQ(ShellOutput("ffmpeg -v error -xerror -i " +
                          Quoted((temp / "VIDEO_TS" / "VTS_01_1.VOB").string()) +
                          " -map 0:v -f null - 2>&1 | head -c 300"),
              "");
    EXPECT_THAT(TitlesPlayed(temp.Path(), 3), ::testing::ElementsAre(1, 2, 1));
    EXPECT_EQ(ShellOutput("genisoimage -quiet -dvd-video -o /dev/null " + Quoted(temp.Path().string()) +
                          " >/dev/null 2>&1; echo $?"),
              "0\n");
}

// A main title, or titles that share a target, measure only some of the coding indexes for the least
// budget they can get. Titles this short choose their levels by cost: one title alone measures a few
// indexes spread over the table and those about its budget, with the sizes between laid on a line, and
// is planned and written within a fiftieth of what a measure of every index gives; titles that share a
// target, shrinking a little, measure the indexes up to the first that fits, and the copy is what a
// measure of every index gives; shrinking far, every index is measured. What a measure took is what
// the full one gives. The disc is grainy footage at a high rate, and cmp judges the title VOBs of two
// copies alike.
TEST_F(CompilerDiscThread, AMeasureOfSomeIndexesPlansAndCopiesAsAFullOne)
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.titles = 2;
    options.seconds = 6;
    options.bitrateKbps = 7000;
    const fs::path& disc = TestDisc(options);
    constexpr size_t kAll = ShrinkEstimate::kIndexes.size();
    // A main title is the first title alone; a compilation, both titles.
    const struct {
        const char* road;
        uint32_t count;
        double share;
        bool stops;
    } cases[] = {
        {"main title", 1, 0.98, true},  {"main title", 1, 0.70, true},   {"main title", 1, 0.50, true},
        {"compilation", 2, 0.98, true}, {"compilation", 2, 0.75, false},
    };
    for (const auto& [road, count, share, stops] : cases) {
        std::vector<uint32_t> titles(count);
        std::iota(titles.begin(), titles.end(), 1u);
        const std::string where = std::string(road) + " at " + std::to_string(share);
        std::vector<ShrinkEstimate> stopped;
        const auto keep = [&](CCompiler& compiler, uint32_t) {
            for (uint32_t i = 0; i < compiler.titleCount; ++i)
                stopped.push_back(compiler.titles[i]->shrink);
        };
        // The same titles measured at every index, with their levels chosen as the measure that stopped
        // chose them, planned again for the same target.
        std::vector<ShrinkEstimate> full;
        const auto measureAll = [&](CCompiler& compiler, uint32_t target) {
            for (uint32_t i = 0; i < compiler.titleCount; ++i) {
                CCachedTitle& title = *compiler.titles[i];
                TComPtr<IStream> source(PrepareDVDStream(title));
                ASSERT_TRUE(source.Get()) << where;
                TComPtr<IStream> region(GetDVDVOBUStream(source.Get(), title.vobus));
                ASSERT_TRUE(region.Get()) << where;
                ASSERT_LT(i, stopped.size()) << where;
                ASSERT_EQ(EstimateShrink(region.Get(), title.audioMask, title.subpictureMask, title.shrink,
                                         {}, title.audioPackIds, 0, false, stopped[i].levelsByCost),
                          S_OK)
                    << where;
                full.push_back(title.shrink);
            }
            ASSERT_EQ(compiler.SpaceScheduler(target, nullptr), S_OK) << where;
        };
        // The titles' share of the target is taken over the reserve the target itself keeps, which on a
        // disc this small is far less than the reserve of no target.
        const auto target = [&](CCompiler& compiler, uint32_t needed, uint32_t sizes) {
            const uint64_t others = needed - sizes - compiler.reserveSectors;
            uint32_t guess = needed;
            for (int round = 0; round < 4; ++round) {
                compiler.ReserveFor(guess);
                guess = static_cast<uint32_t>(others + compiler.reserveSectors + uint64_t(sizes * share));
            }
            return guess;
        };
        TempFolder temp;
        const Compiled early = Compile(disc, temp / "early" / "VIDEO_TS", titles, share, {}, target, keep);
        const Compiled whole =
            Compile(disc, temp / "whole" / "VIDEO_TS", titles, share, {}, target, measureAll);
        ASSERT_EQ(early.result, S_OK) << where;
        ASSERT_EQ(whole.result, S_OK) << where;
        ASSERT_EQ(stopped.size(), titles.size()) << where;
        ASSERT_EQ(full.size(), titles.size()) << where;
        // A measure by cost laid some of its sizes on a line: its copy's rungs between are not measured.
        bool interpolated = false;
        for (size_t i = 0; i < titles.size(); ++i) {
            const ShrinkEstimate& estimate = stopped[i];
            const std::string title = where + ", title " + std::to_string(i + 1);
            const bool some = std::find(estimate.interpolated.begin(), estimate.interpolated.end(), true) !=
                              estimate.interpolated.end();
            interpolated = interpolated || some;
            EXPECT_EQ(estimate.measuredLevels < kAll || some, stops) << title;
            ASSERT_EQ(full[i].measuredLevels, kAll) << title;
            for (size_t level = 0; level < estimate.measuredLevels; ++level) {
                if (!estimate.interpolated[level]) {
                    EXPECT_EQ(estimate.SizeAt(level), full[i].SizeAt(level)) << title << ", index " << level;
                }
            }
            // Titles that share a target by how small each can become know that too.
            if (titles.size() > 1) {
                EXPECT_EQ(estimate.Smallest(), full[i].Smallest()) << title;
            }
        }
        ASSERT_EQ(early.written.size(), whole.written.size()) << where;
        if (interpolated) {
            for (size_t n = 0; n < early.written.size(); ++n) {
                const std::string set = where + ", title set " + std::to_string(n + 1);
                EXPECT_NEAR(double(early.scheduled[n]), double(whole.scheduled[n]), 0.02 * whole.scheduled[n])
                    << set;
                EXPECT_LE(early.written[n], early.scheduled[n]) << set;
                EXPECT_NEAR(double(early.written[n]), double(whole.written[n]), 0.02 * whole.written[n])
                    << set;
            }
            continue;
        }
        EXPECT_EQ(early.scheduled, whole.scheduled) << where;
        EXPECT_EQ(early.written, whole.written) << where;
        for (size_t n = 1; n <= titles.size(); ++n) {
            const std::string vob = "VIDEO_TS/VTS_0" + std::to_string(n) + "_1.VOB";
            EXPECT_EQ(ShellOutput("cmp " + Quoted((temp / "early" / vob).string()) + " " +
                                  Quoted((temp / "whole" / vob).string()) + " && echo same"),
                      "same\n")
                << where << ", " << vob;
        }
    }
}

TEST_F(CompilerDiscThread, AWholeCompilationPlaysLikeItsSource)
{
    const fs::path& disc = TestDisc();
    TempFolder temp;
    const fs::path out = temp / "VIDEO_TS";
    fs::create_directory(out);
    Job job;
    ASSERT_TRUE(job.OpenFirstTitle(disc));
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

TEST_F(CompilerDiscThread, AMenuLeadsToItsTitlesAndOddFolderNamesAreNames)
{
    TestDiscOptions options;
    options.titles = 2;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    const fs::path& disc = TestDisc(options);
    TempFolder temp;
    const Compiled compiled =
        Compile(disc, temp / "VIDEO_TS", {1, 2}, 1.0, disc / "VIDEO_TS" / "VIDEO_TS.VOB");
    ASSERT_EQ(compiled.result, S_OK);
    EXPECT_GT(compiled.menuSectors, 0u);
    EXPECT_EQ(fs::file_size(temp / "VIDEO_TS" / "VIDEO_TS.VOB"), compiled.menuSectors * 2048ull);
    EXPECT_EQ(TitleThroughMenu(temp.Path(), 2), 2);
    EXPECT_EQ(TitleThroughMenu(temp.Path(), 1), 1);

    // A destination folder whose name looks like a pattern or a format is used as it is written.
    const fs::path odd = temp / "copy %s %d * ?";
    fs::create_directory(odd);
    Job job;
    auto storage = Storage(disc);
    ASSERT_EQ(OpenDVD(storage.Get(), &job.dvd), S_OK);
    ASSERT_EQ(CacheTitle(job.dvd, 2, odd.wstring().c_str(), 1, false, &job.cached, nullptr), S_OK);
    EXPECT_TRUE(fs::exists(odd / "VTS_01_1.VOB"));
    EXPECT_EQ(std::distance(fs::directory_iterator(odd), fs::directory_iterator()), 1);

    // The source's own folder, however it is written, is not a destination.
    const auto before = fs::file_size(disc / "VIDEO_TS" / "VTS_01_1.VOB");
    void* onto = nullptr;
    const fs::path same = disc / "VIDEO_TS" / "." / "";
    EXPECT_EQ(CacheTitle(job.dvd, 1, same.wstring().c_str(), 1, false, &onto, nullptr), E_INVALIDARG);
    EXPECT_EQ(onto, nullptr);
    EXPECT_EQ(fs::file_size(disc / "VIDEO_TS" / "VTS_01_1.VOB"), before);
}
