#include "support/recording/RecordingFixtures.h"

#include "audio/sources/CTOC.h"
#include "core/CProgressIndicator.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/scsi/CdSector.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CBlankDiscThread.h"
#include "recording/CChunk.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CHardDiskCache.h"
#include "recording/CReader.h"
#include "recording/CRecorderSettings.h"
#include "recording/WorkerThread.h"
#include "recording/devices/CDVDRecorder.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UDevices.h"
#include "recording/devices/UMMC3.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
namespace mmc = platform::mmc;
using platform::scsi::MediumKind;
using platform::scsi::SimulatedState;

namespace {

constexpr int64_t kSectors = 300;

// A data disc whose volume starts its second layer at a given sector.
class LayerData : public PatternData {
public:
    LayerData(int64_t sectors, int64_t layerBreak) : PatternData(sectors, false), fBreak(layerBreak) {}
    int64_t GetLayerBreak() override { return fBreak; }

private:
    int64_t fBreak = 0;
};

// A video disc of one track over the given data.
template <class Data>
class OneTrackDisc : public CRecordableDisc {
public:
    template <class... Arguments>
    explicit OneTrackDisc(Arguments&&... arguments)
        : fTrack(std::make_unique<Data>(std::forward<Arguments>(arguments)...))
    {
    }
    int16_t GetNumTracks() override { return 1; }
    CRecordableTrack* NthRecordableTrack(int16_t n) override { return n == 1 ? &fTrack : nullptr; }
    int16_t GetDiscType() override { return 21; }
    int16_t GetTOCType() override { return kVideoTOC; }
    Data& Source() { return static_cast<Data&>(fTrack.Data()); }

private:
    PatternTrack fTrack;
};
using LayerDisc = OneTrackDisc<LayerData>;

// A data disc of two tracks, the second's sectors following on from the first's.
template <class First, class Second>
class PairDisc : public CRecordableDisc {
public:
    PairDisc(First first, Second second, bool dvd)
        : fFirst(std::move(first)), fSecond(std::move(second)), fDVD(dvd)
    {
    }
    int16_t GetNumTracks() override { return 2; }
    CRecordableTrack* NthRecordableTrack(int16_t n) override
    {
        return n == 1 ? static_cast<CRecordableTrack*>(&fFirst) : n == 2 ? &fSecond : nullptr;
    }
    int16_t GetDiscType() override { return 21; }
    int16_t GetTOCType() override { return kDataTOC; }
    bool IsDVDDisc() override { return fDVD; }

private:
    First fFirst;
    Second fSecond;
    bool fDVD = false;
};

class TwoTrackDisc : public PairDisc<PatternTrack, PatternTrack> {
public:
    TwoTrackDisc()
        : PairDisc(PatternTrack(std::make_unique<PatternData>(100, false)),
                   PatternTrack(std::make_unique<PatternData>(60, false)), true)
    {
    }
};

class DriveRecorderThread : public testing::Test {
protected:
    static constexpr int32_t kChunkSectors = 16;
    void SetUp() override
    {
        StartThreadLayer();
        fRing = std::make_unique<CDiscChunks>(kChunkSectors, 4);
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
    }
    void TearDown() override
    {
        fRecorder.reset();
        UMMC::SetBusyWait(fSavedWait);
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
        ::unsetenv(platform::scsi::kSimulatedPaceVariable);
        ::unsetenv(platform::scsi::kSimulatedFormatPaceVariable);
    }
    // A drive holding a new medium, with extra lines for its state file.
    void Load(MediumKind kind, uint64_t capacity = 4096, const std::string& extra = "")
    {
        fRecorder.reset();
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fState.string(), kind, capacity), kNoErr);
        if (!extra.empty())
            WriteText(fState, ReadText(fState) + extra);
        Open();
    }
    // The drive again, with its medium as it is.
    void Open()
    {
        fRecorder.reset();
        ::setenv(platform::scsi::kSimulatedDrivesVariable, fState.string().c_str(), 1);
        ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
        ASSERT_GE(UDeviceList::NumDevices(), 1);
        fDevice = UDeviceList::NthDevicePtr(0)->fDevice;
        fRecorder = CMMCDrive::Create(fDevice);
        UMMC::tInquiry inquiry;
        ASSERT_NE(fRecorder, nullptr) << UMMC::Inquiry(fDevice, inquiry);
    }
    SimulatedState State()
    {
        SimulatedState state;
        EXPECT_EQ(platform::scsi::ReadStateFile(fState.string(), state), kNoErr);
        return state;
    }
    // The user data of the medium's first sectors. A CD keeps whole sectors: its medium file is a raw
    // image, which bchunk turns back into 2,048-byte sectors.
    std::vector<uint8_t> Medium(int64_t sectors)
    {
        const std::string medium = fState.string() + platform::scsi::kMediumSuffix;
        std::vector<uint8_t> bytes;
        if (platform::scsi::StoredSectorSize(State().medium) == 2048) {
            bytes = ReadBytes(medium);
        } else {
            const fs::path cue = fFolder / "medium.cue", base = fFolder / "medium";
            WriteText(cue, "FILE \"" + medium + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
            EXPECT_EQ(Shell("bchunk " + Quoted(medium) + " " + Quoted(cue.string()) + " " +
                            Quoted(base.string()) + " >/dev/null")
                          .status,
                      0);
            bytes = ReadBytes(base.string() + "01.iso");
        }
        bytes.resize(size_t(sectors) * 2048);
        return bytes;
    }
    // A job stopped before its first sector: reported as stopped, the drive given back, unlocked and
    // the medium unwritten; the recorder is gone afterwards.
    void ExpectStoppedBeforeWriting(int32_t result, int64_t sectorsShown)
    {
        EXPECT_EQ(result, kErrUserCanceled);
        EXPECT_TRUE(fRecorder->IsCancelled());
        EXPECT_EQ(sectorsShown, 0);
        EXPECT_FALSE(UDevices::IsAcquired(fDevice));
        fRecorder.reset();
        EXPECT_FALSE(State().locked);
        EXPECT_EQ(State().written, 0u);
    }
    int32_t Write(CRecordableDisc& disc, bool closeDisc = true, bool simulate = false)
    {
        disc.PrepareToWrite(nullptr);
        return fRecorder->WriteDisc(&disc, closeDisc, simulate, nullptr);
    }

    TempFolder fFolder;
    fs::path fState = fFolder / "drive.state";
    std::unique_ptr<CDiscChunks> fRing;
    std::unique_ptr<CMMCDrive> fRecorder;
    DeviceRef fDevice{};
    UMMC::tBusyWait fSavedWait;
};

struct MediumCase {
    MediumKind kind;
    uint16_t profile;
    uint8_t mediaType;
    int64_t freeSectors;  // of a blank medium of 4,096 sectors
    bool erasable;
};

TEST_F(DriveRecorderThread, EachMediumIsIdentifiedByProfileClassAndFreeSpace)
{
    const MediumCase cases[] = {
        {MediumKind::kCdR, mmc::kProfileCdR, kMediaCD, 4096, false},
        {MediumKind::kDvdMinusR, mmc::kProfileDvdMinusR, kMediaDVDMinusR, 4096, false},
        {MediumKind::kDvdMinusRw, mmc::kProfileDvdMinusRwSequential, kMediaDVDMinusR, 4096, true},
        {MediumKind::kDvdPlusR, mmc::kProfileDvdPlusR, kMediaDVDPlusR, 4096, false},
        {MediumKind::kDvdPlusRw, mmc::kProfileDvdPlusRw, kMediaDVDPlusRW, 4096, true},
        {MediumKind::kDvdPlusRDualLayer, mmc::kProfileDvdPlusRDualLayer, kMediaDVDPlusRDL, 4096, false},
        {MediumKind::kDvdMinusRDualLayer, mmc::kProfileDvdMinusRDualLayer, kMediaDVDMinusRDL, 4096, false},
        {MediumKind::kDvdRam, mmc::kProfileDvdRam, kMediaDVDRAM, 4096, true},
        {MediumKind::kBdR, mmc::kProfileBdRSequential, kMediaBDWritable, 4096, false},
        {MediumKind::kBdRe, mmc::kProfileBdRe, kMediaBDWritable, 4096, true},
    };
    for (const MediumCase& c : cases) {
        SCOPED_TRACE(platform::scsi::MediumKindName(c.kind));
        Load(c.kind);
        auto* drive = dynamic_cast<CDVDRecorder*>(fRecorder.get());
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(fRecorder->TestUnitReady(), kUnitReady);
        EXPECT_EQ(drive->GetCurrentProfile(), c.profile);
        EXPECT_EQ(fRecorder->GetMediaType(), c.mediaType);
        int64_t free = -1;
        EXPECT_EQ(fRecorder->GetFreeSpace(&free), kNoErr);
        EXPECT_EQ(free, c.freeSectors);
        bool appendable = false, blank = false, erasable = false;
        EXPECT_EQ(fRecorder->GetDiscStatus(appendable, blank, erasable), kNoErr);
        EXPECT_EQ(erasable, c.erasable);
        EXPECT_TRUE(fRecorder->CanWriteDoubleLayer());
        EXPECT_TRUE(fRecorder->GetCapabilities().fCanWriteDVD);
        EXPECT_NE(fRecorder->GetMediaSpeedMap(c.mediaType), 0u);
    }
}

TEST_F(DriveRecorderThread, AnOpenTrayIsNoMediumAndABusyDriveSaysSo)
{
    Load(MediumKind::kDvdPlusR, 4096, "loaded=0\n");
    EXPECT_EQ(fRecorder->TestUnitReady(), kUnitNoMedium);
    int64_t free = 7;
    EXPECT_EQ(fRecorder->GetFreeSpace(&free), kErrNoMedium);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(fRecorder->GetMediaType(), kMediaUnknown);
    EXPECT_EQ(fRecorder->CloseTray(), kNoErr);
    EXPECT_EQ(fRecorder->TestUnitReady(), kUnitMediumChanged);
    EXPECT_EQ(fRecorder->TestUnitReady(), kUnitReady);
}

TEST_F(DriveRecorderThread, DiscsAreWrittenAndReadBackByteForByte)
{
    for (const MediumKind kind :
         {MediumKind::kDvdMinusR, MediumKind::kDvdPlusR, MediumKind::kDvdPlusRw, MediumKind::kDvdRam,
          MediumKind::kBdR, MediumKind::kBdRe, MediumKind::kCdR}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind);
        PatternDisc disc(kSectors, false);
        ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
        EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kNoErr);
        fRecorder.reset();
        EXPECT_TRUE(Medium(kSectors) == ExpectedImage(kSectors));
        const SimulatedState state = State();
        if (kind == MediumKind::kDvdMinusR || kind == MediumKind::kDvdPlusR || kind == MediumKind::kBdR ||
            kind == MediumKind::kCdR) {
            EXPECT_EQ(state.status, platform::scsi::DiscStatus::kComplete);
        }
        EXPECT_FALSE(state.locked);
    }
}

TEST_F(DriveRecorderThread, TracksOfADiscFollowEachOtherOnTheMedium)
{
    for (const MediumKind kind : {MediumKind::kDvdMinusR, MediumKind::kDvdPlusR}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind);
        TwoTrackDisc disc;
        ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
        EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kNoErr);
        fRecorder.reset();
        std::vector<uint8_t> expected = ExpectedImage(100);
        const std::vector<uint8_t> second = ExpectedImage(60);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_TRUE(Medium(160) == expected);
    }
}

TEST_F(DriveRecorderThread, ADualLayerDiscBreaksItsLayersWhereTheVolumeAsks)
{
    for (const MediumKind kind : {MediumKind::kDvdPlusRDualLayer, MediumKind::kDvdMinusRDualLayer}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind, 8192);
        LayerDisc disc(2000, 1024);
        ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
        uint32_t layer0 = 0;
        bool fixed = false;
        EXPECT_EQ(UDevices::WithTransport(fDevice,
                                          [&](platform::scsi::Transport& t) {
                                              return UMMC3::GetLayerBoundary(t, layer0, fixed);
                                          }),
                  kNoErr);
        EXPECT_EQ(layer0, 1024u);
        EXPECT_TRUE(fixed);
        fRecorder.reset();
        EXPECT_TRUE(Medium(2000) == ExpectedImage(2000));
    }
}

TEST_F(DriveRecorderThread, ALayerBreakThatCannotHoldTheSecondLayerIsRefusedBeforeWriting)
{
    Load(MediumKind::kDvdPlusRDualLayer, 8192);
    LayerDisc unaligned(2000, 1000);
    EXPECT_EQ(Write(unaligned), kErrNoLayerBreak);
    LayerDisc lopsided(2000, 512);
    EXPECT_EQ(Write(lopsided), kErrMediumTooSmall);
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
    fRecorder.reset();
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
    EXPECT_FALSE(State().layer0Fixed);
}

TEST_F(DriveRecorderThread, ARewritableDiscIsErasedAndWrittenAgain)
{
    for (const MediumKind kind : {MediumKind::kDvdMinusRw, MediumKind::kDvdPlusRw, MediumKind::kBdRe}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind);
        PatternDisc first(kSectors, false);
        ASSERT_EQ(Write(first), kNoErr) << fRecorder->GetLastMessage().UTF8();
        fRecorder->Blank(1, nullptr);
        EXPECT_EQ(fs::file_size(fState.string() + platform::scsi::kMediumSuffix), 0u);
        PatternDisc second(kSectors / 2, false);
        ASSERT_EQ(Write(second), kNoErr) << fRecorder->GetLastMessage().UTF8();
        EXPECT_EQ(fRecorder->VerifyDisc(&second, nullptr), kNoErr);
        fRecorder.reset();
        EXPECT_TRUE(Medium(kSectors / 2) == ExpectedImage(kSectors / 2));
    }
}

TEST_F(DriveRecorderThread, AWriteOnceDiscIsNotErased)
{
    Load(MediumKind::kDvdPlusR);
    try {
        fRecorder->Blank(0, nullptr);
        ADD_FAILURE() << "blanking a DVD+R succeeded";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrIncompatibleMedium);
        EXPECT_FALSE(failure.GetErrorString().UTF8().empty());
    }
}

// A drive that fails partway through an erase, on the erase's own thread: the failure is raised again
// for the waiting side with the drive's words and the place in the erase that met it, and the medium is
// left as the drive reports it, written, never said to be erased. A DVD-RW is blanked, a DVD+RW
// formatted.
TEST_F(DriveRecorderThread, AnEraseThatFailsOnItsThreadIsRaisedWithThePlaceThatMetTheDrivesFailure)
{
    const struct {
        MediumKind kind;
        const char* sense;
    } cases[] = {{MediumKind::kDvdMinusRw, "sense 3/51/00"}, {MediumKind::kDvdPlusRw, "sense 3/31/01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::scsi::MediumKindName(c.kind));
        Load(c.kind);
        PatternDisc disc(kSectors, false);
        ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
        fRecorder.reset();
        const SimulatedState written = State();
        WriteText(fState, ReadText(fState) + "erase-error=120\n");
        Open();
        const StCurrentRecorder current(fRecorder.get());
        std::optional<LException> raised;
        try {
            CBlankDiscThread::BlankDisc(0, false, nullptr);
        } catch (const LException& failure) {
            raised = failure;
        }
        ASSERT_TRUE(raised.has_value()) << "the failing erase ended well";
        EXPECT_EQ(raised->GetErrorCode(), kErrDriveWriteError);
        EXPECT_NE(raised->GetErrorString().UTF8().find(c.sense), std::string::npos)
            << raised->GetErrorString().UTF8() << " at " << raised->GetPlace();
        const std::string place = raised->GetPlace();
        EXPECT_TRUE(place.starts_with("recording/devices/CMMCDrive.cpp:") ||
                    place.starts_with("recording/devices/CDVDRecorder.cpp:"))
            << place;
        fRecorder.reset();
        const SimulatedState after = State();
        EXPECT_EQ(after.status, written.status);
        EXPECT_EQ(after.tracks.size(), written.tracks.size());
        // What lies past the failing address is still there.
        const std::vector<uint8_t> medium = Medium(kSectors);
        const std::vector<uint8_t> expected = ExpectedImage(kSectors);
        EXPECT_TRUE(std::equal(medium.begin() + 120 * 2048, medium.end(), expected.begin() + 120 * 2048));
    }
}

// An erase is a job of its own: a Stop left from the job before does not end it. Only a DVD+RW, whose
// erase is a format the drive breaks off, offers Stop.
TEST_F(DriveRecorderThread, AnEraseIsEndedByNoStopOfTheJobBeforeAndOnlyADvdPlusRwsTakesStop)
{
    const struct {
        MediumKind kind;
        bool canStop;
    } cases[] = {{MediumKind::kDvdMinusRw, false}, {MediumKind::kDvdPlusRw, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::scsi::MediumKindName(c.kind));
        Load(c.kind);
        PatternDisc disc(kSectors, false);
        ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
        EXPECT_EQ(CBlankDiscThread::EraseCanStop(*fRecorder), c.canStop);
        fRecorder->CancelZiva();
        const StCurrentRecorder current(fRecorder.get());
        EXPECT_EQ(CBlankDiscThread::BlankDisc(1, false, nullptr), kNoErr);
        fRecorder.reset();
        EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
        EXPECT_EQ(fs::file_size(fState.string() + platform::scsi::kMediumSuffix), 0u);
    }
}

TEST_F(DriveRecorderThread, VerifyFindsOneFlippedByte)
{
    Load(MediumKind::kDvdPlusR);
    PatternDisc disc(kSectors, false);
    ASSERT_EQ(Write(disc), kNoErr);
    {
        std::fstream medium(fState.string() + platform::scsi::kMediumSuffix,
                            std::ios::in | std::ios::out | std::ios::binary);
        medium.seekp(123 * 2048 + 77);
        medium.put(char(ExpectedImage(124)[123 * 2048 + 77] ^ 0x01));
    }
    EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kErrVerifyMismatch);
    EXPECT_EQ(fRecorder->GetVerifyMismatch(), 123);
}

TEST_F(DriveRecorderThread, AMediumTooSmallIsRefusedBeforeAnythingIsWritten)
{
    for (const MediumKind kind : {MediumKind::kDvdPlusR, MediumKind::kDvdPlusRw, MediumKind::kDvdMinusR}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind, 256);
        PatternDisc disc(kSectors, false);
        EXPECT_EQ(Write(disc), kErrMediumTooSmall);
        fRecorder.reset();
        EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
        EXPECT_EQ(State().written, 0u);
        EXPECT_FALSE(State().locked);
    }
}

TEST_F(DriveRecorderThread, InjectedWriteAndReadErrorsAreReported)
{
    Load(MediumKind::kDvdPlusR, 4096, "write-error=100\n");
    PatternDisc disc(kSectors, false);
    EXPECT_EQ(Write(disc), kErrDriveWriteError);
    EXPECT_NE(fRecorder->GetLastMessage().UTF8().find("could not write"), std::string::npos);

    Load(MediumKind::kDvdPlusR, 4096, "read-error=200\n");
    ASSERT_EQ(Write(disc), kNoErr);
    EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kErrDriveReadError);
    std::vector<uint8_t> buffer(2048);
    try {
        fRecorder->ReadSectors(200, 1, 2048, buffer.data());
        ADD_FAILURE() << "reading a bad sector succeeded";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrDriveReadError);
    }
}

TEST_F(DriveRecorderThread, ABusyDriveIsWaitedForWithinTheBound)
{
    Load(MediumKind::kDvdPlusR, 4096, "busy-polls=20\n");
    PatternDisc disc(kSectors, false);
    EXPECT_EQ(Write(disc), kNoErr);

    Load(MediumKind::kDvdPlusR, 4096, "busy-polls=1000\n");
    UMMC::SetBusyWait({30, 1});
    EXPECT_EQ(Write(disc), kErrDriveBusy);
    EXPECT_NE(fRecorder->GetLastMessage().UTF8().find("in time"), std::string::npos);
}

// Asks to stop once the write has gone some way.
class CancelAfter : public CProgressIndicator {
public:
    explicit CancelAfter(int64_t sectors) : fLeft(sectors) {}
    void UpdateProgress(int64_t delta) override { fLeft -= delta; }
    void CheckCancelCondition() override
    {
        if (fLeft <= 0)
            LException::Throw(kErrUserCanceled);
    }

private:
    int64_t fLeft = 0;
};

TEST_F(DriveRecorderThread, ACancelledWriteStopsAndGivesTheDriveBack)
{
    Load(MediumKind::kDvdPlusR);
    PatternDisc disc(kSectors, false);
    CancelAfter cancel(64);
    disc.PrepareToWrite(nullptr);
    EXPECT_EQ(fRecorder->WriteDisc(&disc, true, false, &cancel), kErrUserCanceled);
    EXPECT_TRUE(fRecorder->IsCancelled());
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
    fRecorder.reset();
    EXPECT_FALSE(State().locked);
    EXPECT_NE(State().status, platform::scsi::DiscStatus::kComplete);
}

// The progress of a write as the window shows it, on the main thread: once the write has gone some way
// it stops the recorder as the window's Stop does, and keeps how many sectors the drive had taken by
// then; it notes whether a verification began.
class StoppingProgress : public CProgressIndicator {
public:
    StoppingProgress(CRecorder& recorder, fs::path medium) : fRecorder(recorder), fMedium(std::move(medium))
    {
    }
    void UpdateProgress(int64_t delta) override
    {
        fDone += delta;
        if (fDone >= kStopAt && !fTakenAtStop) {
            fTakenAtStop = SectorsTaken(fMedium);
            fRecorder.CancelZiva();
        }
    }
    void SetVerifyStatus(bool verifying) override
    {
        if (verifying)
            fVerifying = true;
    }
    // The sectors a drive has stored: its medium file is sparse and ends with the highest one written.
    static uint64_t SectorsTaken(const fs::path& medium) { return fs::file_size(medium) / 2048; }
    static constexpr int64_t kStopAt = 2000;
    CRecorder& fRecorder;
    fs::path fMedium;
    int64_t fDone = 0;
    bool fVerifying = false;
    std::optional<uint64_t> fTakenAtStop;
};

// The user's Stop while a drive that takes its time writes a disc that asks to be verified, the write
// running on a worker as the window runs it: the drive takes no more than the write had already sent
// it, the write is never verified, and it leaves the medium as the drive can read it, with its session
// closed and a disc written once never finalized.
TEST_F(DriveRecorderThread, AStopEndsTheWriteWithWhatTheDriveHadUnverifiedWithTheSessionClosed)
{
    using platform::scsi::DiscStatus;
    struct Case {
        MediumKind kind;
        std::optional<DiscStatus> after;  // none: an overwritable medium, which has no sessions to tell
    };
    ::setenv(platform::scsi::kSimulatedPaceVariable, "4000", 1);
    for (const Case c : {Case{MediumKind::kDvdPlusR, DiscStatus::kAppendable},
                         Case{MediumKind::kDvdMinusR, DiscStatus::kAppendable},
                         Case{MediumKind::kDvdPlusRw, std::nullopt}}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(c.kind));
        constexpr int64_t kLong = 40000;  // 80 MB: twenty seconds at the drive's pace
        Load(c.kind, kLong + 4096);
        PatternDisc disc(kLong, false);
        const fs::path medium = fState.string() + platform::scsi::kMediumSuffix;
        StoppingProgress progress(*fRecorder, medium);
        StCurrentRecorder current(fRecorder.get());
        const int32_t result = RunWhileMainServes(
            [&](CProgressIndicator* shown) {
                tWriteOptions options;
                options.fProgress = shown;
                options.fVerify = true;
                return CDiscWriteThread::WriteOnCurrentRecorder(disc, options);
            },
            &progress);
        ASSERT_TRUE(progress.fTakenAtStop.has_value());
        // The write looks at the Stop before each piece it sends, so the drive takes at most the piece
        // it was given meanwhile, however late the worker comes to look; a write that went on would
        // give it the tens of thousands of sectors left.
        const uint64_t taken = StoppingProgress::SectorsTaken(medium);
        EXPECT_LE(taken - *progress.fTakenAtStop, uint64_t(kChunkSectors));
        EXPECT_LT(taken, uint64_t(kLong));
        EXPECT_EQ(result, kErrUserCanceled);
        EXPECT_FALSE(progress.fVerifying);
        EXPECT_LT(progress.fDone, kLong);
        EXPECT_FALSE(UDevices::IsAcquired(fDevice));
        fRecorder.reset();
        EXPECT_FALSE(State().locked);
        if (c.after) {
            EXPECT_EQ(State().status, *c.after);
        }
        EXPECT_LT(State().written, uint64_t(kLong));
        EXPECT_GT(fs::file_size(fState.string() + platform::scsi::kMediumSuffix), 0u);
    }
}

// A source whose coming online and preparation can each be where the user's Stop is confirmed.
class StopHookData : public PatternData {
public:
    using PatternData::PatternData;
    void BringOnline(CProgressIndicator* progress) override
    {
        PatternData::BringOnline(progress);
        if (fOnStage == EStage::kOnline)
            fRecorder->CancelZiva();
    }
    void PrepareToWrite(CProgressIndicator* progress) override
    {
        PatternData::PrepareToWrite(progress);
        if (fOnStage == EStage::kPreparing)
            fRecorder->CancelZiva();
    }
    enum class EStage { kNone, kOnline, kPreparing };
    EStage fOnStage = EStage::kNone;
    CRecorder* fRecorder = nullptr;
};

// Stops the recorder as the window's Stop does once the drive names its formatting.
class StopWhileFormatting : public CProgressIndicator {
public:
    explicit StopWhileFormatting(CRecorder& recorder) : fRecorder(recorder) {}
    void SetString(const TCFString& text, bool) override
    {
        if (text.UTF8().rfind("Formatting", 0) == 0)
            fRecorder.CancelZiva();
    }
    void UpdateProgress(int64_t delta) override { fWritten += delta; }
    CRecorder& fRecorder;
    int64_t fWritten = 0;
};

// Stops the recorder as the window's Stop does once the drive has told some progress of its formatting,
// and keeps when.
class StopOnFormatProgress : public CProgressIndicator {
public:
    explicit StopOnFormatProgress(CRecorder& recorder) : fRecorder(recorder) {}
    void SetString(const TCFString& text, bool) override
    {
        fFormatting = text.UTF8().rfind("Formatting", 0) == 0;
    }
    void SetProgress(int64_t done) override
    {
        if (done > 0 && !fStopped) {
            fStopped = std::chrono::steady_clock::now();
            fRecorder.CancelZiva();
        }
    }
    void UpdateProgress(int64_t delta) override { fWritten += delta; }
    CRecorder& fRecorder;
    bool fFormatting = true;  // an erase names no stage of its own
    int64_t fWritten = 0;
    std::optional<std::chrono::steady_clock::time_point> fStopped;
};

// A drive formats a blank DVD+RW for a long while in the background, telling its progress; a Stop
// confirmed meanwhile tells the drive to stop the format, as the medium allows (a drive still formatting
// refuses to let the medium go), and ends the job as stopped long before the format could have ended,
// with nothing written and nothing left beside the medium, whether a write or an erase formats.
TEST_F(DriveRecorderThread, AStopWhileADvdPlusRwFormatsStopsTheFormatAndEndsTheJob)
{
    ::setenv(platform::scsi::kSimulatedFormatPaceVariable, "100", 1);  // 16 MB: 164 seconds
    constexpr uint64_t kCapacity = 8192;
    constexpr auto kFormatTakes = std::chrono::seconds(kCapacity * 2048 / 1000 / 100);
    const struct {
        const char* name;
        std::function<int32_t(CRecorder&, CProgressIndicator*)> run;
    } cases[] = {
        {"a write",
         [](CRecorder&, CProgressIndicator* shown) {
             PatternDisc disc(kSectors, false);
             tWriteOptions options;
             options.fProgress = shown;
             options.fVerify = true;
             return CDiscWriteThread::WriteOnCurrentRecorder(disc, options);
         }},
        {"an erase",
         [](CRecorder& recorder, CProgressIndicator* shown) {
             recorder.BeginJob();
             return ErrorOf([&] { recorder.Blank(1, shown); });
         }},
        {"an erase of the Disc menu",
         [](CRecorder&, CProgressIndicator* shown) { return CBlankDiscThread::BlankDisc(1, false, shown); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(MediumKind::kDvdPlusRw, kCapacity);
        StopOnFormatProgress progress(*fRecorder);
        StCurrentRecorder current(fRecorder.get());
        const int32_t result = RunWhileMainServes(
            [&](CProgressIndicator* shown) { return c.run(*fRecorder, shown); }, &progress);
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_TRUE(progress.fStopped.has_value()) << "the drive told no progress of its formatting";
        EXPECT_TRUE(progress.fFormatting);
        // Only a hang's bound: a job that waited for the format would end a format's length on.
        EXPECT_LT(ended - *progress.fStopped, kFormatTakes / 2);
        ExpectStoppedBeforeWriting(result, progress.fWritten);
        EXPECT_EQ(SortedNames(fFolder.Path()),
                  (std::vector<std::string>{"drive.state",
                                            std::string("drive.state") + platform::scsi::kMediumSuffix}));
    }
}

// A Stop confirmed before the first sector, while a stage that prepares the write runs, belongs to the
// job: the write never starts, nothing reaches the medium and the drive is given back.
TEST_F(DriveRecorderThread, AStopConfirmedBeforeTheFirstSectorEndsTheJobBeforeTheMediumIsWritten)
{
    using EStage = StopHookData::EStage;
    const struct {
        const char* name;
        MediumKind kind;
        EStage stage;
    } cases[] = {
        {"while the source comes online", MediumKind::kDvdPlusR, EStage::kOnline},
        {"while the disc is prepared", MediumKind::kDvdMinusR, EStage::kPreparing},
        {"while a blank DVD+RW formats", MediumKind::kDvdPlusRw, EStage::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.kind);
        OneTrackDisc<StopHookData> disc(kSectors, false);
        disc.Source().fOnStage = c.stage;
        disc.Source().fRecorder = fRecorder.get();
        StopWhileFormatting progress(*fRecorder);
        StCurrentRecorder current(fRecorder.get());
        fRecorder->BeginJob();
        tWriteOptions options;
        options.fProgress = &progress;
        options.fVerify = true;
        ExpectStoppedBeforeWriting(CDiscWriteThread::WriteOnCurrentRecorder(disc, options),
                                   progress.fWritten);
        EXPECT_NE(State().status, platform::scsi::DiscStatus::kComplete);
    }
}

// Keeps each stage a write names on its progress: its text, whether it counts sectors, and the counts
// reported under its last total.
class StageLog : public CProgressIndicator {
public:
    struct Stage {
        std::string text;
        bool sectors = false;
        int64_t total = -1;
        std::vector<int64_t> done;  // from its last total on
    };
    void SetString(const TCFString& text, bool writing) override
    {
        fStages.push_back({text.UTF8(), writing, fTotal, {}});
    }
    void SetTotalToDo(int64_t total) override
    {
        if (fStages.empty())
            fStages.emplace_back();
        fStages.back().total = fTotal = total;
        fStages.back().done.clear();
        fDone = 0;
    }
    void UpdateProgress(int64_t delta) override { SetProgress(fDone + delta); }
    void SetProgress(int64_t done) override
    {
        fDone = done;
        if (!fStages.empty())
            fStages.back().done.push_back(done);
    }
    const std::vector<Stage>& Stages() const { return fStages; }

private:
    std::vector<Stage> fStages;
    int64_t fTotal = -1;  // a stage named after its total was set counts under it
    int64_t fDone = 0;
};

TEST_F(DriveRecorderThread, TheWriteCountsItsSectorsFromItsStartBetweenTheDrivesOwnStages)
{
    const struct {
        MediumKind kind;
        std::vector<std::string> stages;  // the first word of each, in order
    } cases[] = {
        {MediumKind::kDvdPlusR, {"Closing"}},
        // A blank DVD+RW is formatted first, counted by the drive, and the write gets its name back.
        {MediumKind::kDvdPlusRw, {"Formatting", "Writing", "Closing"}},
        {MediumKind::kCdR, {"Closing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::scsi::MediumKindName(c.kind));
        Load(c.kind);
        PatternDisc disc(kSectors, false);
        disc.PrepareToWrite(nullptr);
        StageLog log;
        // The write thread names the write before it starts.
        log.SetString(TCFString("Writing"), true);
        ASSERT_EQ(fRecorder->WriteDisc(&disc, true, false, &log), kNoErr)
            << fRecorder->GetLastMessage().UTF8();
        const auto& stages = log.Stages();
        ASSERT_EQ(stages.size(), c.stages.size() + 1);
        for (size_t n = 0; n < c.stages.size(); ++n)
            EXPECT_EQ(stages[n + 1].text.substr(0, c.stages[n].size()), c.stages[n]) << stages[n + 1].text;
        // The stage before the closing is the write: its count goes from nothing to the disc's sectors.
        const auto& write = stages[stages.size() - 2];
        EXPECT_TRUE(write.sectors);
        EXPECT_EQ(write.total, disc.CalcDiscSize(true, true));
        ASSERT_FALSE(write.done.empty());
        EXPECT_LE(write.done.front(), kSectors / 4);
        EXPECT_TRUE(std::is_sorted(write.done.begin(), write.done.end()));
        EXPECT_EQ(write.done.back(), write.total);
        // The drive's own stages count in its units, which are no speed of the medium.
        for (const auto& stage : stages) {
            const bool drives = stage.text.starts_with("Formatting") || stage.text.starts_with("Closing");
            EXPECT_FALSE(drives && stage.sectors) << stage.text;
        }
        fRecorder.reset();
        EXPECT_TRUE(Medium(kSectors) == ExpectedImage(kSectors));
    }
}

TEST_F(DriveRecorderThread, TheDriveAnswersAnotherThreadWhileItWrites)
{
    Load(MediumKind::kDvdPlusR);
    PatternDisc disc(3000, false);
    disc.PrepareToWrite(nullptr);
    std::atomic<bool> done{false};
    int32_t result = -1;
    std::thread writer([&] {
        result = fRecorder->WriteDisc(&disc, true, false, nullptr);
        done = true;
    });
    // Asked at least once, also when the write ends before the first question.
    int answers = 0;
    do {
        const int16_t state = fRecorder->TestUnitReady();
        EXPECT_TRUE(state == kUnitReady || state == kUnitBusy) << state;
        ++answers;
    } while (!done);
    writer.join();
    EXPECT_EQ(result, kNoErr);
    EXPECT_GT(answers, 0);
    fRecorder.reset();
    EXPECT_TRUE(Medium(3000) == ExpectedImage(3000));
}

TEST_F(DriveRecorderThread, ADriveThatAnotherProgramHoldsIsNotWritten)
{
    Load(MediumKind::kDvdPlusR);
    std::unique_ptr<platform::scsi::Transport> other;
    ASSERT_EQ(platform::scsi::OpenTransport(fState.string(), true, other), kNoErr);
    PatternDisc disc(kSectors, false);
    EXPECT_EQ(Write(disc), kErrFileBusy);
    EXPECT_FALSE(fRecorder->GetLastMessage().UTF8().empty());
    other.reset();
    fRecorder.reset();
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
}

TEST_F(DriveRecorderThread, ATestBurnLeavesTheMediumBlank)
{
    for (const MediumKind kind : {MediumKind::kDvdMinusR, MediumKind::kDvdPlusR, MediumKind::kDvdPlusRw}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind);
        PatternDisc disc(kSectors, false);
        EXPECT_EQ(Write(disc, true, true), kNoErr) << fRecorder->GetLastMessage().UTF8();
        fRecorder.reset();
        EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
        EXPECT_EQ(State().written, 0u);
        EXPECT_EQ(fs::file_size(fState.string() + platform::scsi::kMediumSuffix), 0u);
    }
}

TEST_F(DriveRecorderThread, AWrittenDiscReadsAsOneDataTrack)
{
    for (const MediumKind kind : {MediumKind::kDvdPlusR, MediumKind::kCdR}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        Load(kind);
        PatternDisc disc(kSectors, false);
        ASSERT_EQ(Write(disc), kNoErr);
        CTOC toc;
        EXPECT_EQ(fRecorder->GetTOC(toc), kNoErr);
        ASSERT_EQ(toc.GetNumTracks(), 1);
        EXPECT_TRUE(toc.IsDataTrack(1));
        EXPECT_EQ(toc.TrackStart(1), 0);
        EXPECT_EQ(toc.DiscSize(), kSectors);
    }
}

class RecordingMessenger : public CDeviceMessenger {
public:
    void ShowDeviceMessage(int16_t listID, int16_t index, int32_t error) override
    {
        fShown.push_back({listID, index, error});
    }
    std::vector<std::array<int32_t, 3>> fShown;
};

TEST_F(DriveRecorderThread, ADriveIsFoundByItsGUIDAndADeviceThatDoesNotAnswerSaysSoOnce)
{
    Load(MediumKind::kDvdPlusR);
    const TCFString guid = UDevices::GetGUIDString(fDevice);
    EXPECT_FALSE(guid.UTF8().empty());
    EXPECT_EQ(fRecorder->GetGUIDString().UTF8(), guid.UTF8());
    DeviceRef found{};
    ASSERT_TRUE(UDevices::GetDeviceRefFromGUIDString(guid, found));
    EXPECT_TRUE(UDevices::SameDevice(found, fDevice));
    EXPECT_FALSE(UDevices::GetDeviceRefFromGUIDString(TCFString("1:nobody:nothing:/dev/none"), found));
    EXPECT_EQ(UDevices::GetDeviceBusType(fDevice), 6);  // a disk image

    RecordingMessenger messenger;
    CDeviceMessenger::Install(&messenger);
    {
        StAcquireDeviceWithMessage answering(fDevice);
        EXPECT_NO_THROW(answering.Acquire(false));
        EXPECT_TRUE(UDevices::IsAcquired(fDevice));
    }
    EXPECT_FALSE(UDevices::IsAcquired(fDevice));
    const DeviceRef unknown = UDevices::MakeDeviceRef(0x7FFFFFF0);
    for (const bool quiet : {true, false}) {
        StAcquireDeviceWithMessage silent(unknown);
        try {
            silent.Acquire(quiet);
            ADD_FAILURE() << "an unknown device answered";
        } catch (const LException& failure) {
            EXPECT_EQ(failure.GetErrorCode(), 1);
        }
    }
    CDeviceMessenger::Install(nullptr);
    ASSERT_EQ(messenger.fShown.size(), 1u);
    EXPECT_EQ(messenger.fShown[0][0], kDeviceMessagesListID);
    EXPECT_EQ(messenger.fShown[0][1], kDeviceNotAnsweringIndex);
    EXPECT_EQ(messenger.fShown[0][2], kErrNoSuchDrive);
}

TEST(DeviceLayer, ReferencesAndRecordsRoundTrip)
{
    EXPECT_EQ(UDevices::RefNumber(UDevices::MakeDeviceRef(0x01020304)), 0x01020304u);
    EXPECT_FALSE(UDevices::IsValidDeviceRef(UDevices::SafeInvalidDeviceRef()));
    EXPECT_EQ(UDevices::AcquireDevice(UDevices::SafeInvalidDeviceRef(), true), kErrNoSuchDrive);
    struct {
        uint32_t rate;
        uint8_t type;
        int16_t speed;
    } const speeds[] = {
        {4496 * 2, 1, 2}, {1385 * 4, 0, 4}, {1385 * 4 + 692, 0, 4}, {1385 * 4 + 693, 0, 5}, {176 * 48, 2, 48},
        {88, 2, 1},       {87, 2, 0}};
    for (const auto& s : speeds)
        EXPECT_EQ(UMMC3::DataRateKBPerSecondToWriteSpeed(s.rate, s.type), s.speed) << s.rate;

    tTrackInformationBlockBE track;
    track.fTrackLSB = 3;
    track.fNextWritableAddress = 0x12345678;
    track.fValidFlags = 1;
    tTrackInformationBlockBE back;
    back.Read(track.Write());
    EXPECT_EQ(back.Track(), 3);
    EXPECT_EQ(back.fNextWritableAddress, 0x12345678u);
    // A short answer reads as zeros beyond what arrived.
    back.Read(std::vector<uint8_t>{0, 46, 9});
    EXPECT_EQ(back.Track(), 9);
    EXPECT_EQ(back.fNextWritableAddress, 0u);
}

// A track of whole 2,352-byte sectors: audio, or data carrying its own headers.
class WholeSectorData : public CRecordableTrackData {
public:
    explicit WholeSectorData(int64_t sectors) : fSectors(sectors) {}
    int64_t GetNumSectors() override { return fSectors; }
    int32_t GetSectorSize() override { return 2352; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            FillSector(buffer + int64_t(i) * 2352, first + i, 2352);
    }

private:
    int64_t fSectors = 0;
};

class AudioTrack : public CRecordableTrack {
public:
    explicit AudioTrack(int64_t sectors) : fData(sectors) {}
    CRecordableTrackData* GetRecordableData() override { return &fData; }
    int16_t GetTrackType() override { return kAudioTrack; }

private:
    WholeSectorData fData;
};

// A CD of an audio track and a data track.
class MixedCD : public PairDisc<AudioTrack, PatternTrack> {
public:
    MixedCD() : PairDisc(AudioTrack(30), PatternTrack(std::make_unique<PatternData>(50, false)), false) {}
};

TEST_F(DriveRecorderThread, ACDTakesAudioAndDataTracksAndReadsThemBackWhole)
{
    Load(MediumKind::kCdR, 1000);
    MixedCD disc;
    ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
    EXPECT_EQ(fRecorder->VerifyDisc(&disc, nullptr), kNoErr);

    // Whole sectors of the data track, read as the raw copy reads them.
    EXPECT_EQ(fRecorder->SelectBlockSize(2352), kNoErr);
    std::vector<uint8_t> raw(size_t(50) * 2352);
    fRecorder->ReadSectors(30, 50, 2352, raw.data());
    const std::vector<uint8_t> data = ExpectedImage(50);
    for (size_t i = 0; i < 50; ++i) {
        const auto sector = std::span<const uint8_t>(raw).subspan(i * 2352, 2352);
        EXPECT_TRUE(platform::scsi::cd::IsIntactMode1(sector)) << i;
        EXPECT_TRUE(
            std::equal(sector.begin() + 16, sector.begin() + 2064, data.begin() + ptrdiff_t(i * 2048)));
    }
    {
        // The reader of the current recorder's disc gets the same whole sectors.
        StCurrentRecorder current(fRecorder.get());
        CCDReader reader(true, 2352);
        std::vector<uint8_t> blocks(2 * 2352);
        reader.ReadBlocks(31, 2, blocks.data());
        EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), raw.begin() + 2352));
        EXPECT_EQ(reader.GetNumBlocks(), 80);
    }
    for (const int16_t size : {int16_t(2336), int16_t(512), int16_t(2448)})
        EXPECT_EQ(fRecorder->SelectBlockSize(size), kErrParam) << size;
    EXPECT_THROW(fRecorder->ReadSectors(0, 1, 2336, raw.data()), LException);
    fRecorder.reset();

    // An outside tool splits the medium, a raw image, into the audio and the data that went in.
    const std::string medium = fState.string() + platform::scsi::kMediumSuffix;
    const fs::path cue = fFolder / "cd.cue", base = fFolder / "track";
    WriteText(cue,
              "FILE \"" + medium +
                  "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 01 "
                  "00:00:30\n");
    ASSERT_EQ(Shell("bchunk " + Quoted(medium) + " " + Quoted(cue.string()) + " " + Quoted(base.string()) +
                    " >/dev/null")
                  .status,
              0);
    EXPECT_TRUE(ReadBytes(base.string() + "01.cdr") == ExpectedImage(30, 2352));
    EXPECT_TRUE(ReadBytes(base.string() + "02.iso") == data);
    const SimulatedState state = State();
    ASSERT_GE(state.tracks.size(), 2u);
    EXPECT_TRUE(state.tracks[0].audio);
    EXPECT_FALSE(state.tracks[1].audio);
}

TEST_F(DriveRecorderThread, AnISOImageWrittenToACDIsReadBackByOutsideTools)
{
    const fs::path folder = fFolder / "content", iso = fFolder / "made.iso";
    fs::create_directory(folder);
    WriteText(folder / "readme.txt", "written to a simulated CD\n");
    WriteBytes(folder / "noise.bin", RandomBytes(300'000, 9));
    ASSERT_EQ(Shell("genisoimage -quiet -V SIMCD -o " + Quoted(iso.string()) + " " + Quoted(folder.string()))
                  .status,
              0);
    const std::vector<uint8_t> image = ReadBytes(iso);

    ImageBytesDisc disc(image, 1, CRecordableDisc::kDataTOC);
    Load(MediumKind::kCdR, 1000);
    ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
    fRecorder.reset();

    // The medium file is the raw image of the CD: libcdio reads its file system, bchunk gives the ISO back.
    const std::string medium = fState.string() + platform::scsi::kMediumSuffix;
    const fs::path cue = fFolder / "cd.cue";
    fs::create_symlink(medium, fFolder / "cd.bin");  // libcdio looks for the image beside the sheet
    WriteText(cue, "FILE \"cd.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const std::string info =
        ShellOutput("cd-info --no-device-info --no-cddb -c " + Quoted(cue.string()) + " 2>&1");
    EXPECT_NE(info.find("CD-ROM with ISO 9660 filesystem"), std::string::npos) << info;
    EXPECT_NE(info.find("Volume     : SIMCD"), std::string::npos) << info;
    ASSERT_EQ(
        Shell("cd " + Quoted(fFolder.Path().string()) + " && bchunk cd.bin cd.cue back >/dev/null").status,
        0);
    EXPECT_EQ(Shell("cmp -n " + std::to_string(image.size()) + " " + Quoted(iso.string()) + " " +
                    Quoted((fFolder / "back01.iso").string()))
                  .status,
              0);
}

TEST_F(DriveRecorderThread, TheSettingsWriteSpeedsReachTheDrive)
{
    struct Case {
        MediumKind kind;
        int32_t cd, dvd, bd;
        uint32_t taken;  // kB/s
    };
    const Case cases[] = {
        {MediumKind::kDvdPlusR, 16, 4, 2, 4 * mmc::kDvdSpeedKBps},
        {MediumKind::kDvdMinusR, 16, 5, 2, 4 * mmc::kDvdSpeedKBps},  // the drive has 4x and 8x
        {MediumKind::kDvdPlusRw, 16, CRecorder::kFastestWriteSpeed, 2, 16 * mmc::kDvdSpeedKBps},
        {MediumKind::kBdR, 16, 4, 2, 2 * mmc::kBdSpeedKBps},
        {MediumKind::kCdR, 16, 4, 2, 16 * mmc::kCdSpeedKBps},
        {MediumKind::kCdR, 0, 4, 2, 48 * mmc::kCdSpeedKBps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::scsi::MediumKindName(c.kind));
        Load(c.kind);
        CRecorderSettings settings;
        settings.fSpeedCD = c.cd;
        settings.fSpeedDVD = c.dvd;
        settings.fSpeedBD = c.bd;
        {
            // The settings dialog saves the user's choice, which makes it the current recorder's.
            StCurrentRecorder current(fRecorder.get());
            settings.SaveToPrefs(nullptr);
        }
        PatternDisc disc(kSectors, false);
        ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
        EXPECT_EQ(State().writeSpeed, c.taken);
    }
    // Asked outside a write, the drive takes the speed at once.
    Load(MediumKind::kDvdPlusR);
    EXPECT_EQ(fRecorder->SetWriteSpeed(8), kNoErr);
    EXPECT_EQ(fRecorder->GetWriteSpeed(), 8);
    EXPECT_EQ(State().writeSpeed, 8 * mmc::kDvdSpeedKBps);
}

// Data that must be cached before it is written; it notes what it sees while it is read.
class CachedData : public PatternData {
public:
    CachedData(int64_t sectors, SourceFault fault, fs::path folder)
        : PatternData(sectors, false, fault), fFolder(std::move(folder))
    {
    }
    bool RequiresHardDiskCache() override { return true; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        ++fReads;
        fCaching = fCaching || UCacheSupport::IsCaching();
        if (fs::exists(fFolder))
            fFilesWhileRead =
                std::max<size_t>(fFilesWhileRead, size_t(std::distance(fs::directory_iterator(fFolder), {})));
        if (fCancelAt >= first && fCancelAt < first + count && fRecorder)
            fRecorder->SetCancelled(true);
        PatternData::ReadSectors(buffer, first, count);
    }
    fs::path fFolder;
    int fReads = 0;
    bool fCaching = false;
    size_t fFilesWhileRead = 0;
    int64_t fCancelAt = -1;
    CRecorder* fRecorder = nullptr;
};

using CachedDisc = OneTrackDisc<CachedData>;

class HardDiskCacheThread : public DriveRecorderThread {
protected:
    void SetUp() override
    {
        DriveRecorderThread::SetUp();
        const char* saved = std::getenv("XDG_CACHE_HOME");
        fSavedCache = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_CACHE_HOME", (fFolder / "cache").c_str(), 1);
    }
    void TearDown() override
    {
        if (fSavedCache)
            ::setenv("XDG_CACHE_HOME", fSavedCache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        DriveRecorderThread::TearDown();
    }
    fs::path CacheFolder() const { return fFolder / "cache" / "quilvar" / "disc-cache"; }
    size_t CacheFiles() const
    {
        return fs::exists(CacheFolder()) ? size_t(std::distance(fs::directory_iterator(CacheFolder()), {}))
                                         : 0;
    }
    std::optional<std::string> fSavedCache;
};

TEST_F(HardDiskCacheThread, ASourceIsCachedWholeBeforeTheMediumIsTouchedAndTheCacheGoesAfter)
{
    Load(MediumKind::kDvdMinusR);
    CachedDisc disc(kSectors, SourceFault{}, CacheFolder());
    ASSERT_EQ(Write(disc), kNoErr) << fRecorder->GetLastMessage().UTF8();
    EXPECT_TRUE(disc.Source().fCaching);
    EXPECT_EQ(disc.Source().fFilesWhileRead, 1u) << "one cache file while the source is read";
    EXPECT_EQ(CacheFiles(), 0u);
    EXPECT_FALSE(UCacheSupport::IsCaching());
    fRecorder.reset();
    EXPECT_TRUE(Medium(kSectors) == ExpectedImage(kSectors));
}

TEST_F(HardDiskCacheThread, ASourceThatFailsOrACancelWhileCachingLeavesTheMediumBlankAndNoCache)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "failing source");
        Load(MediumKind::kDvdMinusR);
        CachedDisc disc(kSectors, cancel ? SourceFault{} : SourceFault{-1, 150}, CacheFolder());
        disc.Source().fRecorder = fRecorder.get();
        disc.Source().fCancelAt = cancel ? 100 : -1;
        EXPECT_EQ(Write(disc), cancel ? kErrUserCanceled : kErrEndOfFile);
        EXPECT_EQ(CacheFiles(), 0u);
        EXPECT_FALSE(UCacheSupport::IsCaching());
        fRecorder.reset();
        const SimulatedState state = State();
        EXPECT_EQ(state.status, platform::scsi::DiscStatus::kBlank);
        ASSERT_EQ(state.tracks.size(), 1u) << "no track was reserved";
        EXPECT_EQ(state.tracks[0].state, SimulatedState::TrackState::kOpen);
        EXPECT_FALSE(state.locked);
    }
}

TEST_F(HardDiskCacheThread, TheVerificationAfterTheWriteReadsTheCacheForASourceThatIsGone)
{
    // A source that can be read once: a disc in the drive that is then written, say.
    class ReadOnce : public CachedData {
    public:
        using CachedData::CachedData;
        void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
        {
            if (first < fReadTo)
                LException::Throw(kErrIO);
            fReadTo = first + count;
            CachedData::ReadSectors(buffer, first, count);
        }
        int64_t fReadTo = 0;
    };
    Load(MediumKind::kDvdPlusR);
    OneTrackDisc<ReadOnce> disc(kSectors, SourceFault{}, CacheFolder());
    disc.PrepareToWrite(nullptr);
    StCurrentRecorder current(fRecorder.get());
    tWriteOptions options;
    options.fVerify = true;
    EXPECT_EQ(CDiscWriteThread::WriteDisc(&disc, options), kNoErr) << fRecorder->GetFailureMessage().UTF8();
    EXPECT_EQ(disc.Source().fReadTo, kSectors);
    EXPECT_EQ(CacheFiles(), 0u) << "the cache goes after the verification";
    fRecorder.reset();
    EXPECT_TRUE(Medium(kSectors) == ExpectedImage(kSectors));
}

TEST_F(HardDiskCacheThread, TheCacheIsNeverKeptInMemory)
{
    if (!fs::exists("/dev/shm") || !platform::IsMemoryBacked("/dev/shm"))
        GTEST_SKIP() << "no folder held in memory here";
    TempFolder memory;  // made where temporary folders go; the cache is pointed at memory below
    const fs::path inMemory = fs::path("/dev/shm") / memory.Path().filename();
    ::setenv("XDG_CACHE_HOME", inMemory.c_str(), 1);
    const std::string folder = CHardDiskCache::GetFolder();
    EXPECT_FALSE(platform::IsMemoryBacked(folder)) << folder;
    fs::remove_all(inMemory);
}

}  // namespace
