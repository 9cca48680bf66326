#include "dvdcopy/CDvdTranscode.h"

#include "CopyDiscs.h"
#include "DiscChecks.h"

#include "dvdengine/DVDStorage.h"
#include "dvdengine/compiler/Compiler.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

struct Recorder {
    std::vector<int32_t> percentages;
    int32_t maximum = 0;
    int32_t cancelAt = -1;  // the number of the position call answered with 0
    int32_t final = 1;
};

int32_t Record(void* user, int32_t position, int32_t maximum, void*, int32_t kind)
{
    auto* recorder = static_cast<Recorder*>(user);
    if (kind == kProgressResult) {
        recorder->final = maximum;
        return 0;
    }
    if (kind != kProgressPosition)
        return 0;
    if (maximum > 0)
        recorder->maximum = maximum;
    if (position < 0)
        return 1;
    recorder->percentages.push_back(position);
    return static_cast<int32_t>(recorder->percentages.size()) == recorder->cancelAt ? 0 : 1;
}

}  // namespace

TEST(CompilationProgress, StepsAreWeightedIntoOnePercentage)
{
    Recorder recorder;
    CProgress progress(Record, &recorder);
    progress.SetSteps(2, nullptr, 0);
    progress.SetStepInfo(0, 3, nullptr, 0);
    progress.SetStepInfo(1, 1, nullptr, 0);
    EXPECT_EQ(recorder.maximum, 100);
    progress.SetCurrentStep(1);
    EXPECT_TRUE(progress.SetCurrent(0));
    progress.SetCurrentStep(0);
    EXPECT_TRUE(progress.SetCurrent(2));
    // A weight of 0 counts as 1: the two steps weigh the same.
    progress.SetStepInfo(0, 0, nullptr, 0);
    progress.SetCurrentStep(1);
    EXPECT_TRUE(progress.SetCurrent(0));
    EXPECT_THAT(recorder.percentages, ::testing::ElementsAre(75, 50, 50));
    recorder.cancelAt = 4;
    EXPECT_FALSE(progress.SetCurrent(1));

    // Without steps or a receiver nothing divides by zero and the job goes on.
    CProgress bare(nullptr, nullptr);
    EXPECT_TRUE(bare.SetCurrent(5));
    EXPECT_EQ(bare.Percentage(), 0);
    StaticSetProgressBitmap(nullptr, nullptr);
    StaticSetProgressBitmap1(nullptr, nullptr);
}

namespace {

TComPtr<IStorage> Storage(const fs::path& folder)
{
    return TComPtr<IStorage>(new DVDStorage(WideFromNarrow((folder.string() + "/").c_str()).c_str(), true));
}

// Tracks of a test disc as selectors: the English AC-3 and the German MPEG audio, and the two
// sub-picture languages.
const std::vector<int32_t> kEnglish = {0, 0x80, 1, ('e' << 8) | 'n', 0};
const std::vector<int32_t> kGerman = {0, 0xC0, 1, ('d' << 8) | 'e', 0};
const std::vector<int32_t> kEnglishSubtitles = {0, 0, 0, ('e' << 8) | 'n', 0};
const std::vector<int32_t> kGermanSubtitles = {0, 0, 0, ('d' << 8) | 'e', 0};

struct Choice {
    fs::path disc;
    uint32_t title = 0;                  // 0: the main title
    std::vector<int32_t> audio{};        // selectors; none: every track
    std::vector<int32_t> subpictures{};  // the same
};

// Sources opened, their titles cached and added to one compilation through the front end, as the
// compilation glue does.
class CompilationJob {
public:
    explicit CompilationJob(const std::vector<Choice>& choices)
    {
        engine.BeginCompilation(&compilation);
        for (const Choice& choice : choices) {
            DvdHandle* dvd = nullptr;
            storages.push_back(Storage(choice.disc));
            if (engine.OpenDVD(storages.back().Get(), &dvd) != S_OK)
                continue;
            dvds.push_back(dvd);
            records.push_back(std::make_unique<DvdCheckDisc>());
            checker.ReadDvdDisc(records.back().get(), choice.disc.wstring().c_str());
            int32_t title = static_cast<int32_t>(choice.title);
            int32_t mains[kMaxMainTitles] = {};
            int32_t count = 0;
            if (title == 0 && engine.GetMainTitles(dvd, &count, mains) == S_OK && count > 0)
                title = mains[0];
            void* one = nullptr;
            if (engine.CacheDVDTitle(dvd, title, nullptr, 0, 0, &one) != S_OK)
                continue;
            cached.push_back(one);
            const int audio = static_cast<int>(choice.audio.size()) / kSelectorWords;
            const int subpictures = static_cast<int>(choice.subpictures.size()) / kSelectorWords;
            if (engine.AddCompilationTitle(
                    compilation, one, records.back().get(), 0, audio > 0 ? choice.audio.data() : nullptr,
                    audio, subpictures > 0 ? choice.subpictures.data() : nullptr, subpictures, 0, 0) == S_OK)
                ++added;
        }
    }
    ~CompilationJob()
    {
        engine.CancelCompilation(compilation);
        for (void* one : cached)
            engine.DeleteCachedTitle(one);
        for (DvdHandle* dvd : dvds)
            engine.CloseDVD(dvd);
        for (auto& record : records)
            checker.RemoveStruct(record.get());
    }
    // The sectors the compiler plans without a limit, and the part of them that is title video.
    void Sizes(uint32_t& needed, uint32_t& video)
    {
        CompPrepareCompilation(compilation, UINT32_MAX, nullptr, 0, &needed, nullptr);
        auto* compiler = static_cast<CCompiler*>(compilation);
        video = 0;
        for (uint32_t i = 0; i < compiler->titleCount; ++i)
            video += compiler->titles[i]->size;
    }
    // The transcode releases the compilation.
    HRESULT Run(CDvdTranscode& front, const fs::path& destination, int32_t target, uint32_t flags = 1)
    {
        void* handle = compilation;
        compilation = nullptr;
        return front.TranscodeTitle(handle, destination.wstring().c_str(), nullptr, GUID{}, target, flags);
    }

    void* compilation = nullptr;
    size_t added = 0;

private:
    CDvdTranscode engine;
    CDvdCheck checker;
    std::vector<TComPtr<IStorage>> storages;
    std::vector<DvdHandle*> dvds;
    std::vector<std::unique_ptr<DvdCheckDisc>> records;
    std::vector<void*> cached;
};

// Sectors of the files of a folder, as an outside tool counts them.
uint64_t SectorsOf(const fs::path& folder)
{
    return std::stoull(
        ShellOutput("python3 -c " +
                    Quoted("import os,sys; d=sys.argv[1]; print(sum(-(-os.path.getsize(os.path.join(d,f))"
                           "//2048) for f in os.listdir(d)))") +
                    " " + Quoted(folder.string())));
}

// "Length: ... Chapters: nn" of each title lsdvd lists.
std::vector<std::string> Titles(const fs::path& disc)
{
    std::vector<std::string> titles;
    const std::string text =
        ShellOutput("lsdvd " + Quoted(disc.string()) +
                    " 2>/dev/null | grep -E '^Title' | sed 's/^Title: [0-9]*, //; s/, Cells.*//'");
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        titles.push_back(text.substr(start, end - start));
    return titles;
}

// The start sectors of the title sets of a manager IFO's title table, as an outside reader finds them.
std::string SetStarts(const fs::path& ifo)
{
    const char* script = R"(
import sys
d = open(sys.argv[1], "rb").read()
t = int.from_bytes(d[0xC4:0xC8], "big") * 2048
n = int.from_bytes(d[t:t + 2], "big")
starts = sorted({int.from_bytes(d[t + 8 + 12 * i + 8:t + 8 + 12 * i + 12], "big") for i in range(n)})
print(" ".join(map(str, starts)))
)";
    return ShellOutput(std::string("python3 -c ") + Quoted(script) + " " + Quoted(ifo.string()));
}

// DVD-Video files left in a folder.
size_t DvdFiles(const fs::path& folder)
{
    if (!fs::exists(folder))
        return 0;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        count += name.rfind("VIDEO_TS.", 0) == 0 || name.rfind("VTS_", 0) == 0;
    }
    return count;
}

class CompilationThread : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }

    // A target that leaves the titles' video `share` of their size.
    static int32_t TargetFor(CompilationJob& job, double share)
    {
        uint32_t needed = 0, video = 0;
        job.Sizes(needed, video);
        return static_cast<int32_t>(needed - video + static_cast<uint32_t>(video * share) + 1024);
    }
};

const fs::path& BigDisc()
{
    TestDiscOptions options;
    options.titles = 2;
    options.languages = 2;
    options.mainSeconds = 6;
    options.sizeMB = 24;
    return TestDisc(options);
}

}  // namespace

TEST_F(CompilationThread, AMainTitleWithOneLanguageShrinksIntoItsTarget)
{
    const fs::path& disc = BigDisc();
    TempFolder temp;
    CompilationJob job({{disc, 0, kEnglish}});
    ASSERT_EQ(job.added, 1u);
    const int32_t target = TargetFor(job, 0.7);
    Recorder recorder;
    CDvdTranscode front;
    front.DvdTranscodeInit(&recorder, Record);
    ASSERT_EQ(job.Run(front, temp.Path(), target), S_OK) << CString(front.errorText);
    EXPECT_EQ(recorder.final, S_OK);
    ASSERT_FALSE(recorder.percentages.empty());
    EXPECT_TRUE(std::is_sorted(recorder.percentages.begin(), recorder.percentages.end()));
    EXPECT_LE(recorder.percentages.back(), 100);
    const fs::path out = temp / "VIDEO_TS";
    EXPECT_LE(SectorsOf(out), static_cast<uint64_t>(target));
    EXPECT_LT(fs::file_size(out / "VTS_01_1.VOB"),
              fs::file_size(disc / "VIDEO_TS" / "VTS_01_1.VOB") * 8 / 10);
    EXPECT_EQ(Titles(temp.Path()), std::vector<std::string>{Titles(disc).at(0)});
    EXPECT_EQ(DecodeErrors(out / "VTS_01_1.VOB"), "");
    EXPECT_THAT(TitlesPlayed(temp.Path(), 1), ::testing::ElementsAre(1));
    EXPECT_TRUE(fs::exists(out / "VTS_01_0.BUP"));
    EXPECT_TRUE(fs::exists(out / "VIDEO_TS.BUP"));
}

// Two sources; then a short busy title beside a long one of simple pictures, whose bit rate leaves it as
// it is, so that the busy one takes the whole cut in its few VOBUs: its rate control starts where a
// measurement of its VOBUs puts the budget, not where the ratio of the sizes guesses.
TEST_F(CompilationThread, TitlesOfTwoSourcesShareOneTargetSmallerThanTheirSum)
{
    const fs::path& big = BigDisc();
    const fs::path& small = TestDisc();
    const fs::path& unequal = TestDisc(TwoUnequalTitleSets());
    for (const auto& [one, two] :
         {std::pair{Choice{big, 2}, Choice{small, 1}}, std::pair{Choice{unequal, 1}, Choice{unequal, 3}}}) {
        TempFolder temp;
        CompilationJob job({one, two});
        ASSERT_EQ(job.added, 2u);
        const int32_t target = TargetFor(job, 0.7);
        CDvdTranscode front;
        ASSERT_EQ(job.Run(front, temp.Path(), target), S_OK) << CString(front.errorText);
        const fs::path out = temp / "VIDEO_TS";
        EXPECT_LE(SectorsOf(out), static_cast<uint64_t>(target));
        EXPECT_EQ(Titles(temp.Path()), (std::vector<std::string>{Titles(one.disc).at(one.title - 1),
                                                                 Titles(two.disc).at(two.title - 1)}));
        EXPECT_EQ(DecodeErrors(out / "VTS_01_1.VOB"), "");
        EXPECT_EQ(DecodeErrors(out / "VTS_02_1.VOB"), "");
        EXPECT_THAT(TitlesPlayed(temp.Path(), 2), ::testing::ElementsAre(1, 2));
        EXPECT_EQ(ShellOutput("genisoimage -quiet -dvd-video -o /dev/null " + Quoted(temp.Path().string()) +
                              " >/dev/null 2>&1; echo $?"),
                  "0\n");
        // Each title set follows the one before it with nothing between, the first right after the video
        // manager: its IFO, its title VOBs and its backup, where its IFOs say; laid out so by genisoimage,
        // the disc leaves no room between its files but the manager's own.
        EXPECT_EQ(LayoutGaps(temp.Path()), "");
        EXPECT_THAT(SetStarts(out / "VIDEO_TS.IFO"), ::testing::MatchesRegex("[0-9]+ [0-9]+\n"));
        EXPECT_LE(LayoutPadding(temp.Path()), kManagerPadding);
    }
}

// Two busy titles of two sources: the scheduler's cuts leave the plan below the target, and the room
// they gave up goes to the title sets written after it, so that the copy fills its target.
TEST_F(CompilationThread, TitleSetsTakeTheRoomThatEarlierCutsLeft)
{
    TempFolder temp;
    CompilationJob job({{BigDisc(), 2}, {TestDisc(TwoUnequalTitleSets()), 1}});
    ASSERT_EQ(job.added, 2u);
    uint32_t needed = 0, video = 0;
    job.Sizes(needed, video);
    const int32_t target = TargetFor(job, 0.7);
    CDvdTranscode front;
    ASSERT_EQ(job.Run(front, temp.Path(), target), S_OK) << CString(front.errorText);
    const fs::path out = temp / "VIDEO_TS";
    EXPECT_LE(SectorsOf(out), static_cast<uint64_t>(target));
    // The title VOBs against the room the target leaves them.
    const double titleSectors =
        static_cast<double>(fs::file_size(out / "VTS_01_1.VOB") + fs::file_size(out / "VTS_02_1.VOB")) / 2048;
    const double fill = titleSectors / (video * 0.7);
    // Without the room handed on the sets keep to their cut budgets and fill about 92% of it.
    EXPECT_GE(fill, 0.935) << titleSectors << " title sectors";
    EXPECT_EQ(DecodeErrors(out / "VTS_01_1.VOB"), "");
    EXPECT_EQ(DecodeErrors(out / "VTS_02_1.VOB"), "");
}

TEST_F(CompilationThread, FailuresReportThemselvesAndLeaveNoDisc)
{
    const fs::path& disc = TestDisc();
    CDvdTranscode front;

    // A cancel at the start of the first title set, and one while its video is copied.
    for (int32_t cancelAt : {1, 3}) {
        TempFolder temp;
        CompilationJob job({{cancelAt == 1 ? disc : BigDisc(), 1}});
        Recorder recorder;
        recorder.cancelAt = cancelAt;
        front.DvdTranscodeInit(&recorder, Record);
        EXPECT_EQ(job.Run(front, temp.Path(), 0), kCopyStopped) << cancelAt;
        EXPECT_EQ(recorder.final, kCopyStopped);
        EXPECT_EQ(DvdFiles(temp / "VIDEO_TS"), 0u);
    }
    // A full disk: the title VOB is the device that is always full.
    {
        TempFolder temp;
        fs::create_directories(temp / "VIDEO_TS");
        fs::create_symlink("/dev/full", temp / "VIDEO_TS" / "VTS_01_1.VOB");
        CompilationJob job({{disc, 1}});
        EXPECT_EQ(job.Run(front, temp.Path(), 0), kCopyNoSpace);
        EXPECT_EQ(DvdFiles(temp / "VIDEO_TS"), 0u);
    }
    // A target the titles cannot shrink into: measured, the message names the least they need.
    {
        TempFolder temp;
        CompilationJob job({{BigDisc(), 1}});
        EXPECT_EQ(job.Run(front, temp.Path(), 300), kCopyOverTarget);
        EXPECT_THAT(CString(front.errorText),
                    ::testing::MatchesRegex("The copy needs [0-9]+ sectors, more than "
                                            "the [0-9]+ available"));
        EXPECT_EQ(DvdFiles(temp / "VIDEO_TS"), 0u);
    }
    // Title VOBs without their information files.
    {
        TempFolder temp;
        CompilationJob unwritten({{disc, 1}});
        EXPECT_EQ(unwritten.Run(front, temp.Path(), 0, 1 | kOnTheFlyFlag), kCopyOnTheFly);
        EXPECT_FALSE(fs::exists(temp / "VIDEO_TS"));
    }
    // No titles at all.
    {
        TempFolder temp;
        CompilationJob job({});
        EXPECT_EQ(job.Run(front, temp.Path(), 0), E_INVALIDARG);
        EXPECT_EQ(DvdFiles(temp / "VIDEO_TS"), 0u);
    }
    // A disc already there is left as it is.
    {
        TempFolder temp;
        fs::create_directories(temp / "VIDEO_TS");
        WriteText(temp / "VIDEO_TS" / "VIDEO_TS.IFO", "kept");
        CompilationJob job({{disc, 1}});
        EXPECT_EQ(job.Run(front, temp.Path(), 0), kCopyDestinationUsed);
        EXPECT_EQ(ReadBytes(temp / "VIDEO_TS" / "VIDEO_TS.IFO"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    }
}

TEST_F(CompilationThread, ASingleFileHoldsExactlyOneTitleSet)
{
    const fs::path& disc = TestDisc();
    CDvdTranscode front;
    TempFolder temp;
    const fs::path file = temp / "title.vob";
    {
        CompilationJob job({{disc, 1}, {disc, 1}});
        EXPECT_EQ(job.Run(front, file, 0, 1 | kTranscodeSingleFile), E_INVALIDARG);
        EXPECT_FALSE(fs::exists(file));
    }
    CompilationJob job({{disc, 1}});
    ASSERT_EQ(job.Run(front, file, 0, 1 | kTranscodeSingleFile), S_OK);
    EXPECT_EQ(DecodeErrors(file), "");
    EXPECT_EQ(DvdFiles(temp.Path()), 0u);
    EXPECT_FALSE(fs::exists(temp / "VIDEO_TS"));
}

namespace {

// The md5 of one demuxed audio stream.
std::string AudioDigest(const fs::path& vob, int stream)
{
    return ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -map 0:a:" + std::to_string(stream) +
                       " -c copy -f md5 -");
}

// The languages of the audio ("-a") or sub-picture ("-s") streams lsdvd lists, one a line.
std::string Languages(const fs::path& disc, const char* option)
{
    return ShellOutput("lsdvd " + std::string(option) + " " + Quoted(disc.string()) +
                       " 2>/dev/null | grep -o 'Language: [a-z]*' | cut -d' ' -f2");
}

// The sub-picture pack stream ids of a VOB, in hexadecimal, one a line.
std::string SubpictureIds(const fs::path& vob)
{
    const char* script = R"(
import sys
d = open(sys.argv[1], "rb").read()
ids = set()
for i in range(0, len(d) - 2047, 2048):
    p = d[i:i + 2048]
    if p[14:18] == b"\0\0\1\xbd":
        s = p[23 + p[22]]
        if 0x20 <= s < 0x40:
            ids.add(s)
print(" ".join("%x" % s for s in sorted(ids)))
)";
    return ShellOutput(std::string("python3 -c ") + Quoted(script) + " " + Quoted(vob.string()));
}

}  // namespace

// dvdauthor numbers every audio entry of a chain as stream 0, an AC-3 and an MPEG stream alike; the
// choice follows the streams the disc check numbers, in the packs and in the information files.
TEST_F(CompilationThread, TheChosenStreamsAloneAreKept)
{
    TestDiscOptions options;
    options.languages = 2;
    options.subtitles = true;
    const fs::path& disc = TestDisc(options);
    // The title's VOB holds that title alone, so its streams are what a copy must keep.
    const fs::path source = disc / "VIDEO_TS" / "VTS_01_1.VOB";
    ASSERT_EQ(Languages(disc, "-a"), "en\nde\n");
    ASSERT_EQ(SubpictureIds(source), "20 21\n");
    struct Case {
        const std::vector<int32_t>& audio;
        const std::vector<int32_t>& subpictures;
        const char* codec;
        int sourceStream;
        const char* language;
        const char* subpictureIds;
        const char* subpictureLanguage;
    };
    for (const Case& c : {Case{kEnglish, kGermanSubtitles, "ac3\n", 0, "en\n", "21\n", "de\n"},
                          Case{kGerman, kEnglishSubtitles, "mp2\n", 1, "de\n", "20\n", "en\n"}}) {
        TempFolder temp;
        CompilationJob job({{disc, 1, c.audio, c.subpictures}});
        ASSERT_EQ(job.added, 1u);
        CDvdTranscode front;
        ASSERT_EQ(job.Run(front, temp.Path(), 0), S_OK) << CString(front.errorText);
        const fs::path vob = temp / "VIDEO_TS" / "VTS_01_1.VOB";
        EXPECT_EQ(AudioStreams(vob), c.codec) << c.language;
        EXPECT_EQ(AudioDigest(vob, 0), AudioDigest(source, c.sourceStream)) << c.language;
        EXPECT_EQ(Languages(temp.Path(), "-a"), c.language);
        EXPECT_EQ(SubpictureIds(vob), c.subpictureIds) << c.language;
        EXPECT_EQ(Languages(temp.Path(), "-s"), c.subpictureLanguage) << c.language;
        EXPECT_EQ(DecodeErrors(vob), "");
    }
}
