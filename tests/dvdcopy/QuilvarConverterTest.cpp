#include "dvdcopy/QuilvarConverter.h"

#include "core/threads/LXThread.h"
#include "dvdengine/FileLayer.h"
#include "platform/MainLoop.h"

#include "AlikeTracksDisc.h"
#include "CopyDiscs.h"
#include "DiscChecks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// Remembers what the engine told it; from the `stopAt`-th position on it asks to stop.
class Recording : public MacProgress {
public:
    void SetMax(uint32_t max) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        maxima.push_back(max);
    }
    bool SetCurrent(uint32_t current) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        currents.push_back(current);
        if (onCurrent)
            onCurrent();
        return stopAt < 0 || static_cast<int>(currents.size()) < stopAt;
    }

    std::mutex mutex;
    std::vector<uint32_t> maxima;
    std::vector<uint32_t> currents;
    int stopAt = -1;
    std::function<void()> onCurrent;
};

const fs::path& SourceA()
{
    return TestDisc(TwoShortTitles());
}

const fs::path& SourceB()
{
    return TestDisc(MainAndShortTitle());
}

std::string Lsdvd(const fs::path& disc, const char* option = "")
{
    return ShellOutput("lsdvd " + std::string(option) + " " + Quoted(disc.string()) +
                       " 2>/dev/null | grep -v '^Disc Title'");
}

// "Length: ..., Chapters: nn" of each title lsdvd lists, in its order.
std::vector<std::string> Titles(const fs::path& disc)
{
    std::vector<std::string> titles;
    std::istringstream lines(
        ShellOutput("lsdvd " + Quoted(disc.string()) +
                    " 2>/dev/null | grep -E '^Title' | sed 's/^Title: [0-9]*, //; s/, Cells.*//'"));
    for (std::string line; std::getline(lines, line);)
        titles.push_back(line);
    return titles;
}

// The cells of title set 1's cell address table that end past its title VOBs, as an outside reader
// finds them.
std::string CellsPastTheVobs(const fs::path& videoTs)
{
    const char* script = R"(
import glob, os, sys
d = sys.argv[1]
ifo = open(os.path.join(d, "VTS_01_0.IFO"), "rb").read()
sectors = sum(os.path.getsize(f) for f in glob.glob(os.path.join(d, "VTS_01_[1-9].VOB"))) // 2048
table = int.from_bytes(ifo[0xE0:0xE4], "big") * 2048
end = int.from_bytes(ifo[table + 4:table + 8], "big")
for at in range(table + 8, table + end + 1 - 11, 12):
    last = int.from_bytes(ifo[at + 8:at + 12], "big")
    if last >= sectors:
        print(last, sectors)
)";
    return ShellOutput(std::string("python3 -c ") + Quoted(script) + " " + Quoted(videoTs.string()));
}

// The sectors of the files in a folder.
int64_t SectorsIn(const fs::path& folder)
{
    int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        bytes += static_cast<int64_t>(entry.file_size());
    return bytes / 2048;
}

size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct Job {
    explicit Job(const std::vector<fs::path>& sources) : analyzer(false)
    {
        for (const fs::path& source : sources)
            added = added && analyzer.AddDisc(source.string().c_str()) == 0;
        settings = QuilvarSettings(false, analyzer.discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    }
    int32_t Run(const fs::path& destination, int32_t target, MacProgress* progress)
    {
        QuilvarConverter converter(analyzer, settings, progress);
        return converter.Run(destination.string().c_str(), target);
    }

    QuilvarAnalyzer analyzer;
    QuilvarSettings settings;
    bool added = true;
};

}  // namespace

TEST(MacProgress, StaticProcRules)
{
    struct Case {
        int32_t current, max, flags;
        int32_t answer;
        std::vector<uint32_t> maxima, currents;
    };
    // Each case starts from a new progress that has already been given a maximum of 100, except the
    // first two.
    const Case cases[] = {
        {5, 100, 0x20, 0, {}, {}},      // a request for a value is not answered
        {5, -1, 0, 1, {}, {}},          // no maximum yet: go on without showing anything
        {-1, 100, 0, 1, {}, {}},        // the same maximum again is not passed on
        {150, -1, 0, 1, {}, {100}},     // a position past the maximum shows the maximum
        {40, 200, 0, 1, {200}, {40}},   // a new maximum first, then the position
        {40, -1, 0x10, 0, {}, {}},      // other bits that want no answer
        {40, 300, 9999999, 0, {}, {}},  // the final result
        {-1, -1, 2, 1, {}, {}},         // the end: nothing to show
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Recording progress;
        if (i >= 2) {
            ASSERT_EQ(MacProgress::StaticProc(&progress, -1, 100, nullptr, 0), 1);
            progress.maxima.clear();
        }
        EXPECT_EQ(MacProgress::StaticProc(&progress, c.current, c.max, nullptr, c.flags), c.answer) << i;
        EXPECT_EQ(progress.maxima, c.maxima) << i;
        EXPECT_EQ(progress.currents, c.currents) << i;
    }
    // A progress that wants to stop stops the engine.
    Recording stopping;
    stopping.stopAt = 1;
    MacProgress::StaticProc(&stopping, -1, 10, nullptr, 0);
    EXPECT_EQ(MacProgress::StaticProc(&stopping, 3, -1, nullptr, 0), 0);
}

TEST(QuilvarConverter, EngineCodesBecomeTheApplicationsOwn)
{
    EXPECT_EQ(MapEngineResult(static_cast<int32_t>(0x80000007u)), -12091);
    EXPECT_EQ(MapEngineResult(static_cast<int32_t>(0x80000008u)), -12095);
    EXPECT_EQ(MapEngineResult(kCopyOverTarget), kCopyOverTarget);
    EXPECT_EQ(MapEngineResult(0), 0);

    // Without a source nothing runs; nor with a destination the engine could not be given.
    QuilvarAnalyzer empty(false);
    QuilvarConverter nothing(empty, QuilvarSettings(), nullptr);
    EXPECT_EQ(nothing.Run("/tmp", 0), kConverterBusy);
    Job job({SourceA()});
    ASSERT_TRUE(job.added);
    EXPECT_EQ(job.Run(std::string(5000, 'a'), 0, nullptr), kConverterBadDestination);
}

TEST(QuilvarConverter, WholeDiscCopiesEveryFileAndKeepsTheMenus)
{
    const fs::path& source = TestDisc(TwoLanguages());
    // A custom list of every title with all its tracks is a whole disc too.
    for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyCustom}) {
        Job job({source});
        ASSERT_TRUE(job.added);
        job.settings.copyMode = mode;
        TempFolder out;
        Recording progress;
        ASSERT_EQ(job.Run(out.Path(), 0, &progress), 0) << mode;
        EXPECT_EQ(Lsdvd(out.Path(), "-a -c"), Lsdvd(source, "-a -c"));
        // Nothing needed shrinking: every file is the source's, the menus among them.
        EXPECT_EQ(
            ShellOutput("cd " + Quoted((out / "VIDEO_TS").string()) + " && md5sum VTS_01_1.VOB VIDEO_TS.VOB"),
            ShellOutput("cd " + Quoted((source / "VIDEO_TS").string()) +
                        " && md5sum VTS_01_1.VOB VIDEO_TS.VOB"));
        EXPECT_EQ(TitleThroughMenu(out.Path(), 1), 1);
        ASSERT_FALSE(progress.maxima.empty());
        EXPECT_THAT(progress.currents, testing::Each(testing::Le(progress.maxima.back())));
    }
}

// Layouts that commercial discs carry and players accept: a title set whose menu chain has no cells and
// no menu VOB (the jump pad's), one that no title uses, a cell that plays for no time. Each opens, is
// copied with every file, as it is when it fits and shrunk when it does not, and the copy plays from
// first play as the source does.
TEST(QuilvarConverter, EmptyChainsUnusedTitleSetsAndCellsOfNoLengthAreCopiedWhole)
{
    struct Case {
        const char* name;
        TestDiscOptions::Kind kind;
        bool menu;
    };
    const auto vobs = [](const fs::path& folder) {
        return ShellOutput("cd " + Quoted(folder.string()) + " && md5sum *.VOB");
    };
    for (const Case& c : {Case{"jump pad", TestDiscOptions::Kind::Jumppad, true},
                          Case{"unused title set", TestDiscOptions::Kind::UnusedTitleSet, true},
                          Case{"cell of no length", TestDiscOptions::Kind::ZeroLengthCell, false}}) {
        TestDiscOptions options = ShortMenuDisc();
        options.kind = c.kind;
        options.menu = c.menu;
        const fs::path& source = TestDisc(options);
        const PlayedTitle played = PlayFromFirstPlay(source);
        ASSERT_EQ(played.title, 1) << c.name;
        ASSERT_EQ(played.throughMenu, c.menu) << c.name;
        Job job({source});
        ASSERT_TRUE(job.added) << c.name;
        const int64_t sourceSectors = SectorsIn(source / "VIDEO_TS");
        for (int percent : {100, 70}) {
            const int64_t target = percent == 100 ? sourceSectors + 2048 : sourceSectors * percent / 100;
            TempFolder out;
            Recording progress;
            ASSERT_EQ(job.Run(out.Path(), static_cast<int32_t>(target), &progress), 0)
                << c.name << " at " << percent << "%";
            const fs::path copy = out / "VIDEO_TS";
            EXPECT_EQ(ShellOutput("ls " + Quoted(copy.string())),
                      ShellOutput("ls " + Quoted((source / "VIDEO_TS").string())))
                << c.name;
            EXPECT_EQ(Lsdvd(out.Path(), "-x"), Lsdvd(source, "-x")) << c.name;
            if (percent == 100)
                EXPECT_EQ(vobs(copy), vobs(source / "VIDEO_TS")) << c.name;
            else
                EXPECT_LE(SectorsIn(copy), target) << c.name;
            const PlayedTitle copied = PlayFromFirstPlay(out.Path());
            EXPECT_EQ(copied.title, played.title) << c.name << " at " << percent << "%";
            EXPECT_EQ(copied.throughMenu, played.throughMenu) << c.name;
            EXPECT_EQ(copied.cells, played.cells) << c.name;
            EXPECT_GT(copied.blocks, 0) << c.name;
        }
    }
}

// The layouts that authoring tools write and players take, each with a main title of twelve seconds
// and one of six in two languages, of grainy footage: no menus; a video manager menu that is a chain of
// commands alone, without VIDEO_TS.VOB; such a menu that jumps to a title set's menu of commands alone;
// a menu with its VOB; two title sets. Each is copied whole and as its main title into 70% of what the
// job needs, re-quantised through the converter as the window runs it. lsdvd finds the titles with their
// lengths and chapters, ffprobe the audio streams of the source in every title VOB, ffmpeg decodes the
// video cleanly, and a player gets from first play into the main title.
TEST(QuilvarConverter, EveryLayoutIsShrunkWholeAndAsItsMainTitle)
{
    struct Layout {
        const char* name;
        TestDiscOptions::Kind kind;
        bool menu;
        int titleSets;
    };
    const Layout layouts[] = {
        {"no menus", TestDiscOptions::Kind::Authored, false, 1},
        {"a menu of commands", TestDiscOptions::Kind::CommandMenu, false, 1},
        {"a jump to a title set's menu", TestDiscOptions::Kind::TitleSetMenuJump, false, 1},
        {"a menu with its VOB", TestDiscOptions::Kind::Authored, true, 1},
        {"two title sets", TestDiscOptions::Kind::Authored, false, 2},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TestDiscOptions options;
        options.kind = layout.kind;
        options.menu = layout.menu;
        options.titleSets = layout.titleSets;
        options.titles = 2;
        options.seconds = 6;
        options.mainSeconds = 12;
        options.picture = TestDiscOptions::Picture::Footage;
        options.audio = "ac3,mp2";
        options.bitrateKbps = 6000;
        const fs::path& source = TestDisc(options);
        const fs::path sourceVideoTs = source / "VIDEO_TS";
        ASSERT_EQ(fs::exists(sourceVideoTs / "VIDEO_TS.VOB"), layout.menu);
        ASSERT_EQ(PlayFromFirstPlay(source).title, 1);
        const std::vector<std::string> titles = Titles(source);
        ASSERT_EQ(titles.size(), size_t(2 * layout.titleSets));

        for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
            const bool whole = mode == QuilvarSettings::kCopyWholeDisc;
            SCOPED_TRACE(whole ? "whole" : "main title");
            Job job({source});
            ASSERT_TRUE(job.added);
            job.settings.copyMode = mode;
            const int64_t needed = whole ? SectorsIn(sourceVideoTs)
                                         : job.analyzer.GetTotalSourceSize(job.settings, nullptr, nullptr);
            ASSERT_GT(needed, 0);
            const int64_t target = needed * 70 / 100;
            TempFolder out;
            Recording progress;
            ASSERT_EQ(job.Run(out.Path(), static_cast<int32_t>(target), &progress), 0);
            const fs::path copy = out / "VIDEO_TS";
            EXPECT_LE(SectorsIn(copy), target);
            EXPECT_EQ(Titles(out.Path()), whole ? titles : std::vector<std::string>{titles[0]});
            // Each title VOB of the copy was shrunk, keeps the streams of the source and decodes.
            for (int set = 1; set <= (whole ? layout.titleSets : 1); ++set) {
                const std::string name = "VTS_0" + std::to_string(set) + "_1.VOB";
                EXPECT_LT(fs::file_size(copy / name), fs::file_size(sourceVideoTs / name)) << name;
                EXPECT_EQ(AudioStreams(copy / name), "ac3\nmp2\n") << name;
                EXPECT_EQ(DecodeErrors(copy / name), "") << name;
            }
            const PlayedTitle played = PlayFromFirstPlay(out.Path());
            EXPECT_EQ(played.title, 1);
            EXPECT_GT(played.blocks, 0);
            if (whole) {
                EXPECT_EQ(ShellOutput("ls " + Quoted(copy.string())),
                          ShellOutput("ls " + Quoted(sourceVideoTs.string())));
            }
        }
    }
}

// A copy of `disc` in `work` whose files `cut` are cut to 1,000 bytes, as a broken copy leaves them.
fs::path WithFilesCut(const fs::path& disc, const fs::path& work, const std::vector<std::string>& cut)
{
    const fs::path copy = work / "cut";
    EXPECT_EQ(Shell("cp -r " + Quoted(disc.string()) + " " + Quoted(copy.string())).status, 0);
    for (const std::string& name : cut)
        EXPECT_EQ(Shell("truncate -s 1000 " + Quoted((copy / "VIDEO_TS" / name).string())).status, 0);
    return copy;
}

// Players read an information file's backup when the file itself fails its checks, and so does the
// copy: the disc opens with its titles, and every kind of copy is whole and plays.
TEST(QuilvarConverter, AnInformationFileThatFailsItsChecksIsReadFromItsBackup)
{
    const fs::path& intact = TestDisc(ShortMenuDisc());
    for (const char* damaged : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) {
        TempFolder work;
        const fs::path source = WithFilesCut(intact, work.Path(), {damaged});
        Job job({source});
        ASSERT_TRUE(job.added) << damaged;
        EXPECT_EQ(job.analyzer.discs[0].titles.Count(), 2) << damaged;
        for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
            job.settings.copyMode = mode;
            TempFolder out;
            Recording progress;
            ASSERT_EQ(job.Run(out.Path(), 0, &progress), 0) << damaged << " " << mode;
            // A compilation lays the titles out anew, each in a title set of its own.
            if (mode == QuilvarSettings::kCopyWholeDisc)
                EXPECT_EQ(Lsdvd(out.Path(), "-x"), Lsdvd(intact, "-x")) << damaged;
            else
                EXPECT_EQ(Titles(out.Path()), Titles(intact)) << damaged;
            const PlayedTitle played = PlayFromFirstPlay(out.Path());
            EXPECT_EQ(played.title, 1) << damaged << " " << mode;
            EXPECT_GT(played.blocks, 0) << damaged << " " << mode;
        }
    }
}

// An information file that fails with its backup after the source was opened fails both roads of the
// copy with the code of a damaged file, and the converter names the file, which the window's message
// then names too.
TEST(QuilvarConverter, AnInformationFileDamagedWithItsBackupIsNamedByEitherRoad)
{
    for (const char* stem : {"VIDEO_TS", "VTS_01_0"}) {
        TempFolder work;
        const fs::path source = WithFilesCut(TestDisc(ShortMenuDisc()), work.Path(), {});
        Job job({source});
        ASSERT_TRUE(job.added) << stem;
        for (const char* extension : {".IFO", ".BUP"})
            fs::resize_file(source / "VIDEO_TS" / (stem + std::string(extension)), 1000);
        for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
            job.settings.copyMode = mode;
            TempFolder out;
            QuilvarConverter converter(job.analyzer, job.settings, nullptr);
            EXPECT_EQ(converter.Run(out.Path().c_str(), 0), kDvdInformationFileDamaged)
                << stem << " " << mode;
            EXPECT_EQ(converter.FailedFile(), stem + std::string(".IFO")) << mode;
            EXPECT_EQ(ShellOutput("ls -A " + Quoted((out / "VIDEO_TS").string()) + " 2>/dev/null"), "")
                << mode;
        }
    }
}

TEST(QuilvarConverter, ADestinationThatIsASourceIsNeverEmptied)
{
    TempFolder work;
    ASSERT_EQ(Shell("cp -r " + Quoted(SourceA().string()) + " " + Quoted((work / "a").string())).status, 0);
    const std::string before =
        ShellOutput("cd " + Quoted(work.Path().string()) + " && find . -type f | sort | xargs md5sum");
    for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyCustom}) {
        // One source for the whole disc, two for the compilation.
        Job job(mode == QuilvarSettings::kCopyWholeDisc ? std::vector<fs::path>{work / "a"}
                                                        : std::vector<fs::path>{work / "a", SourceB()});
        ASSERT_TRUE(job.added);
        job.settings.copyMode = mode;
        for (const fs::path& destination : {work / "a", work / "a" / "VIDEO_TS"})
            EXPECT_EQ(job.Run(destination, 0, nullptr), kCopySameFolder) << mode << destination;
    }
    EXPECT_EQ(ShellOutput("cd " + Quoted(work.Path().string()) + " && find . -type f | sort | xargs md5sum"),
              before);
}

TEST(QuilvarConverter, AFinishedDiscAtTheDestinationIsKept)
{
    TempFolder out;
    ASSERT_EQ(Shell("cp -r " + Quoted((SourceB() / "VIDEO_TS").string()) + " " + Quoted(out.Path().string()))
                  .status,
              0);
    const std::string before =
        ShellOutput("cd " + Quoted(out.Path().string()) + " && find . -type f | sort | xargs md5sum");
    for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
        Job job({SourceA()});
        ASSERT_TRUE(job.added);
        job.settings.copyMode = mode;
        EXPECT_EQ(job.Run(out.Path(), 0, nullptr), kCopyDestinationUsed) << mode;
    }
    EXPECT_EQ(ShellOutput("cd " + Quoted(out.Path().string()) + " && find . -type f | sort | xargs md5sum"),
              before);
}

TEST(QuilvarConverter, WholeDiscFirstAudioKeepsOneLanguage)
{
    const fs::path& source = TestDisc(TwoLanguages());
    Job job({source});
    ASSERT_TRUE(job.added);
    job.settings.copyMode = QuilvarSettings::kCopyWholeDiscFirstAudio;
    TempFolder out;
    const int64_t sectors = static_cast<int64_t>(
        std::stoll(ShellOutput("du -B2048 -s " + Quoted((source / "VIDEO_TS").string()) + " | cut -f1")));
    ASSERT_EQ(job.Run(out.Path(), static_cast<int32_t>(sectors * 7 / 10 + 1024), nullptr), 0);
    const std::string audio = Lsdvd(out.Path(), "-a");
    EXPECT_THAT(audio, testing::HasSubstr("Language: en"));
    EXPECT_THAT(audio, testing::Not(testing::HasSubstr("Language: de")));
    // The dropped language's packs are gone too, not only its entry.
    const std::string streams = AudioStreams(source / "VIDEO_TS" / "VTS_01_1.VOB");
    ASSERT_NE(streams.find('\n'), streams.rfind('\n')) << streams;
    EXPECT_EQ(AudioStreams(out / "VIDEO_TS" / "VTS_01_1.VOB"), streams.substr(0, streams.find('\n') + 1));
    EXPECT_EQ(DecodeErrors(out / "VIDEO_TS" / "VTS_01_1.VOB"), "");
}

// The MPEG audio stream numbers that the first program chain of title set 1 makes available, as a player
// reads its audio stream control words, in order.
std::string ChainAudioStreams(const fs::path& videoTs)
{
    const char* script = R"(
import os, sys
ifo = open(os.path.join(sys.argv[1], "VTS_01_0.IFO"), "rb").read()
table = int.from_bytes(ifo[0xCC:0xD0], "big") * 2048
chain = table + int.from_bytes(ifo[table + 12:table + 16], "big")
words = [int.from_bytes(ifo[chain + 12 + 2 * k:chain + 14 + 2 * k], "big") for k in range(8)]
print(" ".join(str((w >> 8) & 7) for w in words if w & 0x8000))
)";
    return ShellOutput(std::string("python3 -c ") + Quoted(script) + " " + Quoted(videoTs.string()));
}

// The MPEG audio stream numbers whose packs a VOB holds, as ffprobe finds them, in order.
std::string VobAudioStreams(const fs::path& vob)
{
    const std::string ids = ShellOutput(
        "ffprobe -v error -select_streams a -show_entries stream=id -of csv=p=0 " + Quoted(vob.string()));
    std::istringstream lines(ids);
    std::string numbers;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            numbers += (numbers.empty() ? "" : " ") + std::to_string(std::stoi(line, nullptr, 16) & 7);
    return numbers + "\n";
}

// Two tracks alike in coding, channels and language are two tracks: the analysis lists both, numbered as
// lsdvd numbers them, and a copy that drops one keeps exactly the other, as lsdvd, ffprobe and the
// track's own tone tell.
TEST(QuilvarConverter, OfTwoAlikeTracksEitherCanBeDropped)
{
    const fs::path& source = AlikeTracksDisc();
    ASSERT_THAT(Lsdvd(source, "-a"), testing::HasSubstr("Audio streams: 02"));
    struct Case {
        std::vector<uint32_t> kept;  // the numbers of the tracks kept
        std::vector<int> tones;      // the tone of each audio stream of the copy
    };
    const Case cases[] = {{{2}, {kSecondTrackHz}}, {{1}, {kFirstTrackHz}}, {{1, 2}, {kFirstTrackHz}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept.size() << " kept, the first " << c.kept.front());
        Job job({source});
        ASSERT_TRUE(job.added);
        const QuilvarTitleInfo& title = job.analyzer.discs.GetTitle(0, 0);
        ASSERT_EQ(title.audio.Count(), 2);
        EXPECT_EQ(title.audio[0].streamNumber, 1u);
        EXPECT_EQ(title.audio[1].streamNumber, 2u);
        EXPECT_FALSE(title.audio[0] == title.audio[1]);
        job.settings.copyMode = QuilvarSettings::kCopyCustom;
        job.settings.customTitles = QuilvarSelectedTitleList();
        QuilvarSelectedTitle entry(0, 0, title, false, false);
        entry.audio.RemoveAll();
        for (const uint32_t number : c.kept)
            entry.audio.AddTrack(title.audio[static_cast<int32_t>(number) - 1]);
        job.settings.customTitles.Add(entry);
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), 0, nullptr), 0);
        const std::string listed = Lsdvd(out.Path(), "-a");
        EXPECT_THAT(listed, testing::HasSubstr("Audio streams: 0" + std::to_string(c.kept.size()))) << listed;
        const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";
        std::string streams = AudioStreams(vob);
        EXPECT_EQ(std::count(streams.begin(), streams.end(), '\n'), static_cast<long>(c.kept.size()))
            << streams;
        // A player finds the kept sound where the title's program chain says it is.
        EXPECT_EQ(ChainAudioStreams(out / "VIDEO_TS"), VobAudioStreams(vob));
        const int other = c.tones.front() == kFirstTrackHz ? kSecondTrackHz : kFirstTrackHz;
        EXPECT_GT(ToneStrength(vob, c.tones.front()), 100 * ToneStrength(vob, other));
        EXPECT_EQ(DecodeErrors(vob), "");
    }
}

class ConverterThread : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
};

// A job driver's thread of the layer; it belongs to itself once started.
class JobThread : public LXThread::Runner {
public:
    explicit JobThread(std::function<void()> body_)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), body(std::move(body_))
    {
    }
    void Run() override { body(); }
    static void Start(std::function<void()> body) { (new JobThread(std::move(body)))->GetThread()->Resume(); }

private:
    std::function<void()> body;
};

// The main thread serves its loop until `done` holds.
void WaitOnMain(const std::function<bool()>& done)
{
    while (!done()) {
        LXThread::Yield(nullptr);
        platform::ProcessPendingEvents(1);
    }
}

TEST_F(ConverterThread, CustomEntriesCompileSourceBySource)
{
    Job job({SourceA(), SourceB()});
    ASSERT_TRUE(job.added);
    job.settings.copyMode = QuilvarSettings::kCopyCustom;
    job.settings.customTitles = QuilvarSelectedTitleList();
    const QuilvarDiscInfoList& discs = job.analyzer.discs;
    job.settings.customTitles.Add(QuilvarSelectedTitle(1, 0, discs.GetTitle(1, 0), false, false));
    job.settings.customTitles.Add(QuilvarSelectedTitle(0, 1, discs.GetTitle(0, 1), false, false));
    TempFolder out;
    ASSERT_EQ(job.Run(out.Path(), 0, nullptr), 0);
    // Source 0's title comes first although the list names it second.
    const std::vector<std::string> expected = {
        Titles(SourceA()).at(size_t(discs.GetTitle(0, 1).titleNumber) - 1),
        Titles(SourceB()).at(size_t(discs.GetTitle(1, 0).titleNumber) - 1)};
    EXPECT_EQ(Titles(out.Path()), expected);
    EXPECT_THAT(TitlesPlayed(out.Path(), 2), testing::ElementsAre(1, 2));
    EXPECT_EQ(DecodeErrors(out / "VIDEO_TS" / "VTS_02_1.VOB"), "");
}

TEST_F(ConverterThread, AnEmptyTitleListCompilesEveryTitle)
{
    Job job({SourceA()});
    ASSERT_TRUE(job.added);
    // Both titles are main titles, so the main-title list is the default one and is handed on empty.
    job.settings.copyMode = QuilvarSettings::kCopyMainTitles;
    ASSERT_EQ(job.settings.GetDenormalizedTitleList(nullptr)->Count(), 0);
    TempFolder out;
    ASSERT_EQ(job.Run(out.Path(), 0, nullptr), 0);
    EXPECT_EQ(Titles(out.Path()), Titles(SourceA()));
    EXPECT_THAT(Lsdvd(out.Path(), "-a"), testing::HasSubstr("Language: de"));
}

TEST_F(ConverterThread, DamagedSourcesGiveAnErrorOrASoundCopy)
{
    // Each damage made by outside tools on a copy of the source.
    const char* damages[] = {
        "truncate -s $(( $(stat -c %s VTS_01_1.VOB) * 2 / 5 + 1000 )) VTS_01_1.VOB",
        "truncate -s 3000 VTS_01_0.IFO",
        "truncate -s 0 VIDEO_TS.IFO",
        "printf '\\377\\377\\377\\377' | dd of=VTS_01_0.IFO bs=1 seek=224 conv=notrunc status=none",
        ("head -c 61440 /dev/zero | tr '\\0' '\\377' | dd of=VTS_01_1.VOB bs=2048 seek=20 conv=notrunc "
         "status=none"),
    };
    for (const char* damage : damages) {
        TempFolder work;
        ASSERT_EQ(Shell("cp -r " + Quoted(SourceA().string()) + " " + Quoted((work / "src").string())).status,
                  0);
        // Analysed whole, damaged before it is copied.
        Job job({work / "src"});
        ASSERT_TRUE(job.added);
        ASSERT_EQ(Shell("cd " + Quoted((work / "src/VIDEO_TS").string()) + " && " + damage).status, 0)
            << damage;
        for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
            job.settings.copyMode = mode;
            TempFolder out;
            const int32_t result = job.Run(out.Path(), 0, nullptr);
            if (result != 0)
                continue;
            // A copy reported as made plays, and holds every sector its cells address.
            EXPECT_GE(Titles(out.Path()).size(), 1u) << damage << " " << mode;
            EXPECT_EQ(CellsPastTheVobs(out / "VIDEO_TS"), "") << damage << " " << mode;
            EXPECT_EQ(Shell("ffmpeg -v error -i " + Quoted((out / "VIDEO_TS" / "VTS_01_1.VOB").string()) +
                            " -map 0:v -f null -")
                          .status,
                      0)
                << damage << " " << mode;
        }
    }
}

TEST_F(ConverterThread, ASecondRunWhileOneRunsIsRefused)
{
    Job job({SourceA()});
    ASSERT_TRUE(job.added);
    TempFolder out;
    TempFolder other;
    std::atomic<bool> entered = false, released = false, finished = false;
    Recording blocking;
    blocking.onCurrent = [&] {
        entered = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<int32_t> first = 1;
    JobThread::Start([&] {
        first = job.Run(out.Path(), 0, &blocking);
        finished = true;
    });
    WaitOnMain([&] { return entered.load(); });
    EXPECT_EQ(job.Run(other.Path(), 0, nullptr), kConverterBusy);
    EXPECT_FALSE(fs::exists(other / "VIDEO_TS"));
    released = true;
    WaitOnMain([&] { return finished.load(); });
    EXPECT_EQ(first, 0);
    // The flag is clear again: the next run gets as far as its destination.
    EXPECT_EQ(job.Run(std::string(5000, 'a'), 0, nullptr), kConverterBadDestination);
}

TEST_F(ConverterThread, ACancelIsReportedOnBothRoads)
{
    for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
        Job job({SourceA()});
        ASSERT_TRUE(job.added);
        job.settings.copyMode = mode;
        Recording progress;
        progress.stopAt = 2;
        TempFolder out;
        EXPECT_EQ(job.Run(out.Path(), 0, &progress), kConverterCancelled) << mode;
        EXPECT_EQ(ShellOutput("ls -A " + Quoted((out / "VIDEO_TS").string())), "") << mode;
    }
}

TEST(QuilvarConverter, DescriptorsLeftOpenByAFailedWholeDiscCopyAreClosed)
{
    Job job({TestDisc(TwoLanguages())});
    ASSERT_TRUE(job.added);
    TempFolder out;
    WriteText(out / "leaked", "x");
    const size_t before = OpenDescriptors();
    int leaked = -1;
    int own = -1;
    Recording progress;
    // The engine opens a file and forgets it; someone else opens one of their own meanwhile.
    progress.onCurrent = [&] {
        if (leaked < 0) {
            leaked = QlvOpen((out / "leaked").string(), O_RDONLY);
            own = ::open((out / "leaked").c_str(), O_RDONLY | O_CLOEXEC);
        }
    };
    EXPECT_EQ(job.Run(out.Path(), 1024 + 200, &progress), kCopyOverTarget);
    ASSERT_GT(leaked, 0);
    EXPECT_EQ(::fcntl(leaked, F_GETFD), -1);
    EXPECT_NE(::fcntl(own, F_GETFD), -1);
    ::close(own);
    EXPECT_EQ(OpenDescriptors(), before);

    // Outside a whole-disc copy nobody is listening.
    QuilvarFileCloser closer;
    EXPECT_TRUE(closer.IsRegistered());
    const int fd = QlvOpen((out / "leaked").string(), O_RDONLY);
    EXPECT_EQ(closer.Find(fd), 0);
    QlvClose(fd);
    EXPECT_EQ(closer.Find(fd), -1);
    QuilvarFileCloser second;
    EXPECT_FALSE(second.IsRegistered());
}
