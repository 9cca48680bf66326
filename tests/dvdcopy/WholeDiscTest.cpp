#include "dvdcopy/CDvdTranscode.h"
#include "dvdengine/requant/Threads.h"
#include "platform/media/PictureDecoder.h"

#include "CopyDiscs.h"
#include "DiscChecks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;
namespace fs = std::filesystem;

namespace {

struct Progress {
    // Positions answered before the receiver starts answering 0 (stop); -1: never.
    int stopAfter = -1;
    int positions = 0;
    int32_t finalResult = 1;
};

int32_t Receive(void* user, int32_t, int32_t maximum, void*, int32_t kind)
{
    auto* progress = static_cast<Progress*>(user);
    if (kind == 9999999)
        progress->finalResult = maximum;
    if (kind != kProgressPosition)
        return 1;
    return progress->positions++ >= progress->stopAfter && progress->stopAfter >= 0 ? 0 : 1;
}

HRESULT Copy(const fs::path& source, const fs::path& destination, int32_t target, Progress& progress,
             const std::vector<int32_t>& audio = {}, std::string* errorText = nullptr,
             uint32_t flags = kCopyAllFlag)
{
    CDvdTranscode transcode;
    transcode.DvdTranscodeInit(&progress, Receive);
    std::wstring from = WideFromNarrow(source.string().c_str());
    std::wstring to = WideFromNarrow(destination.string().c_str());
    HRESULT result = transcode.TranscodeFullDisc(from.c_str(), to.c_str(), nullptr, GUID{}, target,
                                                 audio.empty() ? nullptr : audio.data(),
                                                 static_cast<int>(audio.size() / 5), nullptr, 0, flags);
    if (errorText != nullptr)
        *errorText = transcode.errorText.c_str();
    return result;
}

int64_t SectorsIn(const fs::path& folder)
{
    int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        bytes += static_cast<int64_t>(entry.file_size());
    return bytes / 2048;
}

// Titles, chapters and lengths as lsdvd reports them, without the disc's path.
std::string Layout(const fs::path& videoTs, const char* option = "-c")
{
    return ShellOutput("lsdvd " + std::string(option) + " " + Quoted(videoTs.string()) +
                       " 2>/dev/null | grep -v '^Disc Title'");
}

// The MD5 of the streams `map` chooses of a VOB, copied as they are.
std::string Digest(const fs::path& vob, const char* map)
{
    return ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -map " + map + " -c copy -f md5 -");
}

std::string AudioDigest(const fs::path& vob)
{
    return Digest(vob, "0:a");
}

std::string Fingerprint(const fs::path& folder)
{
    return ShellOutput("cd " + Quoted(folder.string()) + " && find . -type f | sort | xargs md5sum");
}

}  // namespace

// At 66 % the rate control of this one set converges right at its budget; aiming a little below it keeps
// the last VOBUs from taking it over. The copy fills what the target leaves it almost to the end.
TEST(WholeDisc, ShrunkCopyFitsPlaysAndKeepsAudio)
{
    const fs::path source = TestDisc(TwoLanguages()) / "VIDEO_TS";
    const int64_t sourceSectors = SectorsIn(source);
    for (int percent : {66, 70}) {
        const int64_t limit = sourceSectors * percent / 100;
        TempFolder out;
        Progress progress;
        ASSERT_EQ(Copy(source.parent_path(), out.Path(), static_cast<int32_t>(limit), progress), S_OK)
            << percent;
        EXPECT_EQ(progress.finalResult, S_OK);
        const fs::path copy = out / "VIDEO_TS";
        EXPECT_LE(SectorsIn(copy), limit);
        EXPECT_GE(SectorsIn(copy) * 100, limit * 95) << percent;
        EXPECT_LT(fs::file_size(copy / "VTS_01_1.VOB"), fs::file_size(source / "VTS_01_1.VOB"));
        EXPECT_EQ(Layout(copy), Layout(source));
        EXPECT_EQ(
            Shell("ffmpeg -v error -xerror -i " + Quoted((copy / "VTS_01_1.VOB").string()) + " -f null -")
                .status,
            0);
        EXPECT_EQ(AudioDigest(copy / "VTS_01_1.VOB"), AudioDigest(source / "VTS_01_1.VOB"));
        EXPECT_EQ(Shell("genisoimage -quiet -dvd-video -o /dev/null " + Quoted(out.Path().string())).status,
                  0);
    }
}

// A title set of simple pictures at a low bitrate with two languages keeps most of its size at any
// coding index, while one of busy pictures shrinks to a fifth: each gets the share of the budget it
// can keep to, so together they fit.
TEST(WholeDisc, TwoTitleSetsThatShrinkUnequallyShareOneTarget)
{
    const fs::path source = TestDisc(TwoUnequalTitleSets()) / "VIDEO_TS";
    const int64_t sourceSectors = SectorsIn(source);
    std::string errorText;
    // At 66 % the first set, of few long VOBUs, ends a little over its share, which the second gives up.
    for (int percent : {66, 70}) {
        const int64_t limit = sourceSectors * percent / 100;
        TempFolder out;
        Progress progress;
        ASSERT_EQ(
            Copy(source.parent_path(), out.Path(), static_cast<int32_t>(limit), progress, {}, &errorText),
            S_OK)
            << percent << ": " << errorText;
        const fs::path copy = out / "VIDEO_TS";
        EXPECT_LE(SectorsIn(copy), limit);
        EXPECT_GE(SectorsIn(copy) * 100, limit * 95) << percent;
        EXPECT_EQ(Layout(copy), Layout(source));
        for (const char* vob : {"VTS_01_1.VOB", "VTS_02_1.VOB"}) {
            EXPECT_LT(fs::file_size(copy / vob), fs::file_size(source / vob)) << vob;
            EXPECT_EQ(
                Shell("ffmpeg -v error -xerror -i " + Quoted((copy / vob).string()) + " -f null -").status, 0)
                << vob;
            EXPECT_EQ(AudioDigest(copy / vob), AudioDigest(source / vob)) << vob;
        }
        EXPECT_EQ(Shell("genisoimage -quiet -dvd-video -o /dev/null " + Quoted(out.Path().string())).status,
                  0);
    }

    // A third of the source is below the least the two sets can be shrunk to: the plan says so before
    // any title set is written.
    TempFolder half;
    Progress refused;
    EXPECT_EQ(Copy(source.parent_path(), half.Path(), static_cast<int32_t>(sourceSectors / 3), refused, {},
                   &errorText),
              kCopyOverTarget);
    EXPECT_THAT(errorText, testing::StartsWith("The copy needs"));
    EXPECT_EQ(ShellOutput("ls -A " + Quoted((half / "VIDEO_TS").string())), "");
}

// A language not chosen leaves the copy: its packs go from the VOBs and the navigation is rewritten
// around them, and the room it frees counts, so that a copy that fits without it keeps its video as it
// is, and one that must shrink shrinks by what is left.
TEST(WholeDisc, ADroppedLanguageLeavesTheVobsAndFreesItsRoom)
{
    const std::vector<int32_t> english = {0, 0x80, 1, ('e' << 8) | 'n', 0};
    struct Case {
        TestDiscOptions disc;
        int percent;
        bool shrunk;
    };
    // The short disc's title VOBs are measured whole; the long one's, at 8 Mbit/s with German a
    // fortieth of it, on a sample.
    for (const Case& c : {Case{ShortMenuDisc(), 120, false}, Case{ShortMenuDisc(), 95, false},
                          Case{ShortMenuDisc(), 60, true}, Case{TwoLanguages(), 99, false}}) {
        const fs::path source = TestDisc(c.disc) / "VIDEO_TS";
        const fs::path sourceVob = source / "VTS_01_1.VOB";
        ASSERT_EQ(AudioStreams(sourceVob), "ac3\nmp2\n");
        const int64_t sourceSectors = SectorsIn(source);
        const PlayedTitle played = PlayFromFirstPlay(source.parent_path());
        const int64_t target = sourceSectors * c.percent / 100;
        TempFolder out;
        Progress progress;
        std::string errorText;
        ASSERT_EQ(Copy(source.parent_path(), out.Path(), static_cast<int32_t>(target), progress, english,
                       &errorText),
                  S_OK)
            << c.percent << "%: " << errorText;
        const fs::path copy = out / "VIDEO_TS";
        const fs::path vob = copy / "VTS_01_1.VOB";
        EXPECT_EQ(AudioStreams(vob), "ac3\n") << c.percent;
        EXPECT_EQ(Digest(vob, "0:a:0"), Digest(sourceVob, "0:a:0")) << c.percent;
        EXPECT_EQ(Digest(vob, "0:v") == Digest(sourceVob, "0:v"), !c.shrunk) << c.percent;
        EXPECT_EQ(DecodeErrors(vob), "") << c.percent;
        EXPECT_LE(SectorsIn(copy), target) << c.percent;
        if (c.shrunk) {
            EXPECT_GE(SectorsIn(copy) * 100, target * 90) << c.percent;
        }
        // Each title offers one audio stream less, and nothing else changes.
        const auto withoutAudioCount = [](const std::string& layout) {
            return std::regex_replace(layout, std::regex("Audio streams: [0-9]+, "), "");
        };
        EXPECT_EQ(withoutAudioCount(Layout(copy)), withoutAudioCount(Layout(source))) << c.percent;
        EXPECT_THAT(Layout(copy), testing::HasSubstr("Audio streams: 01,")) << c.percent;
        const std::string audio = Layout(copy, "-a");
        EXPECT_THAT(audio, testing::HasSubstr("Language: en"));
        EXPECT_THAT(audio, testing::Not(testing::HasSubstr("Language: de")));
        const PlayedTitle copied = PlayFromFirstPlay(out.Path());
        EXPECT_EQ(copied.title, played.title) << c.percent;
        EXPECT_TRUE(copied.throughMenu) << c.percent;
        EXPECT_EQ(copied.cells, played.cells) << c.percent;
        EXPECT_GT(copied.blocks, 0) << c.percent;
    }
}

TEST(WholeDisc, DestinationThatIsTheSourceIsRefused)
{
    TempFolder work;
    ASSERT_EQ(Shell("cp -r " + Quoted(TestDisc().string()) + " " + Quoted((work / "disc").string()) +
                    " && ln -s " + Quoted((work / "disc").string()) + " " + Quoted((work / "link").string()))
                  .status,
              0);
    const std::string before = Fingerprint(work / "disc");
    const std::pair<fs::path, fs::path> cases[] = {
        {work / "disc", work / "disc"},
        {work / "disc", work / "link"},
        {work / "link/", work / "disc"},
        {work / "disc/VIDEO_TS", work / "link"},
        {work / "disc/VIDEO_TS", work / "disc/VIDEO_TS"},
    };
    for (const auto& [from, to] : cases) {
        Progress progress;
        EXPECT_EQ(Copy(from, to, 0, progress), kCopySameFolder) << from << " to " << to;
    }
    EXPECT_EQ(Fingerprint(work / "disc"), before);
}

TEST(WholeDisc, CancelAndMissingSourceLeaveNoPartialOutput)
{
    const fs::path source = TestDisc(TwoLanguages());
    TempFolder out;
    // Files that are not DVD-Video files are not the copy's to delete.
    ASSERT_EQ(Shell("mkdir -p " + Quoted((out / "VIDEO_TS").string()) + " && echo keep > " +
                    Quoted((out / "VIDEO_TS/notes.txt").string()))
                  .status,
              0);
    // Stopped among the manager files and twice while the title set is re-quantised.
    for (int stopAfter : {3, 8, 14}) {
        Progress progress;
        progress.stopAfter = stopAfter;
        EXPECT_EQ(Copy(source, out.Path(),
                       static_cast<int32_t>(SectorsIn(source / "VIDEO_TS") * 7 / 10 + 1024), progress),
                  kCopyStopped);
        EXPECT_EQ(progress.finalResult, kCopyStopped);
        EXPECT_EQ(ShellOutput("ls " + Quoted((out / "VIDEO_TS").string())), "notes.txt\n");
    }

    // A source that is not there is reported, and is not created.
    Progress missing;
    EXPECT_EQ(Copy(out / "nowhere", out / "copy", 0, missing), kCopyNotDvd);
    EXPECT_FALSE(fs::exists(out / "nowhere"));
    EXPECT_EQ(ShellOutput("ls -A " + Quoted((out / "copy/VIDEO_TS").string())), "");
}

TEST(WholeDisc, TargetBelowWhatCanBeReachedFails)
{
    const fs::path source = TestDisc(TwoLanguages());
    TempFolder out;
    Progress progress;
    // Menus and information files alone take more than this.
    std::string errorText;
    EXPECT_EQ(Copy(source, out.Path(), 1024 + 200, progress, {}, &errorText), kCopyOverTarget);
    EXPECT_THAT(errorText,
                testing::MatchesRegex("The copy needs [0-9]+ sectors, more than the [0-9]+ available"));
    // Targets that the reserve would turn into "a whole layer" or "half the source".
    for (int32_t target : {1024, 1023, -2}) {
        Progress tiny;
        EXPECT_EQ(Copy(source, out.Path(), target, tiny), kCopyOverTarget) << target;
        EXPECT_EQ(ShellOutput("ls -A " + Quoted((out / "VIDEO_TS").string())), "");
    }
    EXPECT_EQ(ShellOutput("ls -A " + Quoted((out / "VIDEO_TS").string())), "");
}

namespace {

// A small volume of its own, for what a full disk does. Only where the tests may mount one.
class SmallVolume {
public:
    explicit SmallVolume(const fs::path& folder, int kilobytes) : fFolder(folder)
    {
        fs::create_directories(folder);
        fMounted = geteuid() == 0 && Shell("mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                                           "k tmpfs " + Quoted(folder.string()) + " 2>/dev/null")
                                             .status == 0;
    }
    ~SmallVolume()
    {
        if (fMounted)
            Shell("umount " + Quoted(fFolder.string()));
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    bool Mounted() const { return fMounted; }

private:
    fs::path fFolder;
    bool fMounted = false;
};

// Fills the volume at the first position report, after the free space has been checked.
int32_t FillOnce(void* user, int32_t position, int32_t, void*, int32_t kind)
{
    auto* folder = static_cast<fs::path*>(user);
    if (kind == kProgressPosition && position > 0 && !folder->empty()) {
        Shell("cat /dev/zero > " + Quoted((*folder / "filler").string()) + " 2>/dev/null");
        folder->clear();
    }
    return 1;
}

}  // namespace

TEST(WholeDisc, FullDiskReportsItselfAndLeavesNoPartialOutput)
{
    const fs::path source = TestDisc(TwoLanguages());
    const int32_t target = static_cast<int32_t>(SectorsIn(source / "VIDEO_TS") * 7 / 10 + 1024);
    TempFolder work;
    {
        SmallVolume volume(work / "small", 1024);
        if (!volume.Mounted())
            GTEST_SKIP() << "no small volume can be mounted here";
        Progress progress;
        EXPECT_EQ(Copy(source, work / "small", target, progress), kCopyNoSpace);
        EXPECT_EQ(progress.finalResult, kCopyNoSpace);
        EXPECT_EQ(ShellOutput("ls -A " + Quoted((work / "small/VIDEO_TS").string())), "");
    }
    // A shrunk copy, and one whose files are copied as they are (onto another volume, where the system
    // does not copy them itself).
    for (int32_t each : {target, static_cast<int32_t>(SectorsIn(source / "VIDEO_TS") * 2)}) {
        SCOPED_TRACE(each);
        SmallVolume volume(work / "large", 64 * 1024);
        ASSERT_TRUE(volume.Mounted());
        fs::path fill = work / "large";
        CDvdTranscode transcode;
        transcode.DvdTranscodeInit(&fill, FillOnce);
        std::wstring from = WideFromNarrow(source.string().c_str());
        std::wstring to = WideFromNarrow((work / "large").string().c_str());
        EXPECT_EQ(transcode.TranscodeFullDisc(from.c_str(), to.c_str(), nullptr, GUID{}, each, nullptr, 0,
                                              nullptr, 0, 1),
                  kCopyWriteFailed);
        EXPECT_TRUE(fill.empty());
        EXPECT_EQ(ShellOutput("ls -A " + Quoted((work / "large/VIDEO_TS").string())), "");
    }
}

namespace {

// Says stop from the first position told at or past `at` sectors on, and keeps that position.
struct StopPast {
    int32_t at = 0;
    std::optional<int32_t> stoppedAt;
    int32_t finalResult = 1;
};

int32_t StopPastReceive(void* user, int32_t position, int32_t maximum, void*, int32_t kind)
{
    auto* stop = static_cast<StopPast*>(user);
    if (kind == kProgressResult)
        stop->finalResult = maximum;
    if (kind != kProgressPosition || position < 0)
        return 1;
    if (!stop->stoppedAt && position >= stop->at)
        stop->stoppedAt = position;
    return stop->stoppedAt ? 0 : 1;
}

}  // namespace

// A disc that fits is copied file for file, each the source's, its title VOBs split where the source's
// are; a stop told while they are copied ends the copy there and leaves none of its files.
TEST(WholeDisc, ACopyThatFitsHasTheSourcesFilesAndAStopLeavesNone)
{
    TempFolder work;
    const fs::path source = work / "source";
    const fs::path disc = TestDisc(TwoLanguages());
    const int64_t titleSectors = static_cast<int64_t>(fs::file_size(disc / "VIDEO_TS/VTS_01_1.VOB")) / 2048;
    // Title VOBs split at a sector of their own choosing, as another authoring program might.
    ASSERT_EQ(Shell("mkdir " + Quoted(source.string()) + " && cp -r " + Quoted((disc / "VIDEO_TS").string()) +
                    " " + Quoted(source.string()) + " && cd " + Quoted((source / "VIDEO_TS").string()) +
                    " && split -b " + std::to_string((titleSectors + 2) / 3 * 2048) +
                    " -a 1 --numeric-suffixes=1 --additional-suffix=.VOB VTS_01_1.VOB part_ && mv part_1.VOB "
                    "VTS_01_1.VOB && mv part_2.VOB VTS_01_2.VOB && mv part_3.VOB VTS_01_3.VOB")
                  .status,
              0);
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    Progress progress;
    const fs::path copy = work / "copy";
    ASSERT_EQ(Copy(source, copy, static_cast<int32_t>(sectors * 2), progress), S_OK);
    EXPECT_EQ(Shell("diff -r " + Quoted((source / "VIDEO_TS").string()) + " " +
                    Quoted((copy / "VIDEO_TS").string()))
                  .status,
              0);
    EXPECT_THAT(Layout(copy / "VIDEO_TS", "-a -c"), testing::HasSubstr("Title: 02"));
    EXPECT_EQ(Layout(copy / "VIDEO_TS", "-a -c"), Layout(disc / "VIDEO_TS", "-a -c"));

    CDvdTranscode transcode;
    StopPast stop;
    stop.at = static_cast<int32_t>(sectors / 2);
    transcode.DvdTranscodeInit(&stop, StopPastReceive);
    const fs::path stopped = work / "stopped";
    std::wstring from = WideFromNarrow(source.string().c_str());
    std::wstring to = WideFromNarrow(stopped.string().c_str());
    EXPECT_EQ(transcode.TranscodeFullDisc(from.c_str(), to.c_str(), nullptr, GUID{},
                                          static_cast<int32_t>(sectors * 2), nullptr, 0, nullptr, 0,
                                          kCopyAllFlag),
              kCopyStopped);
    EXPECT_EQ(stop.finalResult, kCopyStopped);
    ASSERT_TRUE(stop.stoppedAt.has_value());
    // Told as the title VOBs were copied.
    EXPECT_GT(*stop.stoppedAt, sectors - titleSectors);
    EXPECT_LT(*stop.stoppedAt, sectors);
    EXPECT_EQ(ShellOutput("ls -A " + Quoted((stopped / "VIDEO_TS").string())), "");
}

TEST(WholeDisc, CellAddressTheCopyCannotMapFails)
{
    TempFolder work;
    const fs::path disc = work / "disc";
    ASSERT_EQ(
        Shell("cp -r " + Quoted(TestDisc(TwoLanguages()).string()) + " " + Quoted(disc.string())).status, 0);
    // The first cell of the title cell address table starts one sector into a VOBU.
    const std::string ifo = (disc / "VIDEO_TS/VTS_01_0.IFO").string();
    ASSERT_EQ(Shell("python3 -c \"import struct,sys; p=sys.argv[1]; b=bytearray(open(p,'rb').read());"
                    " t=struct.unpack('>I',b[0xE0:0xE4])[0]*2048+8; s=struct.unpack('>I',b[t+4:t+8])[0];"
                    " b[t+4:t+8]=struct.pack('>I',s+1); open(p,'wb').write(b)\" " +
                    Quoted(ifo))
                  .status,
              0);
    TempFolder out;
    Progress progress;
    std::string errorText;
    EXPECT_EQ(Copy(disc, out.Path(), static_cast<int32_t>(SectorsIn(disc / "VIDEO_TS") * 7 / 10 + 1024),
                   progress, {}, &errorText),
              E_FAIL);
    EXPECT_EQ(errorText, "VTS_01_0.IFO");
    EXPECT_EQ(progress.finalResult, E_FAIL);
    EXPECT_EQ(ShellOutput("ls -A " + Quoted((out / "VIDEO_TS").string())), "");
}

TEST(WholeDisc, CopyWithoutDestinationGoesToAPrivateFolder)
{
    const fs::path source = TestDisc();
    TempFolder temporary;
    const std::string saved = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);
    const fs::path folder = temporary / ("qlv-" + std::to_string(::geteuid()));
    Progress progress;
    EXPECT_EQ(Copy(source, "", 0, progress), S_OK);
    EXPECT_TRUE(fs::exists(folder / "VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_EQ(ShellOutput("stat -c %a " + Quoted(folder.string())), "700\n");

    // A folder of that name that someone else could have planted is not used.
    fs::remove_all(folder);
    fs::create_directory(temporary / "elsewhere");
    fs::create_directory_symlink(temporary / "elsewhere", folder);
    Progress planted;
    EXPECT_EQ(Copy(source, "", 0, planted), kCopyWriteFailed);
    EXPECT_TRUE(fs::is_empty(temporary / "elsewhere"));
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST(WholeDisc, RootFilesAreCopiedAndOnTheFlyIsRefused)
{
    TempFolder work;
    const fs::path disc = work / "disc";
    ASSERT_EQ(Shell("cp -r " + Quoted(TestDisc().string()) + " " + Quoted(disc.string()) + " && cd " +
                    Quoted(disc.string()) +
                    " && mkdir extras && head -c 5000 /dev/urandom > extras/a.bin &&"
                    " echo hello > readme.txt")
                  .status,
              0);
    Progress progress;
    EXPECT_EQ(Copy(disc, work / "out", 0, progress, {}, nullptr, kCopyAllFlag | kRootFilesFlag), S_OK);
    EXPECT_EQ(Shell("cmp " + Quoted((disc / "readme.txt").string()) + " " +
                    Quoted((work / "out/readme.txt").string()) + " && cmp " +
                    Quoted((disc / "extras/a.bin").string()) + " " +
                    Quoted((work / "out/extras/a.bin").string()))
                  .status,
              0);
    EXPECT_EQ(Shell("genisoimage -quiet -dvd-video -o /dev/null " + Quoted((work / "out").string())).status,
              0);

    // A failed job takes the files it added beside VIDEO_TS away again, and only those.
    ASSERT_EQ(Shell("mkdir " + Quoted((work / "otf").string()) + " && echo mine > " +
                    Quoted((work / "otf/mine.txt").string()))
                  .status,
              0);
    Progress otf;
    EXPECT_EQ(Copy(disc, work / "otf", 0, otf, {}, nullptr, kOnTheFlyFlag | kRootFilesFlag), kCopyOnTheFly);
    EXPECT_EQ(otf.finalResult, kCopyOnTheFly);
    EXPECT_EQ(ShellOutput("cd " + Quoted((work / "otf").string()) + " && find . | sort"),
              ".\n./VIDEO_TS\n./mine.txt\n");
}

TEST(WholeDisc, MissingOrEmptyTitleVobsAreAReadFailure)
{
    for (const char* damage : {"rm VTS_01_1.VOB", "truncate -s 0 VTS_01_1.VOB"}) {
        TempFolder work;
        const fs::path disc = work / "disc";
        ASSERT_EQ(Shell("cp -r " + Quoted(TestDisc().string()) + " " + Quoted(disc.string()) + " && cd " +
                        Quoted((disc / "VIDEO_TS").string()) + " && " + damage)
                      .status,
                  0);
        Progress progress;
        EXPECT_EQ(Copy(disc, work / "out", 0, progress), kCopyReadIncomplete) << damage;
        EXPECT_EQ(ShellOutput("ls -A " + Quoted((work / "out/VIDEO_TS").string())), "") << damage;
    }
}

namespace {

std::vector<std::string> sLogged;

void Collect(const char* line)
{
    sLogged.emplace_back(line);
}

struct PreviewCount {
    int pictures = 0;
};

int32_t CountPreviews(void* user, int32_t, int32_t, void* pointer, int32_t kind)
{
    const auto* picture = static_cast<const _fakeinfoheader*>(pointer);
    if (kind == kProgressPosition && picture != nullptr && picture->width == 4 && picture->height == 2 &&
        picture->pixels[7] == 0xFF102030u)
        ++static_cast<PreviewCount*>(user)->pictures;
    return 1;
}

// Stands in for the media facade: a small picture for video that starts with a sequence header.
class FakeDecoder : public platform::media::IPictureDecoder {
public:
    int32_t DecodeFirstPicture(std::span<const uint8_t> video,
                               platform::media::DecodedPicture& picture) override
    {
        if (video.size() < 4 || video[0] != 0 || video[1] != 0 || video[2] != 1 || video[3] != 0xB3)
            return -50;
        picture.width = 4;
        picture.height = 2;
        picture.pixels.assign(8, 0xFF102030u);
        return 0;
    }
};

}  // namespace

// Only a GUID of {1, 2, ...} hands the job's log to the hook it comes with; {1, 2, 0} also stops the
// preview pictures.
TEST(WholeDisc, TheGuidDecidesOnTheLogAndThePreviews)
{
    FakeDecoder decoder;
    platform::media::IPictureDecoder* before = platform::media::SetPictureDecoder(&decoder);
    const fs::path source = TestDisc(TwoLanguages());
    const int32_t target = static_cast<int32_t>(SectorsIn(source / "VIDEO_TS") * 7 / 10 + 1024);
    const std::wstring from = WideFromNarrow(source.string().c_str());
    struct Case {
        GUID guid;
        bool logged;
        bool previews;
    };
    for (const Case& c : {Case{GUID{}, false, true}, Case{GUID{1, 2, 0, {}}, true, false},
                          Case{GUID{1, 2, 7, {}}, true, true}}) {
        DisplayInfoExt.store(nullptr);
        sLogged.clear();
        TempFolder out;
        const std::wstring to = WideFromNarrow(out.Path().string().c_str());
        PreviewCount previews;
        CDvdTranscode transcode;
        transcode.DvdTranscodeInit(&previews, CountPreviews);
        ASSERT_EQ(transcode.TranscodeFullDisc(from.c_str(), to.c_str(), reinterpret_cast<void*>(&Collect),
                                              c.guid, target, nullptr, 0, nullptr, 0, kCopyAllFlag),
                  S_OK);
        EXPECT_EQ(!sLogged.empty(), c.logged) << c.guid.Data3;
        if (c.logged) {
            EXPECT_EQ(sLogged.front().rfind("Read Disc ", 0), 0u) << sLogged.front();
        }
        EXPECT_EQ(previews.pictures > 0, c.previews) << c.guid.Data3;
    }
    DisplayInfoExt.store(nullptr);
    platform::media::SetPictureDecoder(before);
}

// The re-quantiser's workers take VOBUs ahead of the rate control's steps and the blocks are written
// behind the copy: a grainy, shaken title whose index steps often, shrunk on one worker and on many,
// gives the same disc, byte for byte, as cmp judges it.
TEST(WholeDisc, ManyRequantThreadsWriteTheSameDiscAsOne)
{
    TestDiscOptions options;
    options.seconds = 40;
    options.picture = TestDiscOptions::Picture::Footage;
    const fs::path source = TestDisc(options);
    const auto target = static_cast<int32_t>(SectorsIn(source / "VIDEO_TS") * 60 / 100);
    TempFolder one;
    TempFolder many;
    for (const auto& [threads, out] : {std::pair{1, &one}, std::pair{8, &many}}) {
        dvdengine::SetRequantThreads(threads);
        Progress progress;
        const HRESULT result = Copy(source, out->Path(), target, progress);
        dvdengine::SetRequantThreads(0);
        ASSERT_EQ(result, S_OK) << threads;
        EXPECT_LE(SectorsIn(out->Path() / "VIDEO_TS"), target) << threads;
    }
    EXPECT_EQ(Layout(one / "VIDEO_TS"), Layout(source / "VIDEO_TS"));
    for (const auto& entry : fs::directory_iterator(one / "VIDEO_TS")) {
        const fs::path other = many / "VIDEO_TS" / entry.path().filename();
        EXPECT_EQ(Shell("cmp " + Quoted(entry.path().string()) + " " + Quoted(other.string())).status, 0)
            << entry.path().filename();
    }
    EXPECT_EQ(ShellOutput("ls " + Quoted((one / "VIDEO_TS").string())),
              ShellOutput("ls " + Quoted((many / "VIDEO_TS").string())));
}
