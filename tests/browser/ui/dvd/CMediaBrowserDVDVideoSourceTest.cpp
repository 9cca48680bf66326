// The DVD-Video source over a dvdauthor disc in the Movies folder: its lists, names and texts, and its
// titles exported to MPEG files that ffmpeg decodes, with side-car descriptions that xmllint accepts.
#include "browser/ui/dvd/CMediaBrowserDVDVideoSource.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "platform/Errors.h"
#include "support/LogFile.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/AlertLog.h"

#include "../../dvd/DvdFixtures.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

constexpr double kTicks = 90000.0;

void Count(Int64 id, void* data)
{
    auto* heard = static_cast<std::vector<int64_t>*>(data);
    heard->push_back(id);
}

class Progress : public CMediaBrowserSourceExportProgressClient {
public:
    explicit Progress(int64_t stopAt = -1) : fStopAt(stopAt) {}
    int32_t MediaBrowserSourceExportProgressChanged(const Int64& done, const Int64& total) override
    {
        last = done;
        this->total = total;
        return fStopAt >= 0 && done >= fStopAt ? -1 : 0;
    }
    int64_t last = 0;
    int64_t total = 0;

private:
    int64_t fStopAt = -1;
};

class DVDVideoSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        fMovies = UFSSpec::GetMoviesFolder(true).GetPOSIXPath();
        UVeskoConvertedItems::ResetForNewRun();
        // The machine's mounted volumes stay out: only the discs the tests make are listed.
        CDVDVideoServer::SetVolumeFilter([](const std::string&) { return false; });
    }
    void TearDown() override
    {
        CDVDVideoServer::DeleteDVDServer();
        CDVDVideoServer::SetVolumeFilter(nullptr);
    }

    // Puts the disc in the Movies folder and lets the source see it.
    void AddDisc(const fs::path& disc)
    {
        dvdfixtures::CopyVideoTS(disc, fMovies);
        CDVDVideoServer::GetDVDServer()->CheckNow();
        fSource.SpendTime({});
    }
    Int64 Disc() { return fSource.GetItemID(CMediaBrowserDVDVideoSource::kRootListID, STableIndex(0)); }
    Int64 Title(long n) { return fSource.GetItemID(Disc(), STableIndex(n)); }
    fs::path ConvertedItems() { return UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath(); }

    PrivateHome fHome;
    std::string fMovies;
    CMediaBrowserDVDVideoSource fSource;
};

double Duration(const fs::path& file)
{
    return std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file)));
}

// The failure's alert, as the browser shows it, says what happened; its details point to the log and
// name no place in the program. The log holds the file and line that raised it: a line of the source that
// does raise a failure.
void ExpectTheAlertNamesWhereItWasRaised(const LException& failure)
{
    const LogFile log;
    AlertLog alerts;
    UMessenger::InstallErrorPresenter();
    ErrorAlert(failure);
    UMessenger::RemoveErrorPresenter();
    ASSERT_EQ(alerts.details.size(), 1u);
    const std::string details = alerts.details[0].toStdString();
    EXPECT_THAT(details, testing::HasSubstr(log.Path().string()));
    EXPECT_FALSE(std::regex_search(details, std::regex(R"(\.(cpp|h)\b|Raised at)"))) << details;
    const std::string text = log.Text();
    std::smatch place;
    ASSERT_TRUE(
        std::regex_search(text, place, std::regex(R"(raised at ([a-z]+/[\w/]+\.(cpp|h)):(\d+) \((\w+)\))")))
        << text;
    EXPECT_EQ(std::stoul(place[3]), failure.GetWhere().line());
    // The source tree the test program was built from holds that file, and its line raises the failure.
    const fs::path source = ProgramFolder() / "../../src" / place[1].str();
    std::ifstream in(source);
    ASSERT_TRUE(in) << source;
    std::string line;
    for (unsigned long n = 0; n < std::stoul(place[3]) && std::getline(in, line); ++n) {
    }
    EXPECT_THAT(line, testing::ContainsRegex("Throw|Fail|throw")) << text;
}

}  // namespace

TEST_F(DVDVideoSourceTest, WithoutADiscTheRootIsEmpty)
{
    EXPECT_EQ(fSource.SourceType(), kMediaSourceDVDVideo);
    EXPECT_EQ(fSource.GetNumLists(true), 1);
    EXPECT_EQ(fSource.GetNumLists(false), 0);
    EXPECT_EQ(int64_t(fSource.GetListID(0, true)), CMediaBrowserDVDVideoSource::kRootListID);
    EXPECT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 0);
    EXPECT_EQ(fSource.GetListTitle(CMediaBrowserDVDVideoSource::kRootListID), TCFString(8134, 5));
    EXPECT_TRUE(fSource.IsListList(CMediaBrowserDVDVideoSource::kRootListID));
    EXPECT_EQ(fSource.GetItemTitle(12345), TCFString());
    TFSSpec file;
    EXPECT_EQ(fSource.ExportToFile(12345, file, nullptr), kErrFileNotFound);
}

// A VIDEO_TS folder whose navigation is gone is not listed, but the root's tool tip says where it is and
// why it was not read; once mended it is listed and the tip says nothing more.
TEST_F(DVDVideoSourceTest, ADiscThatCannotBeReadIsNotListedButTheRootSaysWhy)
{
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), fMovies);
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        fs::remove(fs::path(fMovies) / "VIDEO_TS" / name);
    CDVDVideoServer::GetDVDServer()->CheckNow();
    fSource.SpendTime({});
    EXPECT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 0);
    EXPECT_EQ(fSource.GetTooltipForList(CMediaBrowserDVDVideoSource::kRootListID).UTF8(),
              fMovies + " was not read: VIDEO_TS/VIDEO_TS.IFO is missing");

    fs::remove_all(fs::path(fMovies) / "VIDEO_TS");
    AddDisc(dvdfixtures::TwoTitleSets());
    EXPECT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 1);
    EXPECT_EQ(fSource.GetTooltipForList(CMediaBrowserDVDVideoSource::kRootListID).UTF8(), "");
}

// The tree of a disc: the root, the disc, then a list per title; titles and chapters with their names,
// lengths and tool tips; the disc's list id is its item in the root list; changes reach the callbacks.
TEST_F(DVDVideoSourceTest, ADiscIsListedWithItsTitlesAndChapters)
{
    std::vector<int64_t> heard;
    fSource.AddCallback(Count, &heard);
    AddDisc(dvdfixtures::TwoTitleSets());
    ASSERT_EQ(heard, std::vector<int64_t>{0});
    fSource.SpendTime({});
    EXPECT_EQ(heard.size(), 1u);

    const std::vector<dvdfixtures::LsdvdTitle> expected = dvdfixtures::Lsdvd(dvdfixtures::TwoTitleSets());
    ASSERT_EQ(fSource.GetNumLists(true), 4);
    EXPECT_EQ(fSource.GetListID(1, true), Disc());
    EXPECT_EQ(fSource.GetListID(0, false), Disc());
    EXPECT_TRUE(fSource.ItemIsList(Disc()));
    EXPECT_EQ(fSource.GetListTitle(CMediaBrowserDVDVideoSource::kRootListID), TCFString(8134, 4));
    EXPECT_EQ(fSource.GetListTitle(Disc()), TFSSpec::FromPOSIXPath(fMovies).GetDisplayName());
    // Its row in the list of discs too: a folder's disc has no label of its own.
    EXPECT_EQ(fSource.GetItemTitle(Disc()), TFSSpec::FromPOSIXPath(fMovies).GetDisplayName());
    ASSERT_EQ(fSource.GetNumItems(Disc()), 2);
    EXPECT_EQ(fSource.GetItemDuration(Disc()), TCFString("2"));
    EXPECT_THAT(fSource.GetTooltipForItem(Disc()).UTF8(), HasSubstr("2"));
    for (long t = 0; t < 2; ++t) {
        const Int64 title = Title(t);
        EXPECT_FALSE(fSource.ItemIsList(title));
        EXPECT_EQ(fSource.GetListID(2 + t, true), int64_t(title) | CDVDVideoLib::kListBit);
        EXPECT_EQ(fSource.GetListIndent(int64_t(title) | CDVDVideoLib::kListBit, true), 1);
        EXPECT_EQ(fSource.GetItemTitle(title).UTF8(), "Title " + std::to_string(t + 1));
        EXPECT_NEAR(fSource.GetItemDurationInt(title), expected[size_t(t)].seconds, 1.0);
        const Int64 list = int64_t(title) | CDVDVideoLib::kListBit;
        ASSERT_EQ(fSource.GetNumItems(list), long(expected[size_t(t)].chapters.size()));
        EXPECT_EQ(fSource.GetItemTitle(fSource.GetItemID(list, STableIndex(1))).UTF8(), "Chapter 2");
    }
    EXPECT_EQ(fSource.GetItemDuration(Title(0)), TCFString("00:00:12"));
    EXPECT_THAT(fSource.GetTooltipForItem(Title(0)).UTF8(), HasSubstr("MPEG-2 PAL 4:3 720x576"));
    EXPECT_THAT(fSource.GetTooltipForItem(Title(0)).UTF8(), HasSubstr("Dolby stereo, 48000 Hz"));
    EXPECT_THAT(fSource.GetTooltipForItem(Title(1)).UTF8(), HasSubstr("MPEG stereo"));
    EXPECT_TRUE(fSource.ItemHasVIDEO_TS(Title(0)));
    EXPECT_EQ(fSource.GetVIDEO_TSForItem(Disc()).GetPOSIXPath(), fMovies + "/VIDEO_TS");
    EXPECT_FALSE(fSource.ListCanBeEjected(Disc(), true));
    EXPECT_EQ(fSource.GetExportedFileSize(Title(1)),
              fSource.GetMediaBrowserFileInfoFromItem(Title(1), 0, nullptr).size);

    // The disc goes: the source says so once and its ids are no longer found.
    const Int64 gone = Title(0);
    fs::remove_all(fs::path(fMovies) / "VIDEO_TS");
    CDVDVideoServer::GetDVDServer()->CheckNow();
    fSource.SpendTime({});
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(fSource.GetItemTitle(gone), TCFString());
    EXPECT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 0);
}

// Title 1 becomes an MPEG file that ffmpeg decodes, as long as the title; its side-car tells its size
// and chapters. A second export finds the file and writes nothing but the side-car.
TEST_F(DVDVideoSourceTest, ATitleIsExportedWithItsDescription)
{
    AddDisc(dvdfixtures::TwoTitleSets());
    const std::vector<dvdfixtures::LsdvdTitle> expected = dvdfixtures::Lsdvd(dvdfixtures::TwoTitleSets());
    Progress progress;
    TFSSpec file;
    ASSERT_EQ(fSource.ExportToFile(Title(0), file, &progress), 0);
    const fs::path movie = file.GetPOSIXPath();
    EXPECT_EQ(movie.filename().string(), CMediaBrowserDVDVideoSource::ExportedFileName(Title(0)).UTF8());
    EXPECT_EQ(progress.last, progress.total);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(movie) + " -f null - 2>&1"), "");
    EXPECT_NEAR(Duration(movie), expected[0].seconds, 0.5);

    const fs::path sideCar = movie.string() + ".xml";
    ASSERT_TRUE(fs::exists(sideCar));
    EXPECT_EQ(ShellOutput("xmllint --noout " + Quoted(sideCar) + " 2>&1"), "");
    CMediaBrowserFileInfo stored;
    ASSERT_TRUE(stored.LoadFromXMLFile(file));
    EXPECT_EQ(stored.size, int64_t(fs::file_size(movie)));
    ASSERT_EQ(stored.chapters.size(), expected[0].chapters.size());
    double start = 0;
    for (size_t c = 0; c < stored.chapters.size(); ++c) {
        EXPECT_NEAR(double(stored.chapters[c]) / kTicks, start, 0.05);
        start += expected[0].chapters[c];
    }
    EXPECT_EQ(stored.title2.UTF8(), "Title 1");
    EXPECT_EQ(stored.itemID, int64_t(Title(0)));
    ASSERT_EQ(stored.audioStreams.size(), 1u);

    const auto written = fs::last_write_time(movie);
    Progress again;
    ASSERT_EQ(fSource.ExportToFile(Title(0), file, &again), 0);
    EXPECT_EQ(again.last, 0);
    EXPECT_EQ(fs::last_write_time(movie), written);

    // A chapter's description has no chapter list.
    const Int64 chapter = fSource.GetItemID(int64_t(Title(0)) | CDVDVideoLib::kListBit, STableIndex(1));
    const CMediaBrowserFileInfo chapterInfo = fSource.GetMediaBrowserFileInfoFromItem(chapter, 0, nullptr);
    EXPECT_TRUE(chapterInfo.chapters.empty());
    EXPECT_EQ(chapterInfo.title2.UTF8(), "Title 1, Chapter 2");
}

// An exported file of another disc with the same title number is not taken for this disc's title.
TEST_F(DVDVideoSourceTest, AnotherDiscsExportIsNotReused)
{
    AddDisc(dvdfixtures::TwoTitleSets());
    TFSSpec first;
    ASSERT_EQ(fSource.ExportToFile(Title(1), first, nullptr), 0);
    const auto firstSize = fs::file_size(first.GetPOSIXPath());
    fs::remove_all(fs::path(fMovies) / "VIDEO_TS");
    TestDiscOptions other;
    other.seconds = 3;
    other.titleSets = 2;
    AddDisc(TestDisc(other));
    TFSSpec second;
    ASSERT_EQ(fSource.ExportToFile(Title(1), second, nullptr), 0);
    EXPECT_NE(second.GetPOSIXPath(), first.GetPOSIXPath());
    EXPECT_NEAR(Duration(second.GetPOSIXPath()), 3.0, 0.5);
    EXPECT_EQ(fs::file_size(first.GetPOSIXPath()), firstSize);
}

// A cancelled export throws the stop and leaves no file behind, neither the target nor the one beside it.
TEST_F(DVDVideoSourceTest, ACancelledExportLeavesNothing)
{
    AddDisc(dvdfixtures::TwoTitleSets());
    const std::vector<std::string> before = SortedNames(ConvertedItems());
    Progress stop(1);
    TFSSpec file;
    try {
        fSource.ExportToFile(Title(0), file, &stop);
        ADD_FAILURE() << "the export went on";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), -1);
    }
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(SortedNames(ConvertedItems()), before);
}

// The title is written aside beside its target in the converted items folder, never through a link
// planted at a name it might use there: a stopped export and a finished one leave the linked file as it
// was, and ffmpeg decodes the finished one.
TEST_F(DVDVideoSourceTest, LinksPlantedBesideTheExportAreNeverWrittenThrough)
{
    AddDisc(dvdfixtures::TwoTitleSets());
    const std::string name = CMediaBrowserDVDVideoSource::ExportedFileName(Title(1)).UTF8();
    std::vector<std::string> names = PlantedLinks::UsualAsideNames(name);
    for (const char* temporary : {"MediaBrowser[1].temp", "MediaBrowser[2].temp"})
        names.emplace_back(temporary);
    const PlantedLinks planted(ConvertedItems(), names);
    // A link that leads nowhere, under the first name a temporary file beside the export would take.
    fs::create_symlink(ConvertedItems() / "nowhere", ConvertedItems() / "MediaBrowser.temp");
    const std::vector<std::string> before = SortedNames(ConvertedItems());
    Progress stop(1);
    TFSSpec file;
    EXPECT_THROW(fSource.ExportToFile(Title(1), file, &stop), LException);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(ConvertedItems()), before);
    ASSERT_EQ(fSource.ExportToFile(Title(1), file, nullptr), 0);
    EXPECT_TRUE(planted.Untouched());
    const fs::path movie = file.GetPOSIXPath();
    EXPECT_EQ(movie.parent_path(), ConvertedItems());
    std::vector<std::string> after = before;
    after.push_back(name);
    after.push_back(name + ".xml");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(SortedNames(ConvertedItems()), after);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(movie) + " -f null - 2>&1"), "");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ConvertedItems() / "MediaBrowser.temp")));
    EXPECT_FALSE(fs::exists(ConvertedItems() / "nowhere"));
}

// A title's thumbnail is a picture; the files made for it are gone afterwards. A short title takes it
// from a second before its end.
TEST_F(DVDVideoSourceTest, TitlesHaveThumbnails)
{
    AddDisc(dvdfixtures::TwoTitleSets());
    const std::vector<std::string> before = SortedNames(ConvertedItems());
    const TCGImage image = fSource.GetItemImage(Title(1));
    ASSERT_TRUE(image);
    EXPECT_GE(image.Get()->width(), 100);
    EXPECT_EQ(SortedNames(ConvertedItems()), before);
    EXPECT_FALSE(fSource.GetItemImage(Disc()));
    EXPECT_EQ(fSource.GetMediaBrowserFileInfoFromItem(Title(1), 0, nullptr).thumbnailTime,
              fSource.GetMediaBrowserFileInfoFromItem(Title(1), 0, nullptr).duration - 90000);
}

TEST(DVDVideoSourceFactory, KindFiveIsTheDVDVideoSource)
{
    PrivateHome home;
    std::vector<int64_t> heard;
    std::unique_ptr<CMediaBrowserSource> source(
        CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceDVDVideo, Count, &heard));
    ASSERT_NE(dynamic_cast<CMediaBrowserDVDVideoSource*>(source.get()), nullptr);
    EXPECT_EQ(source->CallbackCount(), 1u);
    EXPECT_EQ(source->GetThumbnailCreatorKey(), kThumbnailKeyDVDVideo);
    source.reset();
    CDVDVideoServer::DeleteDVDServer();
}

// A DVD in a drive is a disc of the source, named by the drive and its label; it can be ejected, and
// once ejected it is gone from the source.
TEST_F(DVDVideoSourceTest, ADiscInADriveIsListedAndEjected)
{
    TempFolder temp;
    const std::string state = dvdfixtures::LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets(), temp.Path());
    ASSERT_FALSE(state.empty());
    CDVDVideoServer::GetDVDServer()->CheckNow();
    fSource.SpendTime({});
    ASSERT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 1);
    EXPECT_THAT(fSource.GetListTitle(Disc()).UTF8(), testing::EndsWith(": TWO_SETS"));
    EXPECT_EQ(fSource.GetNumItems(Disc()), 2);
    EXPECT_TRUE(fSource.ListCanBeEjected(Disc(), true));
    EXPECT_FALSE(fSource.ListCanBeEjected(Title(0), false));
    EXPECT_FALSE(fSource.ItemHasVIDEO_TS(Title(0)));
    TFSSpec file;
    ASSERT_EQ(fSource.ExportToFile(Title(1), file, nullptr), 0);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(file.GetPOSIXPath()) + " -f null - 2>&1"), "");

    fSource.DoEjectList(Disc());
    CDVDVideoServer::GetDVDServer()->CheckNow();
    EXPECT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 0);
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
}

// A two-angle title's chapter shows as one item per angle, with the angle's number; the title's chapter
// list leaves out the second angle's piece.
TEST_F(DVDVideoSourceTest, AnglePiecesAreNamedByTheirAngle)
{
    AddDisc(dvdfixtures::TwoAngles());
    const Int64 list = int64_t(Title(0)) | CDVDVideoLib::kListBit;
    ASSERT_EQ(fSource.GetNumItems(list), 2);
    EXPECT_EQ(fSource.GetItemTitle(fSource.GetItemID(list, STableIndex(0))).UTF8(), "Chapter 1, Angle 1");
    EXPECT_EQ(fSource.GetItemTitle(fSource.GetItemID(list, STableIndex(1))).UTF8(), "Chapter 1, Angle 2");
    EXPECT_EQ(fSource.GetMediaBrowserFileInfoFromItem(Title(0), 0, nullptr).chapters,
              std::vector<int64_t>{0});
    const Int64 second = fSource.GetItemID(list, STableIndex(1));
    EXPECT_EQ(fSource.GetMediaBrowserFileInfoFromItem(second, 0, nullptr).title2.UTF8(),
              "Title 1, Chapter 1, Angle 2");
    // An angle piece takes its picture from its start.
    EXPECT_EQ(fSource.GetMediaBrowserFileInfoFromItem(second, 0, nullptr).thumbnailTime, 0);
}

// A title whose VOB was cut short fails to export with the end of file, and leaves no file.
TEST_F(DVDVideoSourceTest, ACutVobFailsTheExport)
{
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), fMovies);
    const fs::path vob = fs::path(fMovies) / "VIDEO_TS" / "VTS_01_1.VOB";
    fs::resize_file(vob, fs::file_size(vob) / 2);
    CDVDVideoServer::GetDVDServer()->CheckNow();
    fSource.SpendTime({});
    const std::vector<std::string> before = SortedNames(ConvertedItems());
    TFSSpec file;
    try {
        fSource.ExportToFile(Title(0), file, nullptr);
        ADD_FAILURE() << "a cut title exported";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kErrEndOfFile);
        ExpectTheAlertNamesWhereItWasRaised(e);
    }
    EXPECT_EQ(SortedNames(ConvertedItems()), before);
}

// While a title is exported the server keeps its disc, even when the export's progress runs the
// periodic check after the folder went: the export finishes, and the disc goes at the next check.
TEST_F(DVDVideoSourceTest, TheDiscStaysWhileItsTitleIsExported)
{
    AddDisc(dvdfixtures::TwoTitleSets());
    class Meddling : public CMediaBrowserSourceExportProgressClient {
    public:
        explicit Meddling(std::string movies) : fMovies(std::move(movies)) {}
        int32_t MediaBrowserSourceExportProgressChanged(const Int64&, const Int64&) override
        {
            if (!fDone) {
                fs::rename(fs::path(fMovies) / "VIDEO_TS", fs::path(fMovies) / "moved");
                CDVDVideoServer::GetDVDServer()->CheckNow();
                fDone = true;
            }
            return 0;
        }

    private:
        std::string fMovies;
        bool fDone = false;
    } meddling(fMovies);
    TFSSpec file;
    ASSERT_EQ(fSource.ExportToFile(Title(0), file, &meddling), 0);
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(file.GetPOSIXPath()) + " -f null - 2>&1"), "");
    CDVDVideoServer::GetDVDServer()->CheckNow();
    EXPECT_EQ(fSource.GetNumItems(CMediaBrowserDVDVideoSource::kRootListID), 0);
}
