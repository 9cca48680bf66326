/*
 * Exercises the recorders, the blanking and writing threads and the recorder list against a plain
 * file used as a disk, small fakes, and a simulated drive kept in files. Calls enter at the
 * recorder, thread or list and end in one of these, and the tests then compare the bytes written
 * or the calls noted. The current recorder, the sources of devices and the blanking questions are
 * shared by the whole process, so a test that installs its own puts the earlier state back before
 * its objects go. The thread layer is started before a write or a blanking.
 */
#include "support/recording/RecordingFixtures.h"

#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CBlankDiscThread.h"
#include "recording/CChunk.h"
#include "recording/CDeviceRecorders.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CReader.h"
#include "recording/CRecorder.h"
#include "recording/CRecorderSettings.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "recording/devices/UMMC.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr DeviceRef kDisk{0, 0, 0, 7};

// A regular file standing for a disk, mounted or not.
class FileDevices : public IBlockDevices {
public:
    explicit FileDevices(fs::path node) : fNode(std::move(node)) {}
    // The path is filled in for an unknown device too, so only the return value tells whether it
    // counts.
    bool GetDevicePath(const DeviceRef& device, std::string& path) override
    {
        path = fNode.string();
        return device == kDisk;
    }
    bool IsMounted(const DeviceRef&) override { return fMounted; }
    fs::path fNode;
    bool fMounted = false;
};

class DeviceRecorderThread : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        fRing = std::make_unique<CDiscChunks>(16, 4);
        // The disk holds 600 sectors of 0xEE, a filler that shows afterwards which sectors a write
        // has touched.
        WriteBytes(fNode, std::vector<uint8_t>(600 * 2048, 0xEE));
        fPrevious = CDeviceFileRecorder::SetBlockDevices(&fDevices);
    }
    // The fixture's devices are destroyed after this, so the shared pointer to them has to be
    // replaced here.
    void TearDown() override { CDeviceFileRecorder::SetBlockDevices(fPrevious); }

    TempFolder fFolder;
    // The order of these members matters: the path is made from the folder, and the devices from
    // the path.
    fs::path fNode = fFolder / "disk";
    FileDevices fDevices{fNode};
    IBlockDevices* fPrevious = nullptr;
    std::unique_ptr<CDiscChunks> fRing;
};

TEST_F(DeviceRecorderThread, WritesTheDiscOntoTheDiskFromItsFirstBlockAndVerifies)
{
    PatternDisc disc(500, true);
    CHardDiskRecorder recorder;
    EXPECT_EQ(recorder.WriteToHardDisk(&disc, kDisk, true, nullptr), kNoErr);
    std::vector<uint8_t> expected = ExpectedImage(500);
    // Growing the vector fills only the new part, so sectors 0 to 499 are the disc and 500 to 599
    // must still hold the filler. A write that starts at the wrong block or runs past the end of
    // the disc fails the comparison.
    expected.resize(600 * 2048, 0xEE);
    EXPECT_TRUE(ReadBytes(fNode) == expected);
}

TEST_F(DeviceRecorderThread, RefusesAMountedDiskAMissingOneAndADiscTooLarge)
{
    const std::vector<uint8_t> before = ReadBytes(fNode);
    CHardDiskRecorder recorder;
    fDevices.fMounted = true;
    PatternDisc disc(500, true);
    EXPECT_EQ(recorder.WriteToHardDisk(&disc, kDisk, false, nullptr), kErrDeviceMounted);
    fDevices.fMounted = false;
    // FileDevices knows only kDisk, so this address is reported as no recorder.
    EXPECT_EQ(recorder.WriteToHardDisk(&disc, DeviceRef{1, 2, 3, 4}, false, nullptr), kErrNoRecorder);
    // One sector more than the 600 the disk has, which tests the limit itself.
    PatternDisc large(601, true);
    EXPECT_EQ(recorder.WriteToHardDisk(&large, kDisk, false, nullptr), kErrMediumTooSmall);
    // Each refusal has to come before the first byte is written.
    EXPECT_TRUE(ReadBytes(fNode) == before);
    CDeviceFileRecorder::SetBlockDevices(nullptr);
    EXPECT_EQ(CTapeRecorder().WriteToTape(&disc, kDisk, false, nullptr), kErrNoRecorder);
}

TEST_F(DeviceRecorderThread, ADiscReaderReadsTheMediumOfTheCurrentRecorder)
{
    PatternDisc disc(500, false);
    CHardDiskRecorder recorder;
    ASSERT_EQ(recorder.WriteToHardDisk(&disc, kDisk, false, nullptr), kNoErr);
    // The reader looks for the current recorder while it is being constructed and throws when
    // there is none. This relies on earlier tests leaving no current recorder behind.
    EXPECT_EQ(ErrorOf([] { CCDReader reader(false, 2048); }), kErrNoRecorder);
    StCurrentRecorder current(&recorder);
    CCDReader reader(false, 2048);
    std::vector<uint8_t> block(2048);
    reader.ReadBlock(321, block.data());
    const std::vector<uint8_t> image = ExpectedImage(322);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), image.begin() + 321 * 2048));
    std::vector<uint8_t> quarter(512);
    // Read512 counts in quarters of a 2048-byte sector: 321 * 4 + 1 is 1285, the second quarter of
    // sector 321, which is bytes 512 to 1023 of the block read above.
    reader.Read512(321 * 4 + 1, quarter.data());
    EXPECT_TRUE(std::equal(quarter.begin(), quarter.end(), block.begin() + 512));
}

// A recorder that can blank, and counts how.
class BlankingRecorder : public CRecorder {
public:
    BlankingRecorder() { fCapabilities.fCanBlank = true; }
    void Blank(uint8_t kind, CProgressIndicator* progress) override
    {
        fKinds.push_back(kind);
        // The indicator is used without a check for null, so the blanking thread has to supply one
        // even though no caller here passes any.
        progress->CheckCancelCondition();
    }
    std::vector<int> fKinds;
};

class Answers : public IBlankingQuestions {
public:
    bool AskBlankingType(bool, uint8_t& kind) override
    {
        // Kind 0 differs from the kind 1 that is used when no questions are installed, so the
        // record shows which way each blanking was decided.
        kind = 0;
        return fAgree;
    }
    bool fAgree = true;
};

TEST(BlankDiscThread, BlanksAsAskedOnTheCurrentRecorder)
{
    StartThreadLayer();
    EXPECT_EQ(CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(false), kErrNoRecorder);
    BlankingRecorder recorder;
    StCurrentRecorder current(&recorder);
    EXPECT_EQ(CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(false), kNoErr);
    Answers answers;
    IBlankingQuestions* previous = CBlankDiscThread::SetQuestions(&answers);
    EXPECT_EQ(CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(false), kNoErr);
    answers.fAgree = false;
    EXPECT_EQ(CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(false), kErrUserCanceled);
    CBlankDiscThread::SetQuestions(previous);
    // The first blanking ran without questions and used kind 1, and the second took the answer 0.
    // The refused one ended before Blank() and left no entry.
    EXPECT_THAT(recorder.fKinds, testing::ElementsAre(1, 0));
    EXPECT_EQ(CBlankDiscThread::BlankDiscWithProgressDisplayAskForBlankingType(true), kErrUnimplemented);
}

// What a drive's recorder is to the list: a recorder of a device, not a virtual one.
class DriveRecorder : public CDemoRecorder {
public:
    // CDemoRecorder counts as virtual, and a virtual recorder stays current whatever a scan finds.
    // This override makes the recorder come and go with its device.
    bool IsVirtual() override { return false; }
};

class TwoDrives : public IDriveRecorders {
public:
    std::vector<DeviceRef> ScanDevices() override { return fDevices; }
    // The fourth number of the address serves as the id, and 0 means that no drive answers there.
    // Of the three addresses below, two are therefore listed.
    bool GetDriveID(const DeviceRef& device, int32_t& id) override
    {
        id = device[3];
        return device[3] != 0;
    }
    std::unique_ptr<CRecorder> CreateRecorder(const DeviceRef&, int32_t id) override
    {
        auto recorder = std::make_unique<DriveRecorder>();
        // Noting each creation lets the tests tell a recorder that was kept from one that was made
        // again.
        fMade.push_back(id);
        return recorder;
    }
    std::vector<DeviceRef> fDevices{{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 3}};
    std::vector<int32_t> fMade;
};

TEST(RecorderList, FindsTheRecordersAndKeepsTheCurrentOneWhileItStays)
{
    TwoDrives drives;
    IDriveRecorders* previous = URecorder::SetDriveRecorders(&drives);
    URecorder::Init();
    EXPECT_EQ(URecorder::GetRecorderDevices().size(), 2u);
    URecorder::FindDefaultRecorder();
    ASSERT_NE(gRecorder, nullptr);
    CRecorder* first = gRecorder;
    // With its drive still present, the current recorder must remain the same object. The single
    // id in fMade, that of the first drive that answers, shows that no second one was made.
    URecorder::FindRecorder();
    EXPECT_EQ(gRecorder, first);
    EXPECT_THAT(drives.fMade, testing::ElementsAre(2));
    int32_t id = 0;
    EXPECT_TRUE(URecorder::GetDriveID(DeviceRef{0, 0, 0, 3}, nullptr, &id));
    EXPECT_EQ(id, 3);
    EXPECT_FALSE(URecorder::GetDriveID(DeviceRef{0, 0, 0, 0}, nullptr, &id));
    // Once the scan finds no devices, a recorder that belongs to a drive is dropped.
    drives.fDevices.clear();
    URecorder::FindRecorder();
    EXPECT_EQ(gRecorder, nullptr);
    URecorder::SetDriveRecorders(previous);
}

TEST(RecorderList, ARecorderThatIsNoDriveStaysChosenThroughEveryScan)
{
    TwoDrives drives;
    IDriveRecorders* previous = URecorder::SetDriveRecorders(&drives);
    URecorder::Init();
    // As the recorder settings make one for a typed network address.
    URecorder::SetCurrentRecorder(std::make_unique<CDemoRecorder>());
    CRecorder* chosen = gRecorder;
    ASSERT_TRUE(chosen->IsVirtual());
    URecorder::FindRecorder();
    EXPECT_EQ(gRecorder, chosen);
    // Neither the presence of real drives nor their absence may displace the chosen recorder, and
    // the empty fMade below shows that no drive's recorder was even created.
    drives.fDevices.clear();
    URecorder::FindRecorder();
    EXPECT_EQ(gRecorder, chosen);
    EXPECT_THAT(drives.fMade, testing::IsEmpty());
    // The list owns the recorder it was given. Clearing it matters for other tests that expect to
    // start with kErrNoRecorder.
    URecorder::SetCurrentRecorder(nullptr);
    URecorder::SetDriveRecorders(previous);
}

}  // namespace

namespace {

TEST(RecorderListThread, FindsASimulatedDriveThatTheWriteThreadWritesBlanksAndWritesAgain)
{
    StartThreadLayer();
    TempFolder folder;
    const fs::path state = folder / "drive.state";
    ASSERT_EQ(
        platform::scsi::CreateSimulatedMedium(state.string(), platform::scsi::MediumKind::kDvdMinusRw, 4096),
        kNoErr);
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.string().c_str(), 1);
    const UMMC::tBusyWait savedWait = UMMC::GetBusyWait();
    UMMC::SetBusyWait({5000, 1});
    IDriveRecorders* previous = URecorder::SetDriveRecorders(&MMCDriveRecorders());
    // The variable that names the simulated drive and the source of drives both have to be set
    // before the list looks for recorders.
    URecorder::Init();
    URecorder::FindDefaultRecorder();
    ASSERT_NE(gRecorder, nullptr);
    EXPECT_FALSE(gRecorder->IsVirtual());
    CDiscChunks ring(16, 4);
    // Reads the medium's file again at each call and keeps its first 300 sectors, the length of
    // the disc written.
    const auto medium = [&] {
        std::vector<uint8_t> bytes = ReadBytes(state.string() + platform::scsi::kMediumSuffix);
        bytes.resize(300 * 2048);
        return bytes;
    };
    // The second round proves that a blanked medium can be written again. Each round has to find
    // the medium blank, leaves it written after the verify, and blanks it for the next.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(gRecorder->GetMediaInfo().fIsBlank);
        PatternDisc disc(300, round == 0);
        tWriteOptions options;
        options.fVerify = true;
        EXPECT_EQ(CDiscWriteThread::WriteDisc(&disc, options), kNoErr);
        EXPECT_TRUE(medium() == ExpectedImage(300));
        EXPECT_FALSE(gRecorder->GetMediaInfo().fIsBlank);
        EXPECT_EQ(CBlankDiscThread::BlankDisc(1, false, nullptr), kNoErr);
    }
    // The current recorder stands for the simulated drive, so it goes before the source, the wait
    // and the variable are put back.
    URecorder::SetCurrentRecorder(nullptr);
    URecorder::SetDriveRecorders(previous);
    UMMC::SetBusyWait(savedWait);
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
}

}  // namespace
