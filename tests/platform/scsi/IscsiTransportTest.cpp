#include "DriveCommands.h"

#include "platform/Errors.h"
#include "platform/scsi/Discovery.h"
#include "platform/scsi/DriveMedium.h"
#include "platform/scsi/IscsiTransport.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/TestFiles.h"
#include "support/tgt/TgtTarget.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace platform::scsi;
namespace mmc = platform::mmc;

namespace {

class IscsiUnit : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TgtTarget::Available())
            GTEST_SKIP() << "tgtd is missing";
        fTarget = std::make_unique<TgtTarget>();
    }
    void TearDown() override
    {
        ::unsetenv(kIscsiDrivesVariable);
        ::unsetenv(kSimulatedDrivesVariable);
    }
    std::unique_ptr<TgtTarget> fTarget;
    TempFolder fFolder;
};

TEST_F(IscsiUnit, TheUnitsAreListedAfterTheSimulatedDrivesAndOpenByTheirAddress)
{
    const std::string blank = fTarget->AddBlank(1);
    // Nothing listens on port 9 of the loopback interface.
    const std::string missing = "iscsi://127.0.0.1:9/iqn.2026-01.org.quilvar.test:none/1";
    const std::string state = (fFolder / "drive.state").string();
    ASSERT_EQ(CreateSimulatedMedium(state, MediumKind::kDvdPlusR, 4096), kNoErr);
    ::setenv(kSimulatedDrivesVariable, state.c_str(), 1);
    ::setenv(kIscsiDrivesVariable, (blank + "," + missing).c_str(), 1);

    std::vector<DriveInfo> drives;
    ASSERT_EQ(ListDrives(drives), kNoErr);
    ASSERT_GE(drives.size(), 3u);
    EXPECT_EQ(drives[0].node, state);
    EXPECT_EQ(drives[1].node, blank);
    EXPECT_EQ(drives[1].vendor, "IET");
    EXPECT_EQ(drives[1].model, "VIRTUAL-CDROM");
    EXPECT_FALSE(drives[1].simulated);
    EXPECT_EQ(drives[2].node, missing);
    EXPECT_TRUE(drives[2].model.empty());

    std::unique_ptr<Transport> transport;
    ASSERT_EQ(OpenDevice(drives[1].ref, true, transport), kNoErr);
    EXPECT_EQ(transport->Path(), blank);
    DriveCommands commands(*transport);
    std::vector<uint8_t> inquiry;
    ASSERT_TRUE(commands.In(Command::Make(mmc::kInquiry), inquiry, mmc::kInquiryLength, 4, 1).Ok());
    EXPECT_EQ(inquiry[0] & 0x1F, 0x05);  // an MMC device
    EXPECT_EQ(OpenDevice(drives[2].ref, false, transport), kErrNoSuchDrive);
    EXPECT_EQ(transport, nullptr);
}

TEST_F(IscsiUnit, ABurnThroughTheTransportLandsInTheBackingFileAndRefusalsCarryTheirSense)
{
    const std::string address = fTarget->AddBlank(1);
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(OpenIscsiTransport(address, true, transport), kNoErr);
    DriveCommands commands(*transport);
    // The first command after the login reports the reset (06/29/xx), as a drive after power-on does.
    Result ready = commands.TestUnitReady();
    if (!ready.Ok()) {
        EXPECT_EQ(ready.sense.key, mmc::kUnitAttention);
    }
    EXPECT_TRUE(commands.TestUnitReady().Ok());

    std::vector<uint8_t> data;
    // Nothing is written yet: reading the blank medium is refused with a sense key.
    const Result unwritten = commands.Read(0, 1, data);
    EXPECT_EQ(unwritten.error, kNoErr);
    EXPECT_EQ(unwritten.status, mmc::kStatusCheckCondition);
    EXPECT_NE(unwritten.sense.key, mmc::kNoSense);
    EXPECT_EQ(platform::scsi::ParseSense(unwritten.senseBytes).Code(), unwritten.sense.Code());

    std::vector<uint8_t> sectors = RandomBytes(16 * mmc::kSectorSize, 7);
    ASSERT_TRUE(commands.WriteBytes(0, sectors).Ok());
    ASSERT_TRUE(commands.Simple(mmc::kSynchronizeCache).Ok());
    // The track being written reads back only once it is closed; the simulated drive refuses it alike.
    EXPECT_TRUE(commands.Read(0, 16, data).Failed(mmc::kIllegalRequest, mmc::kAscLbaOutOfRange));
    ASSERT_TRUE(commands.Close(mmc::kCloseTrack, 1).Ok());
    ASSERT_TRUE(commands.Read(0, 16, data).Ok());
    EXPECT_TRUE(data == sectors);
    EXPECT_TRUE(ReadBytes(fTarget->BackingFile(1)) == sectors);
}

TEST_F(IscsiUnit, ALostConnectionFailsTheCommandAndEveryLaterOneAtOnce)
{
    const std::string address = fTarget->AddBlank(1);
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(OpenIscsiTransport(address, false, transport), kNoErr);
    DriveCommands commands(*transport);
    commands.TestUnitReady();
    fTarget->Kill();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(commands.TestUnitReady().error, kErrNoSuchDrive);
    EXPECT_EQ(commands.TestUnitReady().error, kErrNoSuchDrive);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(OpenIscsiTransport(address, false, transport), kErrNoSuchDrive);
}

TEST_F(IscsiUnit, ATargetThatStopsAnsweringFailsTheCommandWhenItsTimeIsUp)
{
    const std::string address = fTarget->AddBlank(1);
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(OpenIscsiTransport(address, false, transport), kNoErr);
    DriveCommands commands(*transport);
    commands.TestUnitReady();
    fTarget->Freeze();
    Command ready = Command::Make(mmc::kTestUnitReady);
    ready.timeoutMs = 2000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport->Execute(ready).error, kErrNoSuchDrive);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(commands.TestUnitReady().error, kErrNoSuchDrive);
}

// A stop of the job gives up a command the target leaves unanswered within a second or so, not at the
// command's time limit (a minute for a write); a target that answers finishes its command all the same.
// With tgtd frozen mid-write, a Stop took 52 s.
TEST_F(IscsiUnit, AStopGivesUpACommandTheTargetLeavesUnanswered)
{
    const std::string address = fTarget->AddBlank(1);
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(OpenIscsiTransport(address, false, transport), kNoErr);
    const StopCheckScope stop([] { return true; });
    DriveCommands commands(*transport);
    EXPECT_EQ(commands.TestUnitReady().error, kNoErr) << "a unit that answers is not given up";
    fTarget->Freeze();
    Command ready = Command::Make(mmc::kTestUnitReady);
    ready.timeoutMs = mmc::kTimeoutTransfer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport->Execute(ready).error, kErrUserCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The login is given up with it: what follows fails at once rather than waiting again.
    const auto after = std::chrono::steady_clock::now();
    EXPECT_EQ(commands.TestUnitReady().error, kErrNoSuchDrive);
    EXPECT_LT(std::chrono::steady_clock::now() - after, std::chrono::seconds(1));
    // A login to the target that does not answer is given up the same way.
    const auto login = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenIscsiTransport(address, false, transport), kErrUserCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - login, std::chrono::seconds(3));
}

TEST_F(IscsiUnit, TheDiscOfAUnitReadsAsItsImageAtAnyOffsetAndABlankOneAsNone)
{
    const std::vector<uint8_t> image = RandomBytes(300 * mmc::kSectorSize, 11);
    WriteBytes(fFolder / "rom.img", image);
    const std::string rom = fTarget->AddRom(2, fFolder / "rom.img");
    const std::string blank = fTarget->AddBlank(1);
    ::setenv(kIscsiDrivesVariable, (rom + "," + blank).c_str(), 1);
    ASSERT_TRUE(IsUnmountedDrive(rom));
    EXPECT_FALSE(IsUnmountedDrive((fFolder / "rom.img").string()));

    std::unique_ptr<platform::ByteSource> medium;
    ASSERT_EQ(OpenDriveMedium(rom, medium), kNoErr);
    EXPECT_EQ(medium->Length(), int64_t(image.size()));
    // Reads that start and end inside sectors, and one longer than a single command carries.
    const struct {
        int64_t offset;
        size_t length;
    } reads[] = {{0, 2048}, {1000, 70'000}, {2047, 2}, {int64_t(image.size()) - 5, 5}, {4096, 200 * 2048}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.offset);
        std::vector<uint8_t> into(read.length);
        ASSERT_EQ(medium->ReadAt(read.offset, into), kNoErr);
        EXPECT_TRUE(std::equal(into.begin(), into.end(), image.begin() + read.offset));
    }
    // The target, like the simulated drive, keeps the full table of contents for CDs; it refuses it with
    // the code of a bad field but the key of a drive that is not ready (02/24/00, not 05/24/00).
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(OpenIscsiTransport(rom, false, transport), kNoErr);
    DriveCommands commands(*transport);
    std::vector<uint8_t> toc;
    EXPECT_TRUE(commands.Toc(mmc::kTocFormatToc, toc).Ok());
    const Result full = commands.Toc(mmc::kTocFormatFullToc, toc);
    EXPECT_EQ(full.status, mmc::kStatusCheckCondition);
    EXPECT_EQ(full.sense.Code(), mmc::kAscInvalidFieldInCdb);

    std::vector<uint8_t> past(10);
    EXPECT_EQ(medium->ReadAt(int64_t(image.size()) - 5, past), kErrEndOfFile);

    EXPECT_EQ(OpenDriveMedium(blank, medium), kErrNoMedium);
    EXPECT_EQ(medium, nullptr);
}

}  // namespace
