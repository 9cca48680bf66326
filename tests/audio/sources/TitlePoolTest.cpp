// The title pool and the titles of new audio CDs: default names, CD-Text from a simulated drive, asking
// the user once, records dropped when another program changed the database, a failed save shown and kept,
// and the legacy CD programs file as the fallback of the database.
#include "support/AudioCD.h"

#include "audio/files/CSoundFileMetaData.h"
#include "audio/sources/CCDRemote.h"
#include "audio/sources/CCIDBRemote.h"
#include "audio/sources/UAudioCDTitles.h"
#include "audio/sources/UTitlePool.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/ResourceFiles.h"
#include "platform/Resources.h"
#include "support/Shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Answers every question about a title with `answer`, counting the questions and the messages.
class FakeWindows : public IDiscTitleWindows {
public:
    FakeWindows() : fPrevious(UAudioCDTitles::SetWindows(this)) {}
    ~FakeWindows() override { UAudioCDTitles::SetWindows(fPrevious); }
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        messages.push_back({list, index, params});
    }
    std::optional<TCFString> AskForDiscTitle(uint32_t id, const TCFString&) override
    {
        asked.push_back(id);
        return answer;
    }

    struct Message {
        int16_t list, index;
        std::array<TCFString, 4> params;
    };
    std::vector<Message> messages;
    std::vector<uint32_t> asked;
    std::optional<TCFString> answer;

private:
    IDiscTitleWindows* fPrevious = nullptr;
};

constexpr uint32_t kTwelveTracks = 0x0C'29'17'2D;  // 12 tracks, lead-out at 41:23:45

TEST(TitlePool, ADiscNobodyNamedHasDefaultTitlesAndTheSetterRules)
{
    TitlesHome home;
    EXPECT_EQ(UTitlePool::GetNumTracks(kTwelveTracks), 12);
    EXPECT_FALSE(UTitlePool::HasCustomTitles(kTwelveTracks));
    EXPECT_EQ(UTitlePool::GetDiscTitle(kTwelveTracks).UTF8(), "Untitled CD");
    EXPECT_EQ(UTitlePool::GetTrackTitle(kTwelveTracks, 5).UTF8(), "Track  5");
    EXPECT_EQ(UTitlePool::GetTrackTitle(kTwelveTracks, 12).UTF8(), "Track 12");
    EXPECT_EQ(UTitlePool::GetTrackTitle(kTwelveTracks, 13).UTF8(), "");
    EXPECT_EQ(UTitlePool::GetTrackYear(kTwelveTracks, -1), 0u);

    UTitlePool::SetTrackTitle(kTwelveTracks, 3, TCFString(""));
    EXPECT_EQ(UTitlePool::GetTrackTitle(kTwelveTracks, 3).UTF8(), "Track  3");
    UTitlePool::SetTrackTitle(kTwelveTracks, 13, TCFString("past the end"));
    UTitlePool::SetDiscArtist(kTwelveTracks, TCFString("Ana Pell"));
    UTitlePool::SetDiscTitle(kTwelveTracks, TCFString("Harbour Lights"));
    EXPECT_EQ(UTitlePool::GetDiscTitleAndArtist(kTwelveTracks).UTF8(), "Ana Pell - Harbour Lights");
    EXPECT_TRUE(UTitlePool::HasCustomTitles(kTwelveTracks));

    // The pool saves as it goes; a new pool, as in the next run, reads what was saved.
    TitlesHome::Reset();
    EXPECT_TRUE(UTitlePool::HasCustomTitles(kTwelveTracks));
    EXPECT_EQ(UTitlePool::GetDiscTitle(kTwelveTracks).UTF8(), "Harbour Lights");
    EXPECT_EQ(UTitlePool::GetDiscArtist(kTwelveTracks).UTF8(), "Ana Pell");
    EXPECT_EQ(UTitlePool::GetTitlesFromCDDB(kTwelveTracks, nullptr), kErrParam);
    EXPECT_EQ(UTitlePool::SubmitTitlesToCDDB(kTwelveTracks), kErrParam);
}

// A CD track's file record takes the pool's titles, the disc's artist and year where the track has none.
TEST(TitlePool, ACDTracksRecordTakesItsTitles)
{
    TitlesHome home;
    EXPECT_EQ(CSoundFileMetaData(kTwelveTracks, 3).title.UTF8(), "") << "no titles yet: the number only";
    EXPECT_EQ(CSoundFileMetaData(kTwelveTracks, 3).trackNumber, 3u);
    UTitlePool::SetDiscTitle(kTwelveTracks, TCFString("Harbour Lights"));
    UTitlePool::SetDiscArtist(kTwelveTracks, TCFString("Ana Pell"));
    UTitlePool::GetTitles(kTwelveTracks).SetDiscYear(1994);
    UTitlePool::SetTrackTitle(kTwelveTracks, 3, TCFString("Pier"));
    const CSoundFileMetaData record(kTwelveTracks, 3);
    EXPECT_EQ(record.title.UTF8(), "Pier");
    EXPECT_EQ(record.album.UTF8(), "Harbour Lights");
    EXPECT_EQ(record.artist.UTF8(), "Ana Pell");
    EXPECT_EQ(record.year, 1994u);
    EXPECT_EQ(record.trackCount, 12u);
    EXPECT_EQ(record.discNumber, 1u);
    // A track nobody named takes its default title with the disc's; one past the disc only its number.
    EXPECT_EQ(CSoundFileMetaData(kTwelveTracks, 4).title.UTF8(), "Track  4");
    EXPECT_EQ(CSoundFileMetaData(kTwelveTracks, 4).album.UTF8(), "Harbour Lights");
    EXPECT_EQ(CSoundFileMetaData(kTwelveTracks, 13).title.UTF8(), "");
    EXPECT_EQ(CSoundFileMetaData(kTwelveTracks, 13).trackNumber, 13u);
}

// A disc is asked about once while it keeps being checked; another disc in between makes the next check
// ask again. A cancelled question leaves the disc without titles.
TEST(TitlePool, ADiscIsAskedAboutOnceWhileItKeepsBeingUsed)
{
    TitlesHome home;
    FakeWindows windows;
    constexpr uint32_t kOther = 0x05'20'00'00;
    for (const uint32_t id : {kTwelveTracks, kTwelveTracks, kOther, kTwelveTracks, 0u})
        UAudioCDTitles::CheckDiscTitle(id);
    EXPECT_THAT(windows.asked, testing::ElementsAre(kTwelveTracks, kOther, kTwelveTracks));
    EXPECT_FALSE(UTitlePool::HasCustomTitles(kTwelveTracks));

    windows.answer = TCFString("Typed In");
    UAudioCDTitles::ForgetLastDisc();
    UAudioCDTitles::CheckDiscTitle(kOther);
    EXPECT_EQ(UTitlePool::GetDiscTitle(kOther).UTF8(), "Typed In");
    TitlesHome::Reset();
    // Saved at once, and never asked again.
    UAudioCDTitles::CheckDiscTitle(kOther);
    EXPECT_EQ(windows.asked.size(), 4u);
    EXPECT_EQ(UTitlePool::GetDiscTitle(kOther).UTF8(), "Typed In");
}

TEST(TitlePool, RecordsAreReadAnewWhenAnotherProgramChangedTheDatabase)
{
    TitlesHome home;
    EXPECT_EQ(UTitlePool::GetDiscTitle(kTwelveTracks).UTF8(), "Untitled CD");
    UTitlePool::Save();
    EXPECT_FALSE(UTitlePool::FlushIfNecessary());
    {
        // Another program's record of the disc.
        CTitles other(kTwelveTracks, 0, nullptr);
        other.SetDiscTitle(TCFString("From Elsewhere"));
        other.Save(false);
    }
    EXPECT_EQ(UTitlePool::GetDiscTitle(kTwelveTracks).UTF8(), "Untitled CD") << "read once, when made";
    EXPECT_TRUE(UTitlePool::FlushIfNecessary());
    EXPECT_EQ(UTitlePool::GetDiscTitle(kTwelveTracks).UTF8(), "From Elsewhere");
    EXPECT_FALSE(UTitlePool::FlushIfNecessary());
}

TEST(TitlePool, ASaveThatFailsIsShownAndTriedAgain)
{
    TitlesHome home;
    FakeWindows windows;
    // A file where the data folder should be: nothing can be written.
    WriteText(home.Data(), "not a folder");
    UTitlePool::SetDiscTitle(kTwelveTracks, TCFString("Unsaved"));
    UTitlePool::Save();
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].list, CTitles::kStringsID);
    EXPECT_EQ(windows.messages[0].index, CTitles::kSaveFailed);
    EXPECT_EQ(windows.messages[0].params[1].UTF8(), "Unsaved");
    EXPECT_NE(windows.messages[0].params[2].UTF8(), "0");
    EXPECT_THAT(TCFString::Res(CTitles::kStringsID, CTitles::kSaveFailed)
                    .PlugParams(windows.messages[0].params[0], windows.messages[0].params[1],
                                windows.messages[0].params[2], windows.messages[0].params[3])
                    .UTF8(),
                testing::MatchesRegex("The titles of “Unsaved” could not be saved \\(error -?[0-9]+\\)\\. "
                                      "The CD information file could not be written\\. They are kept.*"));
    EXPECT_TRUE(UTitlePool::GetTitles(kTwelveTracks).HasChanged());

    std::filesystem::remove(home.Data());
    UTitlePool::Save();
    EXPECT_EQ(windows.messages.size(), 1u);
    EXPECT_FALSE(UTitlePool::GetTitles(kTwelveTracks).HasChanged());
}

// CD-Text set in a simulated drive's state, some of it by the drive tool, names the disc and its tracks;
// such a disc is never asked about. The tool's ISRC and catalogue number come through the drive too.
TEST(TitlePool, CDTextOfASimulatedDriveNamesTheDisc)
{
    TitlesHome home;
    TempFolder folder;
    const std::filesystem::path state = folder / "cd.state";
    MakeAudioCD(state, {15000, 20000, 12000},
                "cd-text-title=0:Small Hours\ncd-text-performer=0:The Lanterns\ncd-text-title=1:Opening\n"
                "cd-text-title=3:Last Call\ncd-text-performer=3:Mira Quell\n");
    const std::string tool = Quoted((ProgramFolder() / "quilvar-simdrive").string());
    ShellOutput(tool + " cd-text " + Quoted(state.string()) + " 2 title " + Quoted("Second Song"));
    ShellOutput(tool + " isrc " + Quoted(state.string()) + " 2 QVAB12600042");
    ShellOutput(tool + " mcn " + Quoted(state.string()) + " 0123456789012");
    EXPECT_NE(Shell(tool + " isrc " + Quoted(state.string()) + " 2 TOOSHORT").status, 0);
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    UCDDriverPool::InitPool(true);
    ASSERT_EQ(UCDDriverPool::NumDrivers(), 1);
    const TDriver drive = UCDDriverPool::NthDriver(0)->GetDriver();
    const uint32_t id = UCDDriverPool::DiscIDFromDriver(drive);
    ASSERT_EQ(id >> 24, 3u);

    FakeWindows windows;
    UAudioCDTitles::CheckDiscTitle(id);
    EXPECT_TRUE(windows.asked.empty());
    EXPECT_TRUE(UTitlePool::HasCustomTitles(id));
    EXPECT_EQ(UTitlePool::GetDiscTitle(id).UTF8(), "Small Hours");
    EXPECT_EQ(UTitlePool::GetDiscArtist(id).UTF8(), "The Lanterns");
    EXPECT_EQ(UTitlePool::GetTrackTitle(id, 1).UTF8(), "Opening");
    EXPECT_EQ(UTitlePool::GetTrackTitle(id, 2).UTF8(), "Second Song");
    EXPECT_EQ(UTitlePool::GetTrackTitle(id, 3).UTF8(), "Last Call");
    EXPECT_EQ(UTitlePool::GetTrackArtist(id, 3).UTF8(), "Mira Quell");
    EXPECT_EQ(UTitlePool::GetTrackArtist(*UCDDriverPool::TOCFromDiscID(id), 3).UTF8(), "Mira Quell");
    char isrc[13] = {}, mcn[14] = {};
    EXPECT_EQ(drive.ReadISRC(2, isrc), kNoErr);
    EXPECT_STREQ(isrc, "QVAB12600042");
    EXPECT_EQ(drive.ReadMCN(mcn), kNoErr);
    EXPECT_STREQ(mcn, "0123456789012");

    // With the disc in the drive the database finds it by its hash, in a new pool too.
    UTitlePool::Save();
    TitlesHome::Reset();
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    const CTitles& again = UTitlePool::GetTitles(id);
    ASSERT_NE(again.GetTOC(), nullptr);
    EXPECT_NE(again.GetHash(), tDiscHash{});
    EXPECT_TRUE(again.IsStored());
    EXPECT_EQ(again.GetTrackTitle(2).UTF8(), "Second Song");
}

// ---- The legacy CD programs file ----

// A 'STR#' list; `extraCount` makes its count claim more items than it holds.
std::vector<uint8_t> StringList(const std::vector<std::string>& items, int extraCount = 0)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U16(uint16_t(items.size() + size_t(extraCount)));
    for (const std::string& item : items) {
        out.U8(uint8_t(item.size()));
        out.Bytes(std::span(reinterpret_cast<const uint8_t*>(item.data()), item.size()));
    }
    return bytes;
}

struct Programs {
    std::vector<uint8_t> index, titles, program, artists, media;
};

void WritePrograms(const std::filesystem::path& file, const Programs& p)
{
    using platform::MakeResType;
    platform::ResourceMap map;
    map.Put(MakeResType("IndX"), 128, p.index);
    map.Put(MakeResType("STR#"), 200, p.titles);
    map.Put(MakeResType("ProG"), 200, p.program);
    if (!p.artists.empty())
        map.Put(MakeResType("ART#"), 200, p.artists);
    if (!p.media.empty())
        map.Put(MakeResType("MED#"), 200, p.media);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(map.Encode(bytes), kNoErr);
    WriteBytes(file, bytes);
}

Programs GoodPrograms()
{
    Programs p;
    // The disc key has the lead-out in BCD: 41:23:45.
    p.index = {0x14, 0x12, 0, 2, 0x0C, 0x41, 0x23, 0x45, 0, 200, 0x01, 0x02, 0x03, 0x04, 0, 201};
    p.titles = StringList({"", "One", "Twelve"});
    p.program = {0, 2, 1, 0x01, 1, 0x12};
    p.artists = StringList({"Disc Artist", "Artist of One"});
    p.media = StringList({"media-7", "mui-9"});
    return p;
}

TEST(LegacyPrograms, TheFileNamesADiscTheDatabaseDoesNotKnow)
{
    TitlesHome home;
    const std::filesystem::path file = home.Data() / "CD Programs";
    EXPECT_EQ(CCDRemote::GetRemotePath(), file.string());
    CTitles missing(kTwelveTracks, 0, nullptr);
    EXPECT_EQ(CCDRemote::GetTitles(missing), 1);

    WritePrograms(file, GoodPrograms());
    CTitles titles(kTwelveTracks, 0, nullptr);
    EXPECT_TRUE(titles.IsStored());
    EXPECT_FALSE(titles.HasChanged());
    EXPECT_EQ(titles.GetDiscTitle().UTF8(), "Untitled CD") << "an empty item keeps the default";
    EXPECT_EQ(titles.GetTrackTitle(1).UTF8(), "One");
    EXPECT_EQ(titles.GetTrackTitle(12).UTF8(), "Twelve") << "the program entry 0x12 is track 12";
    EXPECT_EQ(titles.GetTrackTitle(2).UTF8(), "Track  2");
    EXPECT_EQ(titles.GetDiscArtist().UTF8(), "Disc Artist");
    EXPECT_EQ(titles.GetTrackArtist(1).UTF8(), "Artist of One");
    EXPECT_EQ(titles.GetCDDBMediaID().UTF8(), "media-7");
    EXPECT_EQ(titles.GetCDDBMuiID().UTF8(), "mui-9");
    CTitles unknown(0x0C'29'17'2E, 0, nullptr);
    EXPECT_EQ(CCDRemote::GetTitles(unknown), CCIDBRemote::kErrDiscUnknown);
    EXPECT_FALSE(unknown.IsStored());

    // Once the database knows the disc, the file is not asked.
    titles.SetDiscTitle(TCFString("From the database"));
    titles.Save(false);
    EXPECT_EQ(CTitles(kTwelveTracks, 0, nullptr).GetTrackTitle(12).UTF8(), "Twelve");
    EXPECT_EQ(CTitles(kTwelveTracks, 0, nullptr).GetDiscTitle().UTF8(), "From the database");
}

// Counts that claim more than their resource holds: the disc is refused whole and keeps its defaults.
TEST(LegacyPrograms, CountsPastTheirResourcesAreRefused)
{
    TitlesHome home;
    const std::filesystem::path file = home.Data() / "CD Programs";
    struct Case {
        const char* what;
        Programs programs;
        int16_t code;
    } cases[] = {
        {"index count",
         [] {
             Programs p = GoodPrograms();
             p.index[3] = 200;
             return p;
         }(),
         kErrParam},
        {"program count",
         [] {
             Programs p = GoodPrograms();
             p.program[1] = 90;
             return p;
         }(),
         kErrParam},
        {"string cut short",
         [] {
             Programs p = GoodPrograms();
             p.titles.resize(p.titles.size() - 3);
             return p;
         }(),
         kErrParam},
        {"string list count",
         [] {
             Programs p = GoodPrograms();
             p.artists = StringList({"Disc Artist"}, 5);
             return p;
         }(),
         kErrParam},
        {"no index",
         [] {
             Programs p = GoodPrograms();
             p.index.clear();
             return p;
         }(),
         kErrParam},
    };
    for (const Case& c : cases) {
        WritePrograms(file, c.programs);
        CTitles titles(kTwelveTracks, 0, nullptr);
        TCFString why;
        EXPECT_EQ(CCDRemote::GetTitles(titles, &why), c.code) << c.what;
        EXPECT_FALSE(why.IsEmpty()) << c.what;
        EXPECT_FALSE(titles.IsStored()) << c.what;
        EXPECT_EQ(titles.GetTrackTitle(1).UTF8(), "Track  1") << c.what;
    }
    WriteBytes(file, std::vector<uint8_t>{1, 2, 3});
    CTitles titles(kTwelveTracks, 0, nullptr);
    EXPECT_NE(CCDRemote::GetTitles(titles), 0);
}

}  // namespace
