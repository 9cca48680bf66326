#include "export/recordings/CMPAExporter.h"
#include "RecordingFixtures.h"
#include "SmallVolume.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/KavriMetaInfo.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <map>

using namespace recording_fixtures;
namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

fs::path PathOf(const TFSSpec& spec)
{
    return fs::path(spec.GetPOSIXPath());
}

// The extraction into `out`, under the names it chooses.
CMPAExporter::Extraction Into(const fs::path& out, bool mp3 = false)
{
    CMPAExporter::Extraction how;
    how.mp3 = mp3;
    how.place = [out](const TCFString& name) { return UFSSpec::MakeUniqueName(Spec(out / name.UTF8())); };
    return how;
}

// What mpg123 says of a whole MPEG audio file; it answers 0 only for one it decodes to the end.
ShellResult MPG123Test(const fs::path& file)
{
    return Shell("mpg123 -q -t " + Quoted(file.string()) + " 2>&1");
}

// Titles from the recorder's archive, as its reader would give them.
struct ArchiveTitles {
    explicit ArchiveTitles(std::map<std::string, std::string> titles)
    {
        KavriMetaInfo::InstallLoader([titles](const TFSSpec& file, KavriMetaInfo* meta) {
            const auto found = titles.find(PathOf(file).filename().string());
            if (found == titles.end())
                return false;
            if (meta)
                meta->recordingTitle = TCFString(found->second.c_str());
            return true;
        });
    }
    ~ArchiveTitles() { KavriMetaInfo::InstallLoader(nullptr); }
};

// A progress window that keeps what it was told.
struct SeenProgress : CancellingProgress {
    using CancellingProgress::CancellingProgress;
    void SetProgress(int64_t done) override { fDone = done; }
    void SetString(const TCFString& text, bool) override { texts.push_back(text.UTF8()); }
    std::vector<std::string> texts;
};

}  // namespace

// A radio recording's MPEG audio comes out frame for frame: the file is the very stream ffmpeg copies out
// of the recording, mpg123 decodes it to the end, and the list now names it. Files that are no recording
// stay in the list as they were. The title from the archive names the file, as one name in the folder.
TEST(CMPAExporter, RadioRecordingBecomesTheMPEGAudioItCarries)
{
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    const Recording radio = WriteRadioRecording(folder.Path(), "radio");
    const fs::path notes = folder.Path() / "notes.txt";
    WriteText(notes, "not a recording");
    ArchiveTitles titles(std::map<std::string, std::string>{{"radio.ts", "Morning/Show"}});

    std::vector<TFSSpec> files = {Spec(notes), Spec(radio.ts)};
    std::vector<std::pair<std::string, int64_t>> windows;
    SeenProgress* shown = nullptr;
    CMPAExporter::Extraction how = Into(out);
    how.progress = [&](const TCFString& title, int64_t totalKiB) {
        windows.emplace_back(title.UTF8(), totalKiB);
        shown = new SeenProgress(INT64_MAX);
        return shown;
    };
    CMPAExporter::ExtractMPA(files, true, how);

    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(PathOf(files[0]), notes);
    EXPECT_EQ(PathOf(files[1]), out / "Morning_Show.mpa");
    EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"Morning_Show.mpa"}));
    const fs::path made = PathOf(files[1]);
    const ShellResult decoded = MPG123Test(made);
    EXPECT_EQ(decoded.status, 0) << decoded.output;

    const fs::path copied = folder.Path() / "copied.mp2";
    ShellOutput("ffmpeg -v error -i " + Quoted(radio.ts.string()) + " -map 0:a -c copy -f mp2 " +
                Quoted(copied.string()));
    EXPECT_EQ(ReadBytes(made), ReadBytes(copied));

    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].first, "Extracting the Sound of Recordings");
    EXPECT_EQ(windows[0].second, int64_t(fs::file_size(radio.ts) / 1024));
}

// With the MP3 setting the MPEG audio becomes MP3, still in a file ending ".mpa"; AC-3 sound becomes an
// ".ac3" file of the same frames.
TEST(CMPAExporter, MP3SettingAndAC3Sound)
{
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    const Recording radio = WriteRadioRecording(folder.Path(), "talk");
    const Recording dolby =
        WriteRadioRecording(folder.Path(), "concert", "-c:a ac3 -b:a 192k -ar 48000 -ac 2", 4, "+system_b");

    std::vector<TFSSpec> files = {Spec(radio.ts)};
    CMPAExporter::ExtractMPA(files, false, Into(out, true));
    const fs::path mp3 = PathOf(files[0]);
    EXPECT_EQ(mp3, out / "talk.mpa");
    EXPECT_EQ(Probe(mp3, "a:0", "stream=codec_name"), "mp3");
    const ShellResult decoded = MPG123Test(mp3);
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    EXPECT_NEAR(std::stod(Probe(mp3, "a:0", "format=duration")),
                std::stod(Probe(radio.ts, "a:0", "format=duration")), 0.1);

    files = {Spec(dolby.ts)};
    CMPAExporter::ExtractMPA(files, false, Into(out));
    const fs::path ac3 = PathOf(files[0]);
    EXPECT_EQ(ac3, out / "concert.ac3");
    const fs::path copied = folder.Path() / "copied.ac3";
    ShellOutput("ffmpeg -v error -i " + Quoted(dolby.ts.string()) + " -map 0:a -c copy -f ac3 " +
                Quoted(copied.string()));
    EXPECT_EQ(ReadBytes(ac3), ReadBytes(copied));
}

// A title as long as a file name can be still names the file: the file is written beside it under a
// shorter name and then takes the whole one.
TEST(CMPAExporter, ALongTitleStillNamesTheFile)
{
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    const Recording radio =
        WriteRadioRecording(folder.Path(), "radio", "-c:a mp2 -b:a 128k -ar 48000 -ac 2", 1);
    std::string title;
    while (title.size() < 300)
        title += "Nachtkonzert für Orgel und Chor ";
    ArchiveTitles titles(std::map<std::string, std::string>{{"radio.ts", title}});
    std::vector<TFSSpec> files = {Spec(radio.ts)};
    CMPAExporter::ExtractMPA(files, false, Into(out));
    const std::string name = PathOf(files[0]).filename().string();
    EXPECT_EQ(name.size(), 255u) << name;
    EXPECT_EQ(PathOf(files[0]).extension(), ".mpa");
    EXPECT_EQ(SortedNames(out), (std::vector<std::string>{name}));
    EXPECT_EQ(MPG123Test(PathOf(files[0])).status, 0);
}

// A TV recording keeps its place in a video-disc list (only recordings without a picture are taken
// there) and gives its sound in an audio project's; two recordings of one title get two files in the
// converted-items folder.
TEST(CMPAExporter, TVRecordingsAndTheConvertedItemsFolder)
{
    TempFolder folder;
    const std::string oldFolder = UMediaConvertedItems::GetFolder();
    const fs::path converted = folder.Path() / "converted";
    fs::create_directories(converted);
    UMediaConvertedItems::SetFolder(converted.string());
    const Recording tv = WriteRecording(folder.Path(), "tv", H264WithMP2(2));
    fs::create_directories(folder.Path() / "again");
    const Recording same = WriteRadioRecording(folder.Path() / "again", "tv");

    std::vector<TFSSpec> files = {Spec(tv.ts)};
    CMPAExporter::ExtractMPA(files, true, {});
    EXPECT_EQ(PathOf(files[0]), tv.ts);
    EXPECT_TRUE(SortedNames(converted).empty());

    files = {Spec(tv.ts), Spec(same.ts)};
    CMPAExporter::ExtractMPA(files, false, {});
    UMediaConvertedItems::SetFolder(oldFolder);
    EXPECT_EQ(PathOf(files[0]).parent_path(), converted);
    EXPECT_EQ(PathOf(files[1]).parent_path(), converted);
    EXPECT_NE(files[0].GetPOSIXPath(), files[1].GetPOSIXPath());
    EXPECT_EQ(SortedNames(converted).size(), 2u);
    for (const TFSSpec& file : files) {
        EXPECT_EQ(PathOf(file).extension(), ".mpa");
        EXPECT_EQ(MPG123Test(PathOf(file)).status, 0) << file.GetPOSIXPath();
    }
    EXPECT_NEAR(std::stod(Probe(PathOf(files[0]), "a:0", "format=duration")), 2.0, 0.1);
}

// An entry stands for an extracted file only once that file is whole: sound that cannot be taken out
// leaves its entry, and a cancel leaves the list, the folder and an old file of that name as they were.
TEST(CMPAExporter, AnEntryIsReplacedOnlyByAWrittenFile)
{
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out);
    const Recording aac = WriteRadioRecording(folder.Path(), "aac", "-c:a aac -b:a 128k -ar 48000 -ac 2");
    const Recording radio =
        WriteRadioRecording(folder.Path(), "radio", "-c:a mp2 -b:a 192k -ar 48000 -ac 2", 8);

    std::vector<TFSSpec> files = {Spec(aac.ts)};
    CMPAExporter::ExtractMPA(files, false, Into(out));
    EXPECT_EQ(PathOf(files[0]), aac.ts);
    EXPECT_TRUE(SortedNames(out).empty());

    WriteText(out / "radio.mpa", "an older extraction");
    CMPAExporter::Extraction cancelled;
    cancelled.place = [&](const TCFString&) { return Spec(out / "radio.mpa"); };
    cancelled.progress = [](const TCFString&, int64_t) { return new SeenProgress(30); };
    files = {Spec(radio.ts)};
    EXPECT_EQ(ErrorOf([&] { CMPAExporter::ExtractMPA(files, false, cancelled); }), -128);
    EXPECT_EQ(PathOf(files[0]), radio.ts);
    EXPECT_EQ(SortedNames(out), (std::vector<std::string>{"radio.mpa"}));
    EXPECT_EQ(ReadText(out / "radio.mpa"), "an older extraction");

    // The recording onto itself is refused.
    EXPECT_EQ(ErrorOf([&] {
                  CMPAExporter::ConvertTS2MPA(nullptr, 0, 0, Spec(radio.ts), Spec(radio.ts),
                                              TCFString("Radio"), false);
              }),
              -50);
    EXPECT_GT(CountFrames(radio.ts, "a:0"), 300);
}

// A volume without room for the recording gives the free-space message, naming what is needed and what is
// free, before anything is written; the entry stays.
TEST(CMPAExporter, AVolumeWithoutRoomGivesTheFreeSpaceMessage)
{
    TempFolder folder;
    // Mounted before any volume is looked up, so that it is known as a volume of its own.
    const SmallVolume small(folder.Path(), 96 << 10);
    const Recording radio =
        WriteRadioRecording(folder.Path(), "radio", "-c:a mp2 -b:a 192k -ar 48000 -ac 2", 8);
    std::vector<TFSSpec> files = {Spec(radio.ts)};
    const bool ownVolume =
        UHFS::GetVolumeFreeBytes(Spec(small / "radio.mpa").GetVolume()) < int64_t(fs::file_size(radio.ts));
    try {
        CMPAExporter::ExtractMPA(files, false, Into(small.Path()));
        ADD_FAILURE() << "the extraction fitted where it cannot";
    } catch (const LException& failure) {
        EXPECT_TRUE(failure.GetErrorCode() == -34 || failure.GetErrorCode() == -36) << failure.GetErrorCode();
        if (ownVolume) {
            const std::string message = failure.GetErrorString().UTF8();
            EXPECT_EQ(failure.GetErrorCode(), -34);
            EXPECT_EQ(message.find("There is not enough room on "), 0u) << message;
            EXPECT_NE(message.find(" KB"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(PathOf(files[0]), radio.ts);
    EXPECT_TRUE(SortedNames(small.Path()).empty());
}
