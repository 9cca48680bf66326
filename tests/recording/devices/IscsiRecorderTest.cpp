/*
 * Burns, verifies and reads discs on an emulated DVD drive served over iSCSI, then repeats the
 * burn with the medium altered, the disc closed, the write cancelled or the target killed or
 * frozen. The fixture starts a target for each test. Open puts a unit's address in an environment
 * variable, scans for devices and creates the recorder from the first one found, so a test must
 * open a unit before it writes. Write burns through that recorder, while Backing reads the unit's
 * file directly and so judges the result apart from what the drive reports.
 */
#include "support/recording/RecordingFixtures.h"

#include "core/CProgressIndicator.h"
#include "platform/Errors.h"
#include "platform/scsi/IscsiTransport.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/TDriver.h"
#include "recording/CChunk.h"
#include "recording/devices/CDVDRecorder.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UDevices.h"
#include "recording/devices/UMMC3.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/tgt/TgtTarget.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace mmc = platform::mmc;

// The recorders burn and read through tgt's emulated DVD drive: a drive model that we did not write,
// whose refusals and answers are not ours.
namespace {

constexpr int64_t kSectors = 300;
constexpr int kBlankLun = 1;
constexpr int kRomLun = 2;

class IscsiRecorder : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TgtTarget::Available())
            GTEST_SKIP() << "tgtd is missing";
        StartThreadLayer();
        // The ring of chunks is made anew for each test and lives as long as the fixture, so it
        // outlasts the recorder, which TearDown destroys first.
        fRing = std::make_unique<CDiscChunks>(16, 4);
        fSavedWait = UMMC::GetBusyWait();
        // The busy wait is shared static state, so the old value is saved first and TearDown puts
        // it back for the tests that follow.
        UMMC::SetBusyWait({5000, 1});
        fTarget = std::make_unique<TgtTarget>();
    }
    void TearDown() override
    {
        // The recorder goes before the target, so it is not destroyed after the drive it was
        // opened on.
        fRecorder.reset();
        UMMC::SetBusyWait(fSavedWait);
        ::unsetenv(platform::scsi::kIscsiDrivesVariable);
        fTarget.reset();
    }
    // The recorder of the one unit at `address`, the only drive listed.
    void Open(const std::string& address)
    {
        // A test may call Open twice; the earlier recorder is destroyed before the devices are
        // scanned again.
        fRecorder.reset();
        ::setenv(platform::scsi::kIscsiDrivesVariable, address.c_str(), 1);
        ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
        ASSERT_GE(UDeviceList::NumDevices(), 1);
        fDevice = UDeviceList::NthDevicePtr(0)->fDevice;
        fRecorder = CMMCDrive::Create(fDevice);
        ASSERT_NE(fRecorder, nullptr);
    }
    void OpenBlank() { Open(fTarget->AddBlank(kBlankLun)); }
    int32_t Write(CRecordableDisc& disc, CProgressIndicator* progress = nullptr)
    {
        // The disc is prepared on each call, so one disc object can be passed in more than once.
        disc.PrepareToWrite(nullptr);
        return fRecorder->WriteDisc(&disc, true, false, progress);
    }
    std::vector<uint8_t> Backing() { return ReadBytes(fTarget->BackingFile(kBlankLun)); }

    std::unique_ptr<TgtTarget> fTarget;
    std::unique_ptr<CDiscChunks> fRing;
    std::unique_ptr<CMMCDrive> fRecorder;
    DeviceRef fDevice{};
    UMMC::tBusyWait fSavedWait;
};

TEST_F(IscsiRecorder, TheBlankUnitIsADvdPlusRThatTakesADiscAndReadsItBack)
{
    OpenBlank();
    auto* drive = dynamic_cast<CDVDRecorder*>(fRecorder.get());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(fRecorder->TestUnitReady(), kUnitReady);
    EXPECT_EQ(drive->GetCurrentProfile(), mmc::kProfileDvdPlusR);
    EXPECT_EQ(fRecorder->GetMediaType(), kMediaDVDPlusR);
    // blank and erasable start at the opposite of the expected answer, so a call that reports
    // success but leaves them untouched fails the test.
    bool appendable = false, blank = false, erasable = true;
    EXPECT_EQ(fRecorder->GetDiscStatus(appendable, blank, erasable), kNoErr);
    EXPECT_TRUE(blank);
    EXPECT_FALSE(erasable);
    int64_t free = 0;
    EXPECT_EQ(fRecorder->GetFreeSpace(&free), kNoErr);
    EXPECT_GE(free, kSectors);

    PatternDisc disc(kSectors, false);
    ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
    EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kNoErr) << fRecorder->GetLastMessage().UTF8();
    // The 300 sectors, 614400 bytes, are compared with the target's own file, so a matching
    // mistake in writing and reading back cannot hide.
    EXPECT_TRUE(Backing() == ExpectedImage(kSectors));
    EXPECT_EQ(fRecorder->GetDiscStatus(appendable, blank, erasable), kNoErr);
    EXPECT_FALSE(blank);
    EXPECT_FALSE(appendable);
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
}

TEST_F(IscsiRecorder, AFlippedByteInTheBackingFileFailsVerify)
{
    OpenBlank();
    PatternDisc disc(kSectors, false);
    ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
    {
        // Opening for both reading and writing keeps the file's contents, where writing alone
        // would truncate it. The inner block closes the stream, which flushes the changed byte
        // before the drive is asked to verify.
        std::fstream medium(fTarget->BackingFile(kBlankLun), std::ios::in | std::ios::out | std::ios::binary);
        medium.seekp(123 * 2048 + 77);
        // The byte lies at offset 251981, inside sector 123, so an image of 124 sectors is just
        // long enough to look it up. Flipping one bit of the expected value guarantees a
        // difference.
        medium.put(char(ExpectedImage(124)[123 * 2048 + 77] ^ 0x01));
    }
    EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kErrVerifyMismatch);
    // The mismatch is reported as a sector number, not a byte offset: 251981 / 2048 gives 123.
    EXPECT_EQ(fRecorder->GetVerifyMismatch(), 123);
}

TEST_F(IscsiRecorder, ASecondBurnOnTheClosedDiscIsRefusedAndChangesNothing)
{
    const std::string address = fTarget->AddBlank(kBlankLun);
    Open(address);
    PatternDisc first(kSectors, false);
    ASSERT_EQ(Write(first), kNoErr) << fRecorder->GetLastMessage().UTF8();
    const std::vector<uint8_t> written = Backing();
    // The closed disc in the same unit, as a program started later finds it.
    Open(address);
    PatternDisc second(kSectors, false);
    // The refusal comes as too little room on the medium, and the comparison with the earlier
    // snapshot shows that nothing was written before it.
    EXPECT_EQ(Write(second), kErrMediumTooSmall);
    EXPECT_TRUE(Backing() == written);
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
}

// Runs `action` once the write has gone some way.
class AfterSectors : public CProgressIndicator {
public:
    AfterSectors(int64_t sectors, std::function<void()> action) : fLeft(sectors), fAction(std::move(action))
    {
    }
    // Progress is only counted here; the action waits for the next cancel check. With 500 sectors
    // to go and steps of 16, the count reaches -12 after 32 steps, and the check after that fires.
    void UpdateProgress(int64_t delta) override { fLeft -= delta; }
    void CheckCancelCondition() override
    {
        if (fLeft <= 0 && fAction) {
            // The action is taken out and the member cleared before the call, so it runs once even
            // if it throws or if the check is entered again. The explicit null is needed because a
            // moved-from std::function may still hold something.
            auto action = std::move(fAction);
            fAction = nullptr;
            action();
        }
    }

private:
    int64_t fLeft = 0;
    std::function<void()> fAction;
};

TEST_F(IscsiRecorder, ATargetThatDiesDuringTheWriteFailsTheBurnInBoundedTime)
{
    OpenBlank();
    // 4000 sectors leave most of the write still to do when the action fires at 500.
    PatternDisc disc(4000, false);
    AfterSectors kill(500, [this] { fTarget->Kill(); });
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = Write(disc, &kill);
    // Which error comes back is left open, since it depends on the command that was under way; the
    // test asks for a failure, a message and an end within two minutes.
    EXPECT_NE(result, kNoErr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    EXPECT_FALSE(fRecorder->GetLastMessage().UTF8().empty());
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
}

TEST_F(IscsiRecorder, ACancelledWriteStopsAndGivesTheDriveBack)
{
    OpenBlank();
    PatternDisc disc(4000, false);
    // The exception leaves the progress callback in the middle of the burn, and WriteDisc must
    // turn it into a result code instead of letting it reach the test.
    AfterSectors cancel(500, [] { LException::Throw(kErrUserCanceled); });
    EXPECT_EQ(Write(disc, &cancel), kErrUserCanceled);
    EXPECT_TRUE(fRecorder->IsCancelled());
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
    // The unit still answers after the cancel.
    EXPECT_EQ(fRecorder->TestUnitReady(), kUnitReady);
}

// The user's Stop while the target has stopped answering ends the write within two seconds, whatever
// command was waiting, and the drive is given back; it took 52 s, the write command's time limit.
TEST_F(IscsiRecorder, AStopWhileTheTargetIsFrozenEndsTheWriteAtOnce)
{
    OpenBlank();
    PatternDisc disc(4000, false);
    std::chrono::steady_clock::time_point stoppedAt;
    AfterSectors freeze(500, [this, &stoppedAt] {
        fTarget->Freeze();
        // The clock is read after the freeze and before the cancel, so the two seconds cover the
        // cancel itself but not the time taken to freeze the target.
        stoppedAt = std::chrono::steady_clock::now();
        fRecorder->CancelZiva();
    });
    EXPECT_EQ(Write(disc, &freeze), kErrUserCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(2));
    EXPECT_TRUE(fRecorder->IsCancelled());
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
}

TEST_F(IscsiRecorder, TheRomUnitIsADvdRomOfItsImagesSize)
{
    TempFolder folder;
    const std::vector<uint8_t> image = ExpectedImage(kSectors);
    WriteBytes(folder / "rom.img", image);
    Open(fTarget->AddRom(kRomLun, folder / "rom.img"));
    auto* drive = dynamic_cast<CDVDRecorder*>(fRecorder.get());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetCurrentProfile(), mmc::kProfileDvdRom);
    bool appendable = true, blank = true, erasable = true;
    EXPECT_EQ(fRecorder->GetDiscStatus(appendable, blank, erasable), kNoErr);
    EXPECT_FALSE(blank);
    EXPECT_FALSE(appendable);
    std::vector<uint8_t> sector(2048);
    // The last sector, number 299, is read because a size that is off by one shows up there first.
    fRecorder->ReadSectors(kSectors - 1, 1, 2048, sector.data());
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), image.end() - 2048));

    const TDriver driver = TDriver::GetDeviceDriver(fDevice);
    TDriverMediaInfo info;
    ASSERT_EQ(driver.GetMediaInfo(info), kNoErr);
    // The driver gives a count of blocks, 300, not the address of the last one, 299.
    EXPECT_EQ(info.blockCount, uint64_t(kSectors));
    EXPECT_EQ(info.mediaType, TDriver::kMediaDvdRom);
}

}  // namespace
