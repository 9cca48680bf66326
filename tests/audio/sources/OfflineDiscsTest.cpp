// Whether the drives can read the audio of a CD while a disc is written, and the test of a drive.
#include "support/AudioCD.h"

#include "audio/sources/UGreatestHits.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

namespace {

// Records the messages; the list of discs is never reached in these tests.
class Windows : public IOfflineDiscWindows {
public:
    Windows() { UGreatestHits::SetWindows(this); }
    ~Windows() override { UGreatestHits::SetWindows(nullptr); }
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        EXPECT_EQ(list, UGreatestHits::kStrings);
        fMessages.push_back(index);
        fDrive = params[1].UTF8();
    }
    void AskForDisc(uint32_t, const TCFString&) override {}
    bool ShowOfflineDiscs(const std::vector<uint32_t>&) override
    {
        ADD_FAILURE() << "the list was shown";
        return true;
    }
    std::vector<int16_t> fMessages;
    std::string fDrive;
};

// The recorder writes with the pool's only drive.
class WritesWith : public IWriteInProgress {
public:
    explicit WritesWith(const TDriver& drive) : fDrive(drive) { UGreatestHits::SetWriteInProgress(this); }
    ~WritesWith() override { UGreatestHits::SetWriteInProgress(nullptr); }
    bool MainIsWriting() override { return true; }
    bool ReallyWriting() override { return true; }
    TDriver GetRecorderDriver() override { return fDrive; }
    bool ConfirmCancelWrite() override { return false; }

private:
    TDriver fDrive;
};

TEST(OfflineDiscs, TooFewDrivesRefuseTheWriteBeforeTheListIsShown)
{
    Windows windows;
    {
        TitlesHome home;
        EXPECT_EQ(ErrorOf([] { UGreatestHits::RunOfflineItemsDLOG({7}); }), 1);
    }
    AudioCD cd({"synth 1 pinknoise"});
    {
        WritesWith write(cd.Driver());
        EXPECT_EQ(ErrorOf([] { UGreatestHits::ReportOfflineItems({7, 9}); }), 1);
        EXPECT_EQ(UGreatestHits::DriveForTheDisc(), TDriver::Null) << "the only drive writes";
    }
    EXPECT_EQ(windows.fMessages,
              (std::vector<int16_t>{UGreatestHits::kStrNoDrive, UGreatestHits::kStrOnlyDrive}));
    UGreatestHits::ReportOfflineItems({});  // nothing missing: nothing to ask
    EXPECT_EQ(UGreatestHits::DriveForTheDisc(), cd.Driver());
}

TEST(OfflineDiscs, ADriveIsTestedOnTheFirstAudioTrackOfItsDisc)
{
    Windows windows;
    AudioCD cd({"synth 1 pinknoise", "synth 1 pinknoise"});
    UGreatestHits::TestDriver(0);
    EXPECT_EQ(windows.fDrive, UCDDriverPool::GetDriveDescription(0).UTF8());
    platform::scsi::SimulatedState state;
    ASSERT_EQ(platform::scsi::ReadStateFile(cd.State().string(), state), kNoErr);
    // The first block of track 1 fails, however often it is read.
    state.readErrors = {0};
    ASSERT_EQ(platform::scsi::WriteStateFile(cd.State().string(), state), kNoErr);
    UGreatestHits::TestDriver(0);
    EXPECT_EQ(windows.fMessages,
              (std::vector<int16_t>{UGreatestHits::kStrReadsAudio, UGreatestHits::kStrNoAudio}));

    // A disc without audio comes out, and the user is asked for an audio CD.
    windows.fMessages.clear();
    state.tracks[0].audio = state.tracks[1].audio = false;
    ASSERT_EQ(platform::scsi::WriteStateFile(cd.State().string(), state), kNoErr);
    UCDDriverPool::DisposePool();  // another disc of the same size: the pool would not see the change
    UCDDriverPool::InitPool(true);
    UGreatestHits::TestDriver(0);
    EXPECT_EQ(windows.fMessages, (std::vector<int16_t>{UGreatestHits::kStrDataCD}));
    ASSERT_EQ(platform::scsi::ReadStateFile(cd.State().string(), state), kNoErr);
    EXPECT_FALSE(state.loaded);
}

}  // namespace
