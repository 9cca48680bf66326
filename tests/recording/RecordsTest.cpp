/*
 * Tests the small records of recording: batched progress, CD-Text, recorder settings, media
 * information and the reader of raw image files. Input is built by hand in its stored form, passed
 * through the class under test, and compared field by field or as a list of calls. Progress calls
 * gather in the proxy until Replay() hands them to a logging target. The settings tests need the
 * global preferences, which their fixture installs and removes.
 */
#include "audio/sources/CDTextGroup.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/CDNSSDParser.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"
#include "recording/CReader.h"
#include "recording/CRecorderSettings.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes down every call it gets.
class CallLog : public CProgressIndicator {
public:
    void SetTotalToDo(int64_t total) override { Add("total " + std::to_string(total)); }
    void UpdateProgress(int64_t delta) override { Add("delta " + std::to_string(delta)); }
    void SetProgress(int64_t done) override { Add("done " + std::to_string(done)); }
    void DelayProgressUpdate() override { Add("delay"); }
    void UpdateQtzString() override { Add("idle"); }
    void SetString(const TCFString& text, bool writing) override
    {
        Add("text " + text.UTF8() + (writing ? " writing" : ""));
    }
    void SetIndString(int16_t list, int16_t index) override
    {
        Add("list " + std::to_string(list) + "/" + std::to_string(index));
    }
    void SetMediaStructureType(uint8_t type) override { Add("media " + std::to_string(type)); }
    void StartCounting(int64_t first, int64_t total) override
    {
        Add("count " + std::to_string(first) + "/" + std::to_string(total));
    }
    void UpdateCounter(int64_t delta) override { Add("counter+ " + std::to_string(delta)); }
    void SetTimer(double rate) override { Add("rate " + std::to_string(int(rate))); }
    // Throws only while the test has set fCancel, which plays the part of the user's cancel.
    void CheckCancelCondition() override
    {
        if (fCancel)
            throw LException(kErrUserCanceled);
    }
    void Add(const std::string& call) { fCalls.push_back(call); }
    std::vector<std::string> fCalls;
    bool fCancel = false;
};

TEST(ProgressReplay, ReplaysTheLatestOfEachCallInItsFixedOrder)
{
    // The proxy keeps a pointer to the log, so the log is declared first and outlives it.
    CallLog log;
    CThreadSafeProgressIndicator proxy(&log);
    proxy.SetTotalToDo(100);
    proxy.SetTimer(700);
    proxy.SetMediaStructureType(3);
    // Steps add up over the batch, and an absolute position set between them does not clear them:
    // 5 here and 7 below are replayed as one step of 12, after the position 10.
    proxy.UpdateProgress(5);
    proxy.SetString(TCFString("first"), false);
    proxy.SetProgress(10);
    proxy.StartCounting(1, 4);
    proxy.UpdateCounter(2);
    proxy.UpdateProgress(7);
    proxy.SetIndString(204, 23);
    proxy.DelayProgressUpdate();
    proxy.SetString(TCFString("second"), true);
    proxy.SetString(TCFString(), false);  // an empty text leaves the last one
    proxy.SetTotalToDo(0);                // and a zero total the last total
    proxy.SetTimer(0);
    // The order of replay does not follow the order of the calls: the rate was set second and
    // comes out ninth. Of the two texts only the later is left, and a rate of 0 does not replace
    // the 700.
    proxy.Replay();
    EXPECT_THAT(log.fCalls,
                testing::ElementsAre("total 100", "done 10", "text second writing", "list 204/23", "delay",
                                     "delta 12", "count 1/4", "counter+ 2", "rate 700", "media 3"));
    log.fCalls.clear();
    // A replay empties the batch, and an empty batch reaches the target as a single idle update.
    proxy.Replay();
    EXPECT_THAT(log.fCalls, testing::ElementsAre("idle"));
}

// A new total begins a new count on the target; what the batch held of the count before it (progress,
// rate) is not replayed after it, as if it were part of the new one.
TEST(ProgressReplay, ANewTotalLeavesBehindTheProgressAndRateOfTheCountBefore)
{
    CallLog log;
    CThreadSafeProgressIndicator proxy(&log);
    proxy.SetProgress(9000);
    proxy.UpdateProgress(40);
    proxy.SetTimer(700);
    proxy.SetString(TCFString("Writing"), true);
    // Drops the 9000, the 40 and the rate of 700 gathered so far but keeps the text. The step
    // replayed is therefore 7 and not 47.
    proxy.SetTotalToDo(20000);
    proxy.UpdateProgress(7);
    proxy.Replay();
    EXPECT_THAT(log.fCalls, testing::ElementsAre("total 20000", "text Writing writing", "delta 7"));
}

TEST(ProgressReplay, ACancelOfTheTargetReachesTheWorkers)
{
    CallLog log;
    CThreadSafeProgressIndicator proxy(&log);
    // No cancel has been seen yet, so this must not throw.
    proxy.CheckCancelCondition();
    log.fCancel = true;
    // The proxy learns of a cancel only here, when it asks its target. The exception does not
    // leave Replay(); it is raised at the next check on the proxy, where a worker would meet it.
    proxy.Replay();
    EXPECT_THROW(proxy.CheckCancelCondition(), LException);
}

// CD-Text packs of one block: `texts` run through packs of `type`, twelve characters each.
std::vector<uint8_t> Packs(uint8_t type, const std::string& texts, int lastTrack)
{
    std::vector<uint8_t> packs;
    uint8_t sequence = 0;
    int track = 0;
    for (size_t at = 0; at < texts.size(); at += 12) {
        // A pack is 18 bytes: four of header, twelve of text and two at the end that stay zero.
        // The header names the track that the first character belongs to, so it is filled in
        // before the zeros of this pack are counted.
        uint8_t pack[18] = {type, uint8_t(track), sequence++, 0};
        for (size_t i = 0; i < 12; ++i)
            pack[4 + i] = at + i < texts.size() ? uint8_t(texts[at + i]) : 0;
        // Each zero ends one text and moves on to the next track. In the titles used below, the
        // second pack holds "Long", "First" and a tab with two zeros between them, so the third
        // pack starts at track 2.
        for (size_t i = 0; i < 12 && at + i < texts.size(); ++i)
            if (texts[at + i] == '\0')
                ++track;
        packs.insert(packs.end(), pack, pack + 18);
    }
    // The size pack gives the first and last track of the block, here 1 and lastTrack. Passing 0
    // leaves it out, so that further packs can be appended to a block that already has one.
    if (lastTrack > 0) {
        uint8_t size[18] = {0x8F, 0, sequence, 0, 0, 1, uint8_t(lastTrack)};
        packs.insert(packs.end(), size, size + 18);
    }
    return packs;
}

TEST(CDText, FindsTheTextsOfTheDiscAndEachTrackAcrossPacks)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string of the full length; as a plain literal the text would end
    // at its first zero.
    std::vector<uint8_t> packs = Packs(0x80, "Album Title Long\0First\0\t\0"s, 2);
    const std::vector<uint8_t> performers = Packs(0x81, "Band\0Singer\0"s, 0);
    packs.insert(packs.end(), performers.begin(), performers.end());
    // The header of READ TOC format 5 in front.
    packs.insert(packs.begin(), {0, uint8_t(packs.size() + 2), 0, 0});
    // The data is 94 bytes: four packs for the titles and their size and one for the performers
    // make 90, with four bytes of header in front. The length in that header is 92, as it does not
    // count its own two bytes.
    const CDTextGroup group(packs.data(), int32_t(packs.size()));
    EXPECT_EQ(group.fNumTracks, 2);
    EXPECT_EQ(group.GetTitle(0).UTF8(), "Album Title Long");
    EXPECT_EQ(group.GetTitle(1).UTF8(), "First");
    EXPECT_EQ(group.GetTitle(2).UTF8(), "First");  // a tab repeats the track before
    EXPECT_EQ(group.GetArtist(1).UTF8(), "Singer");
    // A track beyond the last one gives an empty text and no failure.
    EXPECT_EQ(group.GetPackString(3, 0x80).UTF8(), "");
    EXPECT_EQ(CDTextGroup(nullptr, 0).fNumTracks, 0);
}

class RecorderSettings : public testing::Test {
protected:
    void SetUp() override
    {
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = fPrefs.get();
        // Both values are unlike what a reader would expect from unset fields, so a test can see
        // that they came from the preferences.
        gPrefs->SetDVDWriteSpeed(8);
        gPrefs->SetVerifyData(true);
    }
    // The global is a plain pointer to the fixture's object, so it is cleared before that object
    // is destroyed.
    void TearDown() override { gPrefs = nullptr; }
    std::unique_ptr<CVeskoPrefs> fPrefs;
};

class Copies : public IDiscCopies {
public:
    int32_t GetNumCopies() override { return fCopies; }
    void SetNumCopies(int32_t copies) override { fCopies = copies; }
    int32_t fCopies = 0;
};

TEST_F(RecorderSettings, ATextWithoutKeysGivesThePreferencesOneCopyAndNoSimulation)
{
    // The braces are needed: with round brackets this line would declare a function.
    const CRecorderSettings settings{TCFString()};
    EXPECT_EQ(settings.fSpeedDVD, 8);
    EXPECT_TRUE(settings.fVerifyData);
    EXPECT_EQ(settings.fNumCopies, 1);
    EXPECT_FALSE(settings.fSimulationMode);
}

TEST_F(RecorderSettings, CopiesThatAreNoNumberOrZero)
{
    // Each entry starts with a byte that holds its length: "NumCopies=abc" has 13 characters,
    // hence \x0d, and "NumCopies=0" has 11. A hex escape takes in every hex digit that follows, so
    // a key starting with A to F would need the literal split after the length.
    CRecorderSettings bad(TCFString(std::string("\x0dNumCopies=abc")));
    EXPECT_EQ(bad.fNumCopies, 1);
    CRecorderSettings zero(TCFString(std::string("\x0bNumCopies=0")));
    EXPECT_EQ(zero.fNumCopies, 0);
    Copies disc;
    // Zero copies are kept as read and raised to one only when saved.
    zero.SaveToPrefs(&disc);
    EXPECT_EQ(disc.fCopies, 1);
}

TEST_F(RecorderSettings, SerialisesTheThirteenEntriesInOrderAndReadsThemBack)
{
    // Without a text the settings do not consult the preferences: the DVD speed is 0 although the
    // fixture set 8.
    CRecorderSettings settings;
    EXPECT_TRUE(settings.fCatalogSettings);
    EXPECT_EQ(settings.fSpeedDVD, 0);
    settings.fSpeedCD = -1;
    settings.fWriteDAO = true;
    const CDNSSDParser parser(settings.Serialize());
    // Stops the test here if the count is wrong, because entry 12 is read below.
    ASSERT_EQ(parser.GetCount(), 13);
    EXPECT_EQ(parser.GetTuple(0).Format().UTF8(), "SpeedCD=-1");
    EXPECT_EQ(parser.GetTuple(12).Key().UTF8(), "ShowLabelReminder");
    const CRecorderSettings back(settings.Serialize());
    EXPECT_EQ(back.fSpeedCD, -1);
    EXPECT_TRUE(back.fWriteDAO);
    // The stored 0 has to win over the preference of 8, because the key is present in the text.
    EXPECT_EQ(back.fSpeedDVD, 0);
}

TEST(RecorderMediaInfo, MissingKeysTakeTheirDefaults)
{
    const CRecorderMediaInfo info(TCFString(std::string("\x0cMediaType=20")));
    EXPECT_EQ(info.fTestUnitReadyResult, 1);
    EXPECT_EQ(info.fMediaType, 20);
    EXPECT_FALSE(info.fIsBlank || info.fIsWritable || info.fIsErasable);
    EXPECT_EQ(info.fFreeSectors, 0);
    CRecorderMediaInfo changed = info;
    changed.fFreeSectors = 5;
    EXPECT_TRUE(changed != info);
    EXPECT_TRUE(CRecorderMediaInfo(changed.Serialize()) == changed);
}

}  // namespace

namespace {

TEST(ImageFileReader, ReadsBlocksAfterThePregapAndUndoesScrambling)
{
    TempFolder folder;
    const std::string image = (folder / "raw.bin").string();
    // Two pregap blocks and three raw sectors of zeros, scrambled by the ECMA-130 register in Python.
    ShellOutput("python3 -c " + Quoted(R"(
import sys
reg, table = 1, []
for i in range(2340):
    b = 0
    for bit in range(8):
        b |= (reg & 1) << bit
        fb = (reg ^ (reg >> 1)) & 1
        reg = (reg >> 1) | (fb << 14)
    table.append(b)
sector = bytes([0] + [0xFF] * 10 + [0]) + bytes(table)
open(sys.argv[1], 'wb').write(bytes(2 * 2352) + sector * 3)
)") + " " + Quoted(image));
    auto* file = new CBigFile(TFSSpec::FromPOSIXPath(image), false);
    file->Open(kFileReadPermission);
    CImageFileReader reader(file, 2352, 0, -1, true);
    // The file has five blocks. With the first two hidden, block 0 of the reader is the third
    // block of the file and three are left.
    reader.SetPregap(2);
    EXPECT_EQ(reader.GetNumBlocks(), 3);
    std::vector<uint8_t> raw(2 * 2352);
    reader.ReadBlocks(1, 2, raw.data());
    // The sector data is all zeros, so the stored bytes are the register's own output. They start
    // at byte 12, after the sync field.
    EXPECT_EQ(raw[12], 0x01);  // the register's first bytes, as stored
    EXPECT_EQ(raw[13], 0x80);
    reader.SetIsScrambled(1);
    reader.ReadBlocks(1, 2, raw.data());
    EXPECT_TRUE(std::all_of(raw.begin() + 12, raw.begin() + 2352, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(raw[2352 + 1], 0xFF);  // the sync field is not scrambled
    // Only block 2 exists of the two asked for, and the read fails as a whole.
    EXPECT_EQ(ErrorOf([&] { reader.ReadBlocks(2, 2, raw.data()); }), kErrEndOfFile);
    // Cut after it was opened, as a download that is replaced under a burn: the failure names the image.
    std::filesystem::resize_file(image, 3 * 2352);
    std::string said;
    try {
        // The shortened file ends after block 0, so block 1 is no longer there to read.
        reader.ReadBlocks(1, 2, raw.data());
    } catch (const LException& failure) {
        said = failure.GetErrorString().UTF8();
    }
    // If nothing was thrown, the text is still empty and this check fails as well.
    EXPECT_NE(said.find("“" + image + "” could not be read"), std::string::npos) << said;
}

}  // namespace
