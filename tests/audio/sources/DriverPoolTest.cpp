/*
 * Runs the static drive pool against two simulated drives, whose media are kept in state files
 * named by an environment variable. The fixture writes those files, sets the variable and builds
 * the pool anew for each test, because both the variable and the pool belong to the whole process.
 * The tests take a drive by its index and use its driver reference to reach the table of contents,
 * the disc id and the identification. The last test changes a state file on disk and then rebuilds
 * the pool.
 */
#include "audio/sources/DriverIdentification.h"
#include "audio/sources/UCDDriverPool.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using platform::scsi::MediumKind;

// The drive pool over two simulated drives: a DVD-RAM of 8,000 sectors and a DVD+R.
class DriverPool : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and skips the test body, so no test runs on a half-made
        // medium.
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fRam.string(), MediumKind::kDvdRam, 8000), kNoErr);
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fPlusR.string(), MediumKind::kDvdPlusR, 4096),
                  kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, (fRam.string() + "," + fPlusR.string()).c_str(),
                 1);
        // The variable must be set before the pool is built. Disposing first drops drives left by
        // an earlier user of the pool.
        UCDDriverPool::DisposePool();
        UCDDriverPool::InitPool(true);
    }
    void TearDown() override
    {
        UCDDriverPool::DisposePool();
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }

    // Must stay the first member: both paths below are initialised from it.
    TempFolder fFolder;
    std::filesystem::path fRam = fFolder / "ram.state";
    std::filesystem::path fPlusR = fFolder / "plusr.state";
};

TEST_F(DriverPool, FindsTheDrivesAndTheDiscInEach)
{
    ASSERT_EQ(UCDDriverPool::NumDrivers(), 2);
    CCDDriver* ram = UCDDriverPool::NthDriver(0);
    ASSERT_NE(ram, nullptr);
    // Two drives have indexes 0 and 1, so an index equal to the count gives null.
    EXPECT_EQ(UCDDriverPool::NthDriver(2), nullptr);
    EXPECT_TRUE(ram->IsDVDRAM());

    const CTOC* toc = UCDDriverPool::TOCFromDriver(ram->GetDriver());
    ASSERT_NE(toc, nullptr);
    ASSERT_EQ(toc->GetNumTracks(), 1);
    EXPECT_TRUE(toc->IsMadeForDVD());
    EXPECT_EQ(toc->DiscSize(), 8000);
    EXPECT_EQ(toc->GetMediaType(), int16_t(TDriver::kMediaDvdRam));

    // No audio tracks; 8,000 + 150 blocks is 01:48:50.
    const uint32_t id = UCDDriverPool::DiscIDFromDriver(ram->GetDriver());
    // Read by bytes: 00 audio tracks, 0x01 minute, 0x30 = 48 seconds, 0x32 = 50 frames.
    EXPECT_EQ(id, 0x00013032u);
    EXPECT_TRUE(UCDDriverPool::DiscIsOnline(id));
    EXPECT_EQ(UCDDriverPool::CDDriverFromDiscID(id), ram);
    EXPECT_EQ(UCDDriverPool::CDDriverFromDiscID(0), nullptr);
    int32_t start = -1, stop = -1;
    EXPECT_FALSE(UCDDriverPool::GetTrackStartStop(id, 1, start, stop));  // a data track
    EXPECT_FALSE(UCDDriverPool::GetTrackStartStop(id, 0, start, stop));
    EXPECT_FALSE(UCDDriverPool::DiscIsOnline(0x12345678));
    EXPECT_EQ(UCDDriverPool::CDDriverFromDiscID(0), nullptr);
    // An unknown disc still gets an answer, track 1, not an error or 0.
    EXPECT_EQ(UCDDriverPool::FirstAudioTrackNum(0x12345678), 1);
    EXPECT_FALSE(UCDDriverPool::Eject(TDriver::Null));
}

TEST_F(DriverPool, ADriveAtRestKeepsItsDiscIdAndThePreferredDriveFollowsItsIdentification)
{
    CCDDriver* ram = UCDDriverPool::NthDriver(0);
    ASSERT_NE(ram, nullptr);
    const uint32_t id = UCDDriverPool::DiscIDFromDriver(ram->GetDriver());
    // Each call answers the state before it: false when the rest begins, true when it ends.
    EXPECT_FALSE(UCDDriverPool::Quiescence(ram->GetDriver(), true));
    EXPECT_FALSE(ram->CheckCD());
    EXPECT_EQ(ram->GetDiscID(), id);
    EXPECT_TRUE(UCDDriverPool::Quiescence(ram->GetDriver(), false));

    UCDDriverPool::SetPreferredDriver(1);
    EXPECT_EQ(UCDDriverPool::GetPreferredDriver(), 1);
    // There is no drive 5, so the earlier choice of 1 stays.
    UCDDriverPool::SetPreferredDriver(5);
    EXPECT_EQ(UCDDriverPool::GetPreferredDriver(), 1);
    TDriver preferred;
    // The identification's type is declared beside another DeviceRef than the drive layer's.
    CStoredIdentification stored;
    tCDDriverIdentification& ident = stored.Get();
    UCDDriverPool::GetPreferredDriverInfo(preferred, ident);
    EXPECT_EQ(preferred, UCDDriverPool::NthDriver(1)->GetDriver());
    EXPECT_EQ(IdentificationBytes(ident)[0], 6);                    // a disk image
    EXPECT_EQ(UCDDriverPool::FindDriver(TDriver::Null, ident), 0);  // both drives match equally: the first
    // Identification alone would lead to drive 0, as the lookup above shows; the choice of drive 1
    // must survive all the same.
    UCDDriverPool::InitPool(true);
    EXPECT_EQ(UCDDriverPool::GetPreferredDriver(), 1);
    EXPECT_EQ(UCDDriverPool::GetBusDescription(0).UTF8(), "Disk image");
    EXPECT_EQ(UCDDriverPool::GetDriveDescription(0).UTF8(),
              "Disk image " + UCDDriverPool::GetMechanismDescription(0).UTF8());
}

// A drive with its tray open has an empty table, whose disc id is 0: that is no disc online.
TEST_F(DriverPool, NoDiscIsOnlineThroughAnEmptyDrive)
{
    platform::scsi::SimulatedState state;
    ASSERT_EQ(platform::scsi::ReadStateFile(fPlusR.string(), state), kNoErr);
    // Only this field changes; the rest of the state is written back as it was read.
    state.loaded = false;
    ASSERT_EQ(platform::scsi::WriteStateFile(fPlusR.string(), state), kNoErr);
    UCDDriverPool::DisposePool();
    UCDDriverPool::InitPool(true);
    ASSERT_EQ(UCDDriverPool::NumDrivers(), 2);
    EXPECT_EQ(UCDDriverPool::DiscIDFromDriver(UCDDriverPool::NthDriver(1)->GetDriver()), 0u);
    // A lookup by id 0 does find the empty drive, so DiscIsOnline cannot take a driver found as
    // proof of a disc.
    EXPECT_NE(UCDDriverPool::DriverFromDiscID(0), TDriver::Null) << "the empty drive has id 0";
    EXPECT_FALSE(UCDDriverPool::DiscIsOnline(0));
}

}  // namespace
