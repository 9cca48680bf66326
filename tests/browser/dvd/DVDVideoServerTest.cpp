// The DVD-Video server: VIDEO_TS folders in the Movies folder come and go with the seed, and a DVD in
// a simulated drive (an image genisoimage made from a dvdauthor disc) is held until a recorder asks for
// the drive.
#include "browser/dvd/CDVDVideoServer.h"

#include "core/types/UFSSpec.h"
#include "images/UImageMounter.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/DriveHolders.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UDevices.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/images/ImageFixtures.h"

#include "DvdFixtures.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform::scsi;

namespace {

class DVDVideoServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartMainLoop();
        fMovies = UFSSpec::GetMoviesFolder(true).GetPOSIXPath();
        // The machine's other volumes (other programs' test images among them) stay out.
        sVolume.clear();
        CDVDVideoServer::SetVolumeFilter([](const std::string& mountPoint) { return mountPoint == sVolume; });
    }
    void TearDown() override
    {
        CDVDVideoServer::SetVolumeFilter(nullptr);
        CDVDVideoServer::DeleteDVDServer();
        ::unsetenv(kSimulatedDrivesVariable);
    }

    static CDVDServerDrive* DriveWithDisc(eSimpleFileSystemDVDServerType kind)
    {
        for (CDVDServerDrive* drive : CDVDVideoServer::GetDVDServer()->GetDrives())
            if (drive->GetDisc() && drive->GetFileSystem() && drive->GetFileSystem()->GetType() == kind)
                return drive;
        return nullptr;
    }

    fs::path MakeImage(const fs::path& disc) { return dvdfixtures::MakeImage(disc, fTemp.Path()); }
    std::string LoadDiscInSimulatedDrive(const fs::path& disc)
    {
        return dvdfixtures::LoadDiscInSimulatedDrive(disc, fTemp.Path());
    }

    static inline std::string sVolume;  // the one volume the server looks at
    PrivateHome fHome;
    TempFolder fTemp;
    std::string fMovies;
};

}  // namespace

// Asking for a drive before the media browser was used makes no server.
TEST_F(DVDVideoServerTest, ReleasingADriveMakesNoServer)
{
    CDVDVideoServer::ReleaseDrive(TCFString("some drive"), false);
    DriveHolders::ReleaseDrive(UDevices::MakeDeviceRef(1), false);
    EXPECT_EQ(CDVDVideoServer::ExistingServer(), nullptr);
}

// A VIDEO_TS folder copied into the Movies folder becomes a disc at the next check; an unrelated file
// parses it again without a change; taking the folder away drops the disc, not the Movies drive.
TEST_F(DVDVideoServerTest, AVideoTSFolderInTheMoviesFolderComesAndGoes)
{
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    ASSERT_NE(server->GetDrive(TCFString(fMovies)), nullptr);
    server->CheckNow();
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemFolder), nullptr);
    const int32_t empty = server->GetChangedSeed();

    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), fMovies);
    server->CheckNow();
    CDVDServerDrive* drive = DriveWithDisc(kSimpleFileSystemFolder);
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->IsMe(TCFString(fMovies)));
    EXPECT_EQ(drive->GetDisc()->GetTitles()->size(), 2u);
    const int32_t withDisc = server->GetChangedSeed();
    EXPECT_GT(withDisc, empty);

    WriteText(fs::path(fMovies) / "notes.txt", "unrelated");
    server->CheckNow();
    EXPECT_EQ(server->GetChangedSeed(), withDisc);
    EXPECT_NE(DriveWithDisc(kSimpleFileSystemFolder), nullptr);

    fs::remove_all(fs::path(fMovies) / "VIDEO_TS");
    server->CheckNow();
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemFolder), nullptr);
    EXPECT_GT(server->GetChangedSeed(), withDisc);
    EXPECT_NE(server->GetDrive(TCFString(fMovies)), nullptr);
}

// A VIDEO_TS folder whose navigation cannot be read is no disc, but the log and the server say why.
TEST_F(DVDVideoServerTest, AFolderWhoseDiscCannotBeReadSaysWhy)
{
    const LogFile log;
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), fMovies);
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        fs::remove(fs::path(fMovies) / "VIDEO_TS" / name);
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    server->CheckNow();
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemFolder), nullptr);
    EXPECT_THAT(CDVDVideoServer::UnreadDiscs(),
                testing::Contains(testing::Pair(fMovies, testing::HasSubstr("VIDEO_TS.IFO is missing"))));
    EXPECT_THAT(log.Text(), testing::HasSubstr("DVD-Video in " + fMovies +
                                               " not read: VIDEO_TS/VIDEO_TS.IFO is missing"));

    // Mended, it is read, and nothing is said of it any more.
    fs::remove_all(fs::path(fMovies) / "VIDEO_TS");
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), fMovies);
    server->CheckNow();
    EXPECT_NE(DriveWithDisc(kSimpleFileSystemFolder), nullptr);
    EXPECT_THAT(CDVDVideoServer::UnreadDiscs(), testing::Not(testing::Contains(testing::Key(fMovies))));
}

// Discs kept as the user keeps them, each in a folder of its own beside folders of movies
// (~/Videos/NAME/VIDEO_TS): every one is a disc named after its folder, the one there from the start and
// one that turns up later; a folder without a VIDEO_TS folder, a hidden one and one whose VIDEO_TS folder
// goes away give no disc.
TEST_F(DVDVideoServerTest, AVideoTSFolderInAFolderOfTheMoviesFolderIsADiscNamedAfterIt)
{
    const fs::path movies(fMovies);
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), movies / "Kiwi_Trip");
    fs::create_directories(movies / "Holiday");
    WriteText(movies / "Holiday" / "beach.mp4", "not a disc");
    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), movies / ".cache");
    const auto discs = [] {
        std::vector<std::string> names;
        for (CDVDServerDrive* drive : CDVDVideoServer::GetDVDServer()->GetDrives())
            if (drive->GetDisc())
                names.push_back(drive->GetDisplayName().UTF8());
        return names;
    };
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    server->CheckNow();
    EXPECT_THAT(discs(), testing::ElementsAre("Kiwi_Trip"));
    CDVDServerDrive* kiwi = server->GetDrive(TCFString((movies / "Kiwi_Trip").string()));
    ASSERT_NE(kiwi, nullptr);
    EXPECT_EQ(kiwi->GetDisc()->GetTitles()->size(), 2u);
    const int32_t one = server->GetChangedSeed();

    dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), movies / "Concert");
    server->CheckNow();
    EXPECT_THAT(discs(), testing::UnorderedElementsAre("Kiwi_Trip", "Concert"));
    EXPECT_GT(server->GetChangedSeed(), one);

    fs::remove_all(movies / "Kiwi_Trip" / "VIDEO_TS");
    server->CheckNow();
    EXPECT_THAT(discs(), testing::ElementsAre("Concert"));
}

// A DVD in a drive is read through its UDF volume and held: no one else may take the drive until a
// recorder asks for it, and then it is free.
TEST_F(DVDVideoServerTest, ADiscInADriveIsHeldUntilARecorderAsks)
{
    const std::string state = LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets());
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    server->CheckNow();
    CDVDServerDrive* drive = DriveWithDisc(kSimpleFileSystemDrive);
    ASSERT_NE(drive, nullptr);
    const std::vector<dvdfixtures::LsdvdTitle> expected = dvdfixtures::Lsdvd(dvdfixtures::TwoTitleSets());
    const std::vector<CDVDVideoTitle>& titles = *drive->GetDisc()->GetTitles();
    ASSERT_EQ(titles.size(), expected.size());
    for (size_t t = 0; t < titles.size(); ++t) {
        EXPECT_NEAR(double(titles[t].GetDuration()) / 90000.0, expected[t].seconds, 0.05);
        EXPECT_EQ(titles[t].GetClips().size(), expected[t].chapters.size());
    }
    EXPECT_EQ(CDVDVideoServer::GetTCFStringFromDVDVideoName(drive->GetDisc()->GetName()).UTF8(), "TWO_SETS");
    EXPECT_TRUE(drive->GetFileSystem()->HasExclusiveAccess());
    std::unique_ptr<Transport> other;
    EXPECT_EQ(OpenTransport(state, true, other), kErrFileBusy);

    DeviceRef device{};
    ASSERT_TRUE(UDevices::GetDeviceRefFromGUIDString(drive->GetPathOrGUID(), device));
    DriveHolders::ReleaseDrive(device, false);  // as a recorder does before it takes the drive
    EXPECT_FALSE(drive->GetFileSystem()->HasExclusiveAccess());
    EXPECT_EQ(OpenTransport(state, true, other), kNoErr);
    other.reset();

    // Ejected with the disc, the drive stays listed without one.
    server->CheckNow();
    ASSERT_NE(DriveWithDisc(kSimpleFileSystemDrive), nullptr);
    CDVDVideoServer::ReleaseDrive(drive->GetPathOrGUID(), true);
    server->CheckNow();
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemDrive), nullptr);
    EXPECT_EQ(server->GetDrive(drive->GetPathOrGUID()), drive);
}

// A drive that stays busy is waited for a while, not for ever, and is then given back.
TEST_F(DVDVideoServerTest, ADriveThatStaysBusyIsGivenUp)
{
    const std::string state = LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets());
    DeviceRef device{};
    ASSERT_TRUE(UDevices::GetDeviceRefFromGUIDString(
        CDVDVideoServer::GetDVDServer()->GetDrives().front()->GetPathOrGUID(), device));
    // The drive is held while it works, as a recorder holds it after a write.
    ASSERT_EQ(UDevices::AcquireDevice(device, true), kNoErr);
    UDevices::WithTransport(device, [](Transport& transport) {
        transport.Execute(Command::Make(platform::mmc::kSynchronizeCache));  // busy for a thousand commands
        return kNoErr;
    });
    CSimpleFileSystemQS drive(device);
    EXPECT_EQ(drive.StartAccess(), kErrDriveBusy);
    EXPECT_FALSE(drive.HasExclusiveAccess());
    UDevices::ReleaseDevice(device, true);
    std::unique_ptr<Transport> transport;
    EXPECT_EQ(OpenTransport(state, true, transport), kNoErr);
}

// A mounted volume that holds DVD-Video is a disc while it is mounted.
TEST_F(DVDVideoServerTest, AMountedDVDVideoVolumeIsADisc)
{
    if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
        GTEST_SKIP() << missing;
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    server->CheckNow();
    const int32_t before = server->GetChangedSeed();

    UImageMounter::SetHelperPath((ProgramFolder() / "quilvar-mount").string());
    const fs::path image = MakeImage(dvdfixtures::TwoTitleSets());
    int16_t refNum = 0;
    std::string message;
    ASSERT_EQ(UImageMounter::InspectAndMount(image.string(), refNum, message), kNoErr) << message;
    std::string mountPoint;
    ASSERT_EQ(UImageMounter::FindMountedImage(image.string(), mountPoint, refNum), kNoErr);
    sVolume = mountPoint;
    server->CheckNow();
    CDVDServerDrive* drive = server->GetDrive(TCFString(mountPoint));
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(drive->GetDisc(), nullptr);
    EXPECT_EQ(drive->GetFileSystem()->GetType(), kSimpleFileSystemVolume);
    EXPECT_EQ(drive->GetDisc()->GetTitles()->size(), 2u);
    EXPECT_GT(server->GetChangedSeed(), before);

    EXPECT_EQ(UImageMounter::EjectImage(image.string()), kNoErr);
    server->CheckNow();
    EXPECT_EQ(server->GetDrive(TCFString(mountPoint)), nullptr);
}

// A drive's disc that the program mounts as an image (the copy modes do) is one disc, not two: mounted
// first, it is read through its volume and the drive is left alone; held by the server first, the drive
// keeps it and the volume is not listed again.
TEST_F(DVDVideoServerTest, ADriveDiscThatIsAlsoMountedIsListedOnce)
{
    if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
        GTEST_SKIP() << missing;
    UImageMounter::SetHelperPath((ProgramFolder() / "quilvar-mount").string());
    // Mounted at the drive, read through it, as the copy modes mount it.
    const std::string medium = LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets());
    const auto discs = [] {
        int count = 0;
        for (CDVDServerDrive* drive : CDVDVideoServer::GetDVDServer()->GetDrives())
            count += drive->GetDisc() != nullptr;
        return count;
    };
    for (const bool mountedFirst : {true, false}) {
        SCOPED_TRACE(mountedFirst ? "mounted first" : "held first");
        CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
        if (!mountedFirst)
            server->CheckNow();
        int16_t refNum = 0;
        std::string message;
        ASSERT_EQ(UImageMounter::InspectAndMount(medium, refNum, message), kNoErr) << message;
        std::string mountPoint;
        ASSERT_EQ(UImageMounter::FindMountedImage(medium, mountPoint, refNum), kNoErr);
        sVolume = mountPoint;
        server->CheckNow();
        server->CheckNow();
        EXPECT_EQ(discs(), 1);
        ASSERT_NE(DriveWithDisc(mountedFirst ? kSimpleFileSystemVolume : kSimpleFileSystemDrive), nullptr);
        CDVDVideoServer::DeleteDVDServer();
        EXPECT_EQ(UImageMounter::EjectImage(medium), kNoErr);
    }
}

// A recorder that ejects the disc the server holds gets the drive: the server lets go when asked.
TEST_F(DVDVideoServerTest, ARecorderEjectsTheDiscTheServerHolds)
{
    const std::string state = LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets());
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    server->CheckNow();
    CDVDServerDrive* drive = DriveWithDisc(kSimpleFileSystemDrive);
    ASSERT_NE(drive, nullptr);
    ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
    ASSERT_GE(UDeviceList::NumDevices(), 1);
    std::unique_ptr<CMMCDrive> recorder = CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Eject(), kNoErr);
    EXPECT_FALSE(drive->GetFileSystem()->HasExclusiveAccess());
    std::unique_ptr<Transport> other;
    EXPECT_EQ(OpenTransport(state, true, other), kNoErr);
    other.reset();
    SimulatedState after;
    ASSERT_EQ(ReadStateFile(state, after), kNoErr);
    EXPECT_FALSE(after.loaded);
    server->CheckNow();
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemDrive), nullptr);
}

// A VIDEO_TS folder whose copy is not yet whole is read again once its last file is in, although the
// Movies folder itself did not change.
TEST_F(DVDVideoServerTest, AFolderStillBeingCopiedIsReadOnceWhole)
{
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    const fs::path from = dvdfixtures::TwoTitleSets() / "VIDEO_TS";
    const fs::path to = fs::path(fMovies) / "VIDEO_TS";
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename() != "VIDEO_TS.IFO")
            fs::copy_file(entry.path(), to / entry.path().filename());
    server->CheckNow();
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemFolder), nullptr);
    fs::copy_file(from / "VIDEO_TS.IFO", to / "VIDEO_TS.IFO");
    server->CheckNow();
    EXPECT_NE(DriveWithDisc(kSimpleFileSystemFolder), nullptr);
}

// The eject key gives the current recorder's disc back when the server holds it and nothing reads it;
// a press before the server was made does not count.
TEST_F(DVDVideoServerTest, TheEjectKeyEjectsTheRecordersDisc)
{
    static int32_t presses = 0;
    presses = 1;
    CDVDVideoServer::SetEjectKeyReader([](int32_t& last) {
        const bool pressed = presses != last;
        last = presses;
        return pressed;
    });
    const std::string state = LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets());
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    server->CheckNow();
    ASSERT_NE(DriveWithDisc(kSimpleFileSystemDrive), nullptr);
    ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
    std::unique_ptr<CMMCDrive> recorder = CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
    ASSERT_NE(recorder, nullptr);
    CRecorder* before = gRecorder;
    gRecorder = recorder.get();
    server->CheckNow();
    SimulatedState now;
    ASSERT_EQ(ReadStateFile(state, now), kNoErr);
    EXPECT_TRUE(now.loaded);
    ++presses;
    server->CheckNow();
    ASSERT_EQ(ReadStateFile(state, now), kNoErr);
    EXPECT_FALSE(now.loaded);
    gRecorder = before;
    CDVDVideoServer::SetEjectKeyReader(nullptr);
}

// Drives that come and go are listed when the device list is said to have changed; one that leaves is
// no longer listed.
TEST_F(DVDVideoServerTest, DrivesFollowTheDeviceList)
{
    CDVDVideoServer* server = CDVDVideoServer::GetDVDServer();
    const size_t drives = server->GetDrives().size();
    const int32_t seed = server->GetChangedSeed();
    LoadDiscInSimulatedDrive(dvdfixtures::TwoTitleSets());
    server->DeviceListChangedV();
    ASSERT_EQ(server->GetDrives().size(), drives + 1);
    EXPECT_GT(server->GetChangedSeed(), seed);
    server->CheckNow();
    ASSERT_NE(DriveWithDisc(kSimpleFileSystemDrive), nullptr);
    ::unsetenv(kSimulatedDrivesVariable);
    server->DeviceListChangedV();
    EXPECT_EQ(server->GetDrives().size(), drives);
    EXPECT_EQ(DriveWithDisc(kSimpleFileSystemDrive), nullptr);
}
