/*
 * Tests how drives are found, named, opened and driven, from the parsing of system tables up to
 * TDriver and the command-line tool. The parsers get literal text or a made-up sysfs tree, and the
 * transport test puts a function in place of the kernel call, so neither needs hardware. The
 * Drives fixture creates two simulated media and names their state files in an environment
 * variable that ListDrives reads. The references from that list then open a TDriver or a
 * Transport. State files are what the tests, the drives and the tool share, so a change made
 * through one shows through the others.
 */
#include "DriveCommands.h"

#include "platform/Errors.h"
#include "platform/scsi/Discovery.h"
#include "platform/scsi/MountMap.h"
#include "platform/scsi/SgTransport.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/TDriver.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform::scsi;
namespace mmc = platform::mmc;

TEST(ScsiMountMap, TheTableGivesDevicesMountPointsAndSources)
{
    // Eight lines, of which five parse. The last three are dropped without spoiling the rest: one
    // without fields, one whose major number is no number, and one without the lone dash that ends
    // the optional fields.
    const std::string table =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "29 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "98 29 11:0 / /media/me/MY\\040DISC ro shared:50 master:3 - udf /dev/sr0 ro,uid=1000\n"
        "99 29 8:17 / /media/me/back\\134slash rw - vfat /dev/sdb1 rw\n"
        "100 29 8:18 / /media/me/second rw - ext4 /dev/sdb2 rw\n"
        "broken line\n"
        "101 29 x:1 / /bad rw - ext4 /dev/bad rw\n"
        "102 29 8:3 / /no-separator rw ext4 /dev/sda3 rw\n";
    const auto mounts = ParseMountInfo(table);
    ASSERT_EQ(mounts.size(), 5u);
    // This line has two optional fields before the dash and the others one or none, so the file
    // system and source must be found from the dash and not by a fixed column.
    EXPECT_EQ(mounts[2].device, makedev(11, 0));
    // The table writes a space as \040 and a backslash as \134, in octal; both must come back as
    // plain characters.
    EXPECT_EQ(mounts[2].mountPoint, "/media/me/MY DISC");
    EXPECT_EQ(mounts[2].source, "/dev/sr0");
    EXPECT_EQ(mounts[2].fileSystem, "udf");
    EXPECT_EQ(mounts[3].mountPoint, "/media/me/back\\slash");

    // Partitions count for their whole device: sdb is 8:16.
    const WholeDeviceOf parentOf = [](uint64_t device) {
        // Sixteen minors belong to one disk: 17 / 16 * 16 is 16, and so is 18, while 8:2 leads to
        // 8:0. Other majors stand for themselves.
        return major(device) == 8 ? makedev(8, minor(device) / 16 * 16) : device;
    };
    // Asked for the whole disk 8:16, which has no line of its own, this finds the mounts of 8:17
    // and 8:18 in table order.
    const auto ofSdb = MountsOfDevice(mounts, makedev(8, 16), parentOf);
    ASSERT_EQ(ofSdb.size(), 2u);
    EXPECT_EQ(ofSdb[1].mountPoint, "/media/me/second");
    EXPECT_EQ(MountsOfDevice(mounts, makedev(11, 0), parentOf).size(), 1u);
    EXPECT_TRUE(MountsOfDevice(mounts, makedev(11, 1), parentOf).empty());
    // Zero means no device, the value DeviceNumberOfNode gives for a node that is no block device,
    // so it must match no mount.
    EXPECT_TRUE(MountsOfDevice(mounts, 0, parentOf).empty());
}

TEST(ScsiMountMap, ThisProcessSeesItsRootMounted)
{
    std::vector<MountEntry> mounts;
    ASSERT_EQ(ReadMountInfo(mounts), kNoErr);
    EXPECT_TRUE(
        std::any_of(mounts.begin(), mounts.end(), [](const auto& mount) { return mount.mountPoint == "/"; }));
    EXPECT_FALSE(IsNodeMounted("/dev/null"));
    EXPECT_FALSE(IsNodeMounted("/no/such/node"));
    // Character and block devices are numbered apart. The number of /dev/null must not be looked
    // up among mounted block devices, where it would mean something else.
    EXPECT_EQ(DeviceNumberOfNode("/dev/null"), 0u);
}

TEST(ScsiSgTransport, NodesThatAreNoDriveGiveClearErrors)
{
    TempFolder folder;
    WriteText(folder / "file", "not a drive");
    // A missing node, a node of the wrong kind and an empty name have to stay distinguishable,
    // because the caller gets nothing but the code.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"/no/such/node", kErrFileNotFound},
        {"/dev/null", kErrNoSuchDrive},
        {(folder / "file").string(), kErrNoSuchDrive},
        {folder.Path().string(), kErrNoSuchDrive},
        {"", kErrBadName},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        std::unique_ptr<Transport> transport;
        const int32_t result = OpenSgTransport(path, true, transport);
        // A folder cannot be opened for writing at all.
        if (path == folder.Path().string())
            EXPECT_TRUE(result == kErrNoSuchDrive || result == kErrIO) << result;
        else
            EXPECT_EQ(result, expected);
        // A failed open leaves the pointer empty, whichever step failed.
        EXPECT_EQ(transport, nullptr);
    }
}

// A drive on the kernel's generic interface answers through the transport's own thread: what is sent
// reaches it, what it reads comes back, and its sense is read. One that stops answering in the middle of
// a write is given up a moment after the job's Stop, not at the command's minute-long time limit; the
// transport then finds no drive, and the call the drive answers later writes into nothing of the caller's.
TEST(ScsiSgTransport, ACommandTheDriveNeverAnswersIsGivenUpWhenTheJobStops)
{
    // The drive's state is its own: the thread that calls it may outlive the test's frame.
    struct Drive {
        // Guards the fields below, which the test, its helper thread and the transport's thread
        // all touch.
        std::mutex lock;
        // Serves two waits, the helper's for `holding` and the drive's for `release`, so it is
        // signalled with notify_all and each wait checks its own flag.
        std::condition_variable changed;
        bool frozen = false;
        // Set by the drive once a write is stuck in it.
        bool holding = false;
        // Set by the test at the end, to let the stuck write go on.
        bool release = false;
        std::vector<uint8_t> sent;
    };
    const auto drive = std::make_shared<Drive>();
    // The function takes the place of the kernel call, so the descriptor can be -1. It captures
    // the shared pointer by value, which keeps the Drive alive for as long as a late call may run.
    const std::unique_ptr<Transport> transport =
        MakeSgTransportForTesting(-1, [drive](int, sg_io_hdr& header) {
            std::unique_lock held(drive->lock);
            const auto* block = static_cast<const uint8_t*>(header.cmdp);
            auto* data = static_cast<uint8_t*>(header.dxferp);
            // Only a write is held, and only after `frozen` is set, so the first write below goes
            // through. Waiting gives up the lock, which lets the helper thread see `holding`.
            if (block[0] == mmc::kWrite10 && drive->frozen) {
                drive->holding = true;
                drive->changed.notify_all();
                drive->changed.wait(held, [&] { return drive->release; });
            }
            // A released write passes through here as well and reads header.dxferp long after
            // Execute has returned. That memory therefore has to belong to the transport and not
            // to the caller.
            if (header.dxfer_direction == SG_DXFER_TO_DEV)
                drive->sent.assign(data, data + header.dxfer_len);
            else if (header.dxfer_direction == SG_DXFER_FROM_DEV)
                std::fill(data, data + header.dxfer_len, uint8_t(0x5A));
            // No status, no sense and no residue: the command worked and moved all its bytes.
            header.status = 0;
            header.host_status = 0;
            header.driver_status = 0;
            header.sb_len_wr = 0;
            header.resid = 0;
            return 0;
        });
    std::array<uint8_t, mmc::kInquiryLength> inquiry{};
    const Result asked = transport->Execute(Command::Make(mmc::kInquiry, Direction::kFromDevice, inquiry));
    ASSERT_TRUE(asked.Ok()) << asked.error;
    EXPECT_EQ(inquiry[0], 0x5A);
    std::array<uint8_t, 2048> sector{};
    // Differs from the 0x5A that reads deliver, so the comparison below can't pass on bytes left
    // from the inquiry.
    sector.fill(0x33);
    ASSERT_TRUE(transport->Execute(Command::Make(mmc::kWrite10, Direction::kToDevice, sector)).Ok());
    EXPECT_EQ(drive->sent, std::vector<uint8_t>(sector.begin(), sector.end()));

    {
        const std::lock_guard held(drive->lock);
        drive->frozen = true;
    }
    // The user presses Stop once the drive holds the write.
    std::atomic<bool> stopped = false;
    // Stop is raised only after the drive holds the write. Raised earlier, it could end the
    // command before it was sent, and the test would miss the case it is about.
    std::thread user([&] {
        std::unique_lock held(drive->lock);
        drive->changed.wait(held, [&] { return drive->holding; });
        stopped = true;
    });
    Result given;
    {
        // The check covers this one command. The inquiry after it runs without a Stop, so its
        // error must come from the abandoned transport.
        const StopCheckScope stop([&] { return stopped.load(); });
        given = transport->Execute(
            Command::Make(mmc::kWrite10, Direction::kToDevice, sector, mmc::kTimeoutTransfer));
    }
    // The thread uses locals by reference, so it has to end before they do. It does end, since the
    // write reached the drive and set `holding`.
    user.join();
    EXPECT_EQ(given.error, kErrUserCanceled);
    // The function itself would still answer an inquiry, as it holds back writes alone. The error
    // shows that the transport stops using a drive it has given up.
    EXPECT_EQ(transport->Execute(Command::Make(mmc::kInquiry, Direction::kFromDevice, inquiry)).error,
              kErrNoSuchDrive);
    {
        const std::lock_guard held(drive->lock);
        // Without the release the thread inside the drive would wait for ever. It may wake after
        // this test has returned, which is the late answer described above.
        drive->release = true;
    }
    drive->changed.notify_all();
}

namespace {

class Drives : public ::testing::Test {
protected:
    // The paths are joined by a comma, and their order in the variable is the order in the list:
    // the write-once DVD+R first, the rewritable DVD-RAM second.
    void SetUp() override
    {
        ASSERT_EQ(CreateSimulatedMedium(fFirst.string(), MediumKind::kDvdPlusR, 4096), kNoErr);
        ASSERT_EQ(CreateSimulatedMedium(fSecond.string(), MediumKind::kDvdRam, 4096), kNoErr);
        ::setenv(kSimulatedDrivesVariable, (fFirst.string() + "," + fSecond.string()).c_str(), 1);
    }

    // Declared first because the two paths are built from it, and members are initialised in the
    // order of their declaration.
    TempFolder fFolder;
    std::filesystem::path fFirst = fFolder / "first.state";
    std::filesystem::path fSecond = fFolder / "second.state";
};

}  // namespace

TEST_F(Drives, SimulatedDrivesComeFirstWithStableReferences)
{
    std::vector<DriveInfo> drives;
    ASSERT_EQ(ListDrives(drives), kNoErr);
    // At least two, not exactly two: the machine running the test may have real drives, which come
    // after the simulated ones.
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[0].node, fFirst.string());
    EXPECT_EQ(drives[1].node, fSecond.string());
    EXPECT_TRUE(drives[0].simulated);
    EXPECT_EQ(drives[0].bus, kBusDiskImage);
    EXPECT_NE(drives[0].ref, kNoDevice);
    EXPECT_NE(drives[0].ref, drives[1].ref);
    std::vector<DriveInfo> again;
    ListDrives(again);
    // A reference is kept between calls, so listing again must not renumber a drive that is still
    // there.
    EXPECT_EQ(again[0].ref, drives[0].ref);
    DriveInfo found;
    ASSERT_EQ(FindDrive(drives[1].ref, found), kNoErr);
    EXPECT_EQ(found.node, fSecond.string());
    EXPECT_EQ(FindDrive(kNoDevice, found), kErrNoSuchDrive);
    EXPECT_EQ(FindDrive(0x7FFFFFFF, found), kErrNoSuchDrive);

    ::unsetenv(kSimulatedDrivesVariable);
    // The variable is read anew at each listing, so clearing it takes the simulated drives away at
    // once.
    ListDrives(again);
    EXPECT_TRUE(
        std::none_of(again.begin(), again.end(), [](const DriveInfo& drive) { return drive.simulated; }));
}

TEST_F(Drives, TheHotPlugMonitorStartsOrSaysWhyNot)
{
    // Whether monitoring can start depends on the machine, so both outcomes pass. Each has its
    // rule: a usable descriptor or -1, and in both cases a Read that returns empty instead of
    // waiting.
    HotPlugMonitor monitor;
    const int32_t result = monitor.Start();
    if (result == kNoErr) {
        EXPECT_GE(monitor.FileDescriptor(), 0);
        EXPECT_TRUE(monitor.Read().empty());
    } else {
        EXPECT_EQ(result, kErrUnimplemented);
        EXPECT_EQ(monitor.FileDescriptor(), -1);
        EXPECT_TRUE(monitor.Read().empty());
    }
}

TEST_F(Drives, TDriverAnswersOverASimulatedDrive)
{
    std::vector<DriveInfo> drives;
    ListDrives(drives);
    const TDriver plus = TDriver::GetDeviceDriver(drives[0].ref);
    const TDriver ram = TDriver::GetDeviceDriver(drives[1].ref);
    std::unique_ptr<Transport> byRef;
    // Keeps the second drive open while HasMedia is asked of it; the reset afterwards lets it go
    // again for the calls further down.
    ASSERT_EQ(OpenDevice(drives[1].ref, true, byRef), kNoErr);
    EXPECT_EQ(byRef->Path(), fSecond.string());
    EXPECT_TRUE(ram.HasMedia());  // held by another user, the drive still has its medium
    byRef.reset();
    EXPECT_EQ(OpenDevice(kNoDevice, false, byRef), kErrNoSuchDrive);
    ASSERT_NE(plus, TDriver::Null);
    // Handles compare by the drive they stand for, so two lookups of one reference are equal.
    EXPECT_EQ(plus, TDriver::GetDeviceDriver(drives[0].ref));
    EXPECT_NE(plus, ram);
    DeviceRef ref{};
    EXPECT_TRUE(plus.IsDeviceDriver(&ref));
    EXPECT_EQ(DriveRefOf(ref), drives[0].ref);
    EXPECT_EQ(TDriver::GetDeviceDriver(ref), plus);
    // The four bytes hold the reference with the high byte first, and DriveRefOf turns them back
    // into the same number.
    EXPECT_EQ(MakeDeviceRef(0x01020304), (DeviceRef{1, 2, 3, 4}));
    EXPECT_TRUE(plus.IsCDDriver());
    EXPECT_EQ(plus.GetDeviceBusType(), kBusDiskImage);
    EXPECT_EQ(plus.GetDeviceDescription(), "QUILVAR SIMULATED DRIVE, 1.00");
    // Lists what the drive can handle, not what is in it: the loaded medium is a DVD+R.
    EXPECT_EQ(plus.GetDeviceType(), "CD-R, DVD\u00B1R/RW, DVD+R DL, DVD-R DL, DVD-RAM, BD-R/RE");
    // Matched against the last part of the node's path.
    EXPECT_TRUE(plus.OwnsDisk("first.state"));
    EXPECT_FALSE(plus.OwnsDisk("sr0"));
    EXPECT_TRUE(plus.ReturnsHexTOC());

    EXPECT_TRUE(plus.HasMedia());
    EXPECT_FALSE(plus.IsDVDRAM());
    EXPECT_TRUE(ram.IsDVDRAM());
    TDriverMediaInfo media;
    ASSERT_EQ(plus.GetMediaInfo(media), kNoErr);
    EXPECT_EQ(media.mediaType, TDriver::kMediaDvdRecordable);
    // A blank write-once disc counts what has been written, so 0 of its 4,096 blocks. The DVD-RAM
    // below reports all 4,096 from the start.
    EXPECT_EQ(media.blockCount, 0u);
    EXPECT_EQ(media.blockSize, 2048u);
    ASSERT_EQ(ram.GetMediaInfo(media), kNoErr);
    EXPECT_EQ(media.mediaType, TDriver::kMediaDvdRam);
    EXPECT_EQ(media.blockCount, 4096u);

    // A blank disc has no full table of contents.
    uint32_t blocks = 1;
    EXPECT_EQ(plus.GetTOC2(blocks), kErrDriverControl);
    EXPECT_EQ(blocks, 0u);
    uint8_t toc[256] = {};
    EXPECT_EQ(plus.GetTOC6(toc, sizeof toc), kErrNoSuchVolume);
    {
        // The block closes this transport before TDriver is asked again, and keeps it alive longer
        // than the DriveCommands that refers to it.
        std::unique_ptr<Transport> transport;
        ASSERT_EQ(OpenTransport(fFirst.string(), true, transport), kNoErr);
        DriveCommands drive(*transport);
        ASSERT_TRUE(drive.Write(0, 750, 3).Ok());
        ASSERT_TRUE(drive.Close(mmc::kCloseTrack, 1).Ok());
        ASSERT_TRUE(drive.WaitReady());
    }
    // A written DVD still has none: only a CD's lead-in holds the full table.
    EXPECT_EQ(plus.GetTOC2(blocks), kErrDriverControl);
    EXPECT_EQ(plus.GetTOC6(toc, sizeof toc), kErrNoSuchVolume);
    EXPECT_EQ(plus.GetTOC1(toc, sizeof toc), kErrParam);
    // Filled beforehand to show that a disc without a catalogue number gives an empty string and
    // not an untouched buffer.
    char code[16] = "unchanged";
    EXPECT_EQ(plus.ReadMCN(code), kNoErr);
    EXPECT_STREQ(code, "");
    EXPECT_EQ(plus.ReadISRC(1, code), kNoErr);
    // Track 1 exists and merely has no code, which is no error; track 9 does not exist, which is.
    EXPECT_EQ(plus.ReadISRC(9, code), kErrIO);
    ASSERT_EQ(plus.GetMediaInfo(media), kNoErr);
    EXPECT_EQ(media.blockCount, 750u);

    // Audio blocks cannot be read from a data disc, and no simulated drive is mounted.
    std::vector<uint8_t> audio(2352);
    EXPECT_EQ(plus.ReadAudio(0, 1, audio.data()), kErrIO);
    EXPECT_EQ(plus.CountDriverVolumes(), 0);
    EXPECT_TRUE(plus.UnmountAll());
    EXPECT_EQ(plus.UnmountVolumes(), kNoErr);

    // Locked, the medium stays in; unmounting and ejecting unlocks it first.
    EXPECT_EQ(plus.LockMedia(true), kNoErr);
    EXPECT_TRUE(plus.UnmountAndEjectAll());
    EXPECT_FALSE(plus.HasMedia());
    EXPECT_EQ(plus.GetMediaInfo(media), kErrNoSuchVolume);
    EXPECT_EQ(plus.Quiescence(true), kNoErr);
}

TEST_F(Drives, AudioBlocksOfACdArriveWithBigEndianSamples)
{
    // Replaces the fixture's DVD+R under the same path, so the variable set in SetUp now leads to
    // a CD.
    ASSERT_EQ(CreateSimulatedMedium(fFirst.string(), MediumKind::kCdR, 1000), kNoErr);
    const std::vector<uint8_t> sound = RandomBytes(3 * 2352, 11);  // as the drive delivers it
    {
        std::unique_ptr<Transport> transport;
        ASSERT_EQ(OpenTransport(fFirst.string(), true, transport), kNoErr);
        DriveCommands drive(*transport);
        // Has to come before the raw write: it tells the drive to take 2,352-byte audio sectors in
        // place of data sectors.
        ASSERT_TRUE(drive
                        .WriteParameters(mmc::kWriteTypeTrackAtOnce, false, mmc::kMultiSessionOpen,
                                         mmc::kTrackModeAudio, mmc::kDataBlockRaw)
                        .Ok());
        // A copy, because WriteRaw takes a buffer it may change and `sound` is the reference for
        // the comparison.
        std::vector<uint8_t> sent = sound;
        ASSERT_TRUE(drive.WriteRaw(0, sent).Ok());
        ASSERT_TRUE(drive.Close(mmc::kCloseTrack, 1).Ok());
        ASSERT_TRUE(drive.WaitReady());
    }
    std::vector<DriveInfo> drives;
    ListDrives(drives);
    const TDriver cd = TDriver::GetDeviceDriver(drives[0].ref);
    std::vector<uint8_t> audio(sound.size());
    ASSERT_EQ(cd.ReadAudio(0, 3, audio.data()), kNoErr);
    // Samples are 16 bits wide and arrive with their two bytes swapped, so audio[0] is sound[1]
    // and audio[1] is sound[0].
    for (size_t i = 0; i < sound.size(); i += 2)
        ASSERT_TRUE(audio[i] == sound[i + 1] && audio[i + 1] == sound[i]) << i;
    // Blocks 0 to 2 are written, so a read of blocks 2 and 3 fails as a whole although its first
    // block exists.
    EXPECT_EQ(cd.ReadAudio(2, 2, audio.data()), kErrIO) << "past the written blocks";
}

TEST_F(Drives, TheEmptyHandleFailsEveryOperation)
{
    // A default handle stands for no drive. Yes-or-no questions answer false and texts come back
    // empty, while calls with a result code give an error and not kNoErr.
    const TDriver none;
    EXPECT_EQ(none, TDriver::Null);
    EXPECT_EQ(TDriver::GetDeviceDriver(kNoDevice), TDriver::Null);
    EXPECT_EQ(TDriver::GetVolumeDriver(0), TDriver::Null);
    DeviceRef ref{9, 9, 9, 9};
    EXPECT_FALSE(none.IsDeviceDriver(&ref));
    EXPECT_EQ(TDriver::GetDeviceDriver(DeviceRef{}), TDriver::Null);
    EXPECT_FALSE(none.HasMedia());
    EXPECT_FALSE(none.IsCDDriver());
    EXPECT_FALSE(none.UnmountAll());
    EXPECT_EQ(none.UnmountVolumes(), kErrNoSuchDrive);
    EXPECT_FALSE(none.OwnsDisk("sr0"));
    EXPECT_EQ(none.GetDeviceBusType(), 0);
    EXPECT_EQ(none.GetDeviceDescription(), "");
    EXPECT_EQ(none.GetDeviceType(), "");
    TDriverMediaInfo media;
    EXPECT_EQ(none.GetMediaInfo(media), kErrNoSuchDrive);
    uint32_t blocks = 0;
    EXPECT_EQ(none.GetTOC2(blocks), kErrNoSuchDrive);
    // These three calls report a bad parameter, where the media and unmount calls above report a
    // missing drive. Callers may tell the two apart, so the difference is held fixed.
    EXPECT_EQ(none.LockMedia(true), kErrParam);
    EXPECT_EQ(none.Quiescence(true), kErrParam);
    EXPECT_EQ(none.ReadAudio(0, 1, nullptr), kErrParam);
    TDriver found[4];
    // Two drives are listed, but the limit of 1 caps both the entries filled and the count
    // returned.
    EXPECT_EQ(TDriver::FindCDDrivers(found, 1), 1);
    EXPECT_NE(found[0], TDriver::Null);
}

TEST_F(Drives, TheToolMakesShowsAndEjectsMedia)
{
    const std::string tool = (ProgramFolder() / "quilvar-simdrive").string();
    const std::string state = (fFolder / "tool.state").string();
    // Each run of the tool is a process of its own, so what the later steps see must have gone
    // through the state file.
    ASSERT_EQ(Shell(Quoted(tool) + " new " + Quoted(state) + " bd-re 1000").status, 0);
    EXPECT_NE(ShellOutput(Quoted(tool) + " show " + Quoted(state)).find("medium=bd-re\n"), std::string::npos);
    ASSERT_EQ(Shell(Quoted(tool) + " eject " + Quoted(state)).status, 0);
    SimulatedState read;
    ASSERT_EQ(ReadStateFile(state, read), kNoErr);
    EXPECT_FALSE(read.loaded);
    ASSERT_EQ(Shell(Quoted(tool) + " load " + Quoted(state)).status, 0);
    ASSERT_EQ(Shell(Quoted(tool) + " fail " + Quoted(state) + " write 77").status, 0);
    ASSERT_EQ(ReadStateFile(state, read), kNoErr);
    EXPECT_TRUE(read.loaded);
    // Loading leaves a unit attention pending, as a drive does after a change of medium.
    EXPECT_TRUE(read.attention);
    // The number given to the tool is the sector where writing is to fail; the erase errors below
    // are kept in a list of their own.
    EXPECT_EQ(read.writeErrors, std::vector<uint64_t>{77});
    ASSERT_EQ(Shell(Quoted(tool) + " fail " + Quoted(state) + " erase 12").status, 0);
    ASSERT_EQ(ReadStateFile(state, read), kNoErr);
    EXPECT_EQ(read.eraseErrors, std::vector<uint64_t>{12});
    EXPECT_NE(ShellOutput(Quoted(tool) + " show " + Quoted(state)).find("erase-error=12\n"),
              std::string::npos);
    // Status 2 marks a wrong argument, here an unknown medium; 1 marks a proper request that could
    // not be carried out.
    EXPECT_EQ(Shell(Quoted(tool) + " new " + Quoted(state) + " floppy").status, 2);
    EXPECT_EQ(Shell(Quoted(tool) + " show " + Quoted(state + ".missing")).status, 1);
    // Flipping a sector that was never written says so.
    EXPECT_EQ(Shell(Quoted(tool) + " flip " + Quoted(state) + " 3").status, 1);
    // Writes four sectors straight into the medium's data file, so sector 3, the last, now exists
    // and can be flipped.
    WriteBytes(state + kMediumSuffix, std::vector<uint8_t>(4 * 2048, 0x0F));
    ASSERT_EQ(Shell(Quoted(tool) + " flip " + Quoted(state) + " 3").status, 0);
    // Sector 3 starts at byte 6,144. Flipping inverts the bits, which turns 0x0F into 0xF0.
    EXPECT_EQ(ReadBytes(state + kMediumSuffix)[3 * 2048], 0xF0);
}

TEST(ScsiDiscovery, SysfsNamesTheDrivesWithoutUdev)
{
    TempFolder sys;
    // sr1 is made before sr0, yet the list below must start with sr0.
    WriteText(sys / "class/block/sr1/dev", "11:1\n");
    // Vendor and model are padded with blanks as a SCSI drive reports them; the padding and the
    // line end must go.
    WriteText(sys / "class/block/sr1/device/vendor", "MAKER   \n");
    WriteText(sys / "class/block/sr1/device/model", "WRITER 24X      \n");
    WriteText(sys / "class/block/sr1/device/rev", "1.02\n");
    // The generic node's name comes from the folder below scsi_generic, here sg3.
    WriteText(sys / "class/block/sr1/device/scsi_generic/sg3/dev", "21:3\n");
    WriteText(sys / "class/block/sr0/dev", "11:0\n");
    // Neither this disk nor srx, which has no number after its letters, may appear in the list.
    // sr0 may, although it has no device folder to name its maker.
    WriteText(sys / "class/block/sda/dev", "8:0\n");
    WriteText(sys / "class/block/srx/dev", "1:1\n");
    const auto drives = DrivesFromSysfs(sys.Path().string());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].node, "/dev/sr0");
    EXPECT_EQ(drives[1].node, "/dev/sr1");
    EXPECT_EQ(drives[1].sgNode, "/dev/sg3");
    EXPECT_EQ(drives[1].vendor, "MAKER");
    EXPECT_EQ(drives[1].model, "WRITER 24X");
    EXPECT_EQ(drives[1].revision, "1.02");
    EXPECT_EQ(drives[1].deviceNumber, makedev(11, 1));
    // The reference follows from the node's path, so it can be worked out without a listing.
    EXPECT_EQ(drives[0].ref, RefForNode("/dev/sr0"));
    // A missing tree means no drives, not a failure.
    EXPECT_TRUE(DrivesFromSysfs((sys / "missing").string()).empty());
}
