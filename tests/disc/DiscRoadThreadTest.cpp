// The whole road of a DVD-Video disc, as the application drives it: the disc model over a VIDEO_TS
// folder, the write thread, and either the image recorder or a simulated drive found by the recorder
// list. Outside tools judge what comes out.

#include "builders/CISOBuilder.h"
#include "builders/dvdvideo/CIfoEdit.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "disc/CDVDDisc.h"
#include "disc/CDataFilesNFolders.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CBlankDiscThread.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/CDiscWriteThread.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UMMC.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::scsi::MediumKind;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

std::string Digests(const fs::path& folder)
{
    return ShellOutput("cd " + Quoted(folder.string()) + " && find . -type f -exec md5sum {} + | sort");
}

// Where xorriso finds each file of VIDEO_TS: its first sector and its length in bytes.
struct Extent {
    int64_t sector = 0;
    int64_t bytes = 0;
};
std::map<std::string, Extent> VideoTSExtents(const fs::path& image)
{
    const std::string listing = ShellOutput("xorriso -indev " + Quoted(image.string()) +
                                            " -find /VIDEO_TS -type f -exec report_lba -- 2>/dev/null");
    // File data lba:  0 ,      288 ,        6 ,      12288 , '/VIDEO_TS/VIDEO_TS.IFO'
    const std::regex line(R"(lba:\s*\d+\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*'/VIDEO_TS/([^']+)')");
    std::map<std::string, Extent> extents;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), line); it != std::sregex_iterator();
         ++it)
        extents[(*it)[4]] = {std::stoll((*it)[1]), std::stoll((*it)[3])};
    return extents;
}

// The sectors of each file counted from VIDEO_TS.IFO.
std::map<std::string, int64_t> OffsetsFromIFO(const fs::path& image)
{
    const std::map<std::string, Extent> extents = VideoTSExtents(image);
    std::map<std::string, int64_t> offsets;
    const auto ifo = extents.find("VIDEO_TS.IFO");
    if (ifo == extents.end())
        return offsets;
    for (const auto& [name, extent] : extents)
        offsets[name] = extent.sector - ifo->second.sector;
    return offsets;
}

// A progress display whose user pressed Cancel: the write notices when the display is next asked.
class CCancellingProgress : public CProgressIndicator {
public:
    void CheckCancelCondition() override { LException::Throw(kErrUserCanceled); }
};

// Two titles of twelve chapters: enough cells for a layer break in the second half.
TestDiscOptions ManyCells()
{
    TestDiscOptions options;
    options.chapters = 12;
    options.seconds = 12;
    options.titles = 2;
    return options;
}

class DiscRoadThread : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        // The volume's date is the only thing that may differ between two layouts.
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        fRing = std::make_unique<CDiscChunks>(16, 4);
    }
    void TearDown() override
    {
        URecorder::SetCurrentRecorder(nullptr);
        if (fDrivesInstalled) {
            URecorder::SetDriveRecorders(fPreviousDrives);
            UMMC::SetBusyWait(fSavedWait);
        }
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
        ::unsetenv("SOURCE_DATE_EPOCH");
    }

    // The disc's source: a copy of a test disc in `folder` (under the temporary folder).
    void UseSource(const TestDiscOptions& options = {}, const std::string& folder = "Movie")
    {
        fSource = fFolder / folder;
        fs::copy(TestDisc(options), fSource, fs::copy_options::recursive);
        MakeDisc();
    }
    // A new disc over the source folder.
    void MakeDisc()
    {
        fDisc = std::make_unique<CDVDDisc>(kDiscTypeDVDFromVideoTS);
        fDisc->AddTrack(fDisc->CreateNewDataTrack(), 1);
        const TFSSpec spec = Spec(fSource);
        fDisc->ChooseData(&spec, nullptr);
    }

    int32_t WriteDisc(tWriteOptions options = {})
    {
        return CDiscWriteThread::WriteDisc(fDisc.get(), options);
    }

    // Saves the disc as an image through the write thread.
    int32_t SaveImage(const fs::path& image, CProgressIndicator* progress = nullptr)
    {
        DiskImageOptions imageOptions;
        fRecorder.SetTarget(Spec(image), imageOptions);
        StCurrentRecorder current(&fRecorder);
        tWriteOptions options;
        options.fProgress = progress;
        return WriteDisc(options);
    }

    // A simulated drive holding a new medium, found by the recorder list as the current recorder.
    void LoadDrive(MediumKind kind, uint64_t capacity, const std::string& extra = "")
    {
        URecorder::SetCurrentRecorder(nullptr);
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fState.string(), kind, capacity), kNoErr);
        if (!extra.empty())
            WriteText(fState, ReadText(fState) + extra);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, fState.string().c_str(), 1);
        if (!fDrivesInstalled) {
            fSavedWait = UMMC::GetBusyWait();
            UMMC::SetBusyWait({5000, 1});
            fPreviousDrives = URecorder::SetDriveRecorders(&MMCDriveRecorders());
            fDrivesInstalled = true;
        }
        URecorder::Init();
        URecorder::FindDefaultRecorder();
        ASSERT_NE(gRecorder, nullptr);
        ASSERT_FALSE(gRecorder->IsVirtual());
    }
    // The first `sectors` of the medium's bytes.
    std::vector<uint8_t> Medium(int64_t sectors)
    {
        std::vector<uint8_t> bytes = ReadBytes(fState.string() + platform::scsi::kMediumSuffix);
        bytes.resize(size_t(sectors) * 2048);
        return bytes;
    }
    fs::path MediumFile() const { return fState.string() + platform::scsi::kMediumSuffix; }
    // The size of the volume as it was last laid out for the drive.
    int64_t DualLayerSectors()
    {
        return dynamic_cast<CDataFilesNFolders*>(fDisc->GetDataTrackData())->GetBuilder()->GetNumSectors();
    }
    platform::scsi::SimulatedState State()
    {
        platform::scsi::SimulatedState state;
        EXPECT_EQ(platform::scsi::ReadStateFile(fState.string(), state), kNoErr);
        return state;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fFolder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder fFolder;
    fs::path fSource;
    fs::path fState = fFolder / "drive.state";
    std::unique_ptr<CDiscChunks> fRing;
    std::unique_ptr<CDVDDisc> fDisc;
    CImageFileRecorder fRecorder{true};
    IDriveRecorders* fPreviousDrives = nullptr;
    UMMC::tBusyWait fSavedWait;
    bool fDrivesInstalled = false;
};

}  // namespace

TEST_F(DiscRoadThread, TheImageHasTheFilesWhereGenisoimagePutsThemAndAllToolsAcceptIt)
{
    TestDiscOptions options;
    options.titleSets = 2;
    options.menu = true;
    UseSource(options);
    const fs::path image = fFolder / "movie.iso";
    ASSERT_EQ(SaveImage(image), kNoErr);
    const fs::path reference = fFolder / "reference.iso";
    ShellOutput("genisoimage -quiet -dvd-video -udf -o " + Quoted(reference.string()) + " " +
                Quoted(fSource.string()));
    const std::map<std::string, int64_t> offsets = OffsetsFromIFO(image);
    EXPECT_EQ(offsets.size(), size_t(std::distance(fs::directory_iterator(fSource / "VIDEO_TS"), {})));
    EXPECT_EQ(offsets, OffsetsFromIFO(reference));
    // xorriso answers 32 to any complaint of SORRY or worse.
    EXPECT_EQ(Shell("xorriso -abort_on FAILURE -return_with SORRY 32 -indev " + Quoted(image.string()) +
                    " -find / -exec lsdl -- >/dev/null 2>&1")
                  .status,
              0);
    EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("isoinfo -d -i " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_THAT(ShellOutput("lsdvd " + Quoted(image.string()) + " 2>&1"), testing::HasSubstr("Title: 02"));
}

TEST_F(DiscRoadThread, AnImageOver4GBWithNamesOutsideASCIIReadsBackThroughISOAndUDF)
{
    UseSource({}, "Sommarfilm – åäö");
    // A large sparse file beside VIDEO_TS, marked near its start and its end.
    const fs::path big = fSource / "Extra – ljud.bin";
    const uint64_t length = 4ull * 1024 * 1024 * 1024 + 4096 + 77;
    {
        std::ofstream file(big, std::ios::binary);
        for (uint64_t at : {uint64_t(5), length - 16}) {
            const std::vector<uint8_t> mark = RandomBytes(16, unsigned(at % 1000));
            file.seekp(std::streamoff(at));
            file.write(reinterpret_cast<const char*>(mark.data()), 16);
        }
    }
    MakeDisc();

    const fs::path image = fFolder / "Sommarfilm – åäö.iso";
    ASSERT_EQ(SaveImage(image), kNoErr);
    EXPECT_GT(fs::file_size(image), length);
    EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("isoinfo -d -i " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(Shell("lsdvd " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    const std::string expected = ShellOutput("md5sum < " + Quoted(big.string()));
    for (const char* type : {"udf", "iso"})
        EXPECT_EQ(ShellOutput(std::string("7z e -t") + type + " -so " + Quoted(image.string()) + " " +
                              Quoted("Extra – ljud.bin") + " | md5sum"),
                  expected)
            << type;
    const fs::path out = fFolder / "out";
    ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + " VIDEO_TS");
    EXPECT_EQ(Digests(out / "VIDEO_TS"), Digests(fSource / "VIDEO_TS"));
}

TEST_F(DiscRoadThread, SimulatedDiscsHoldTheImageAndVerifyFindsAFlippedByte)
{
    UseSource();
    const fs::path image = fFolder / "movie.iso";
    ASSERT_EQ(SaveImage(image), kNoErr);
    const std::vector<uint8_t> expected = ReadBytes(image);
    const int64_t sectors = int64_t(expected.size() / 2048);
    const fs::path tool = ProgramFolder() / "quilvar-simdrive";
    for (const MediumKind kind : {MediumKind::kDvdMinusR, MediumKind::kDvdPlusR, MediumKind::kDvdPlusRw}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        LoadDrive(kind, 8192);
        tWriteOptions options;
        options.fVerify = true;
        ASSERT_EQ(WriteDisc(options), kNoErr);
        EXPECT_TRUE(Medium(sectors) == expected);
        EXPECT_FALSE(gRecorder->GetMediaInfo().fIsBlank);

        // One byte changed on the medium: verification finds it, at its sector.
        const int64_t sector = sectors / 2;
        ASSERT_EQ(
            Shell(Quoted(tool.string()) + " flip " + Quoted(fState.string()) + " " + std::to_string(sector))
                .status,
            0);
        fDisc->PrepareToWriteAgain(nullptr);
        EXPECT_EQ(gRecorder->VerifyDisc(fDisc.get(), nullptr), kErrVerifyMismatch);
        EXPECT_EQ(gRecorder->GetVerifyMismatch(), sector);
        fDisc->DoneWriting();
    }
}

TEST_F(DiscRoadThread, ADualLayerDiscBreaksAtAnAlignedCellPatchedOnTheMediumOnly)
{
    UseSource(ManyCells());
    {
        // Every cell asks for seamless playback, so that the cleared flag shows.
        CIfoEdit edit;
        edit.Specify(Spec(fSource / "VIDEO_TS" / "VIDEO_TS.IFO"));
        for (const DVDCellInfo& cell : edit.GetCells()) {
            cell.cell->category.C_SEAMLESS_PLAY = 1;
            edit.FlushCell(cell.cell);
        }
    }
    const std::string before = Digests(fSource / "VIDEO_TS");
    const auto writeOn = [&](MediumKind kind) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        const fs::path image = fFolder / "movie.iso";
        std::vector<uint8_t> expected;
        int64_t sectors = 0;
        // Files in a folder after VIDEO_TS shift where VIDEO_TS lies; find a shift with a cell on a 16-sector
        // boundary in the second half of the volume.
        int32_t result = kErrNoLayerBreak;
        for (int extra = 0; extra < 32 && result == kErrNoLayerBreak; ++extra) {
            MakeDisc();
            ASSERT_EQ(SaveImage(image), kNoErr);
            expected = ReadBytes(image);
            sectors = int64_t(expected.size() / 2048);
            // A first layer of three quarters of the volume: the break falls between half and that.
            LoadDrive(kind, uint64_t(sectors * 3 / 2), "layer0=" + std::to_string(sectors * 3 / 4) + "\n");
            tWriteOptions writeOptions;
            writeOptions.fVerify = true;
            result = WriteDisc(writeOptions);
            if (result == kErrNoLayerBreak) {
                EXPECT_EQ(fs::file_size(MediumFile()), 0u) << "refused before writing";
            }
            // A layout that had to move VIDEO_TS to a cell differs from the image by more than the flag:
            // that case has a test of its own.
            if (result == kNoErr && DualLayerSectors() != sectors)
                result = kErrNoLayerBreak;
            if (result == kErrNoLayerBreak)
                WriteText(fSource / "ZZ" / std::to_string(extra), "shift");
        }
        ASSERT_EQ(result, kNoErr);
        const int64_t layer0 = sectors * 3 / 4;
        const platform::scsi::SimulatedState state = State();
        EXPECT_TRUE(state.layer0Fixed);
        EXPECT_EQ(state.layer0 % 16, 0u);
        EXPECT_GE(int64_t(state.layer0), (sectors + 1) / 2);
        EXPECT_LE(int64_t(state.layer0), layer0);

        // The medium differs from the single-layer image only in the seamless flag of the information
        // files, and the source is as it was.
        const std::vector<uint8_t> medium = Medium(sectors);
        std::map<std::string, Extent> extents = VideoTSExtents(image);
        int differences = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (medium[i] == expected[i])
                continue;
            ++differences;
            EXPECT_EQ(medium[i], expected[i] & ~0x08) << "at byte " << i;
            const int64_t sector = int64_t(i / 2048);
            const bool inInformationFile =
                std::any_of(extents.begin(), extents.end(), [&](const auto& entry) {
                    const std::string& name = entry.first;
                    const bool information = name.ends_with(".IFO") || name.ends_with(".BUP");
                    return information && sector >= entry.second.sector &&
                           sector < entry.second.sector + (entry.second.bytes + 2047) / 2048;
                });
            EXPECT_TRUE(inInformationFile) << "at sector " << sector;
        }
        EXPECT_EQ(differences, 2) << "the cell's flag in the IFO and in its backup";
        EXPECT_EQ(Digests(fSource / "VIDEO_TS"), before);

        // The medium's bytes play: read as an image by outside tools.
        const fs::path copy = fFolder / (std::string(platform::scsi::MediumKindName(kind)) + ".iso");
        WriteBytes(copy, medium);
        EXPECT_EQ(Shell("lsdvd " + Quoted(copy.string()) + " >/dev/null 2>&1").status, 0);
        const fs::path vob = fFolder / (std::string(platform::scsi::MediumKindName(kind)) + ".VOB");
        ShellOutput("7z e -tudf -so " + Quoted(copy.string()) + " VIDEO_TS/VTS_01_1.VOB > " +
                    Quoted(vob.string()));
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "");
    };
    writeOn(MediumKind::kDvdPlusRDualLayer);
    writeOn(MediumKind::kDvdMinusRDualLayer);
}

TEST_F(DiscRoadThread, ARewritableDiscIsBlankedAndWrittenAgainAndATestBurnWritesNothing)
{
    UseSource();
    for (const MediumKind kind : {MediumKind::kDvdPlusRw, MediumKind::kDvdMinusRw}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        LoadDrive(kind, 8192);
        const int64_t sectors = fDisc->CalcDiscSize(true, true);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            tWriteOptions options;
            options.fVerify = true;
            ASSERT_EQ(WriteDisc(options), kNoErr);
            EXPECT_FALSE(gRecorder->GetMediaInfo().fIsBlank);
            EXPECT_EQ(Shell("lsdvd " + Quoted(MediumFile().string()) + " >/dev/null 2>&1").status, 0);
            EXPECT_EQ(CBlankDiscThread::BlankDisc(1, false, nullptr), kNoErr);
            // A DVD+RW stays formatted and calls itself complete, but holds no volume: it is blank.
            EXPECT_TRUE(gRecorder->GetMediaInfo().fIsBlank);
            EXPECT_TRUE(Medium(sectors) == std::vector<uint8_t>(size_t(sectors) * 2048)) << "blanked";
        }
    }
    // A test burn goes through the whole write and leaves the medium blank.
    // (DVD-R has the drive's test write; a DVD+R has none and the recorder drops every sector.)
    for (const MediumKind kind : {MediumKind::kDvdMinusR, MediumKind::kDvdPlusR}) {
        SCOPED_TRACE(platform::scsi::MediumKindName(kind));
        LoadDrive(kind, 8192);
        CRecorder::SetSimulationMode(true);
        const int32_t result = WriteDisc();
        CRecorder::SetSimulationMode(false);
        EXPECT_EQ(result, kNoErr);
        EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
        EXPECT_EQ(fs::file_size(MediumFile()), 0u);
    }
}

TEST_F(DiscRoadThread, FailuresReportThemselvesAndKeepTheImageThatWasThere)
{
    UseSource();
    const fs::path image = fFolder / "movie.iso";
    const std::string old = "the image that was there before";
    const std::vector<std::string> names{"Movie", "movie.iso"};

    // A source that shrinks once the volume is laid out.
    WriteText(image, old);
    {
        DiskImageOptions imageOptions;
        fRecorder.SetTarget(Spec(image), imageOptions);
        StCurrentRecorder current(&fRecorder);
        fDisc->PrepareToWrite(nullptr);
        const fs::path vob = fSource / "VIDEO_TS" / "VTS_01_1.VOB";
        fs::resize_file(vob, fs::file_size(vob) / 2);
        EXPECT_EQ(fDisc->Write(nullptr, true), kErrEndOfFile);
        fDisc->DoneWriting();
    }
    EXPECT_TRUE(ReadText(image) == old) << fs::file_size(image);
    EXPECT_EQ(Names(), names);

    // A cancel while the sectors go out, through the write thread.
    fs::remove_all(fSource);
    TestDiscOptions large;
    large.titles = 2;
    large.sizeMB = 24;
    UseSource(large);
    CCancellingProgress cancel;
    EXPECT_EQ(SaveImage(image, &cancel), kErrUserCanceled);
    EXPECT_TRUE(ReadText(image) == old) << fs::file_size(image);
    EXPECT_EQ(Names(), names);
}

TEST_F(DiscRoadThread, AnUnreadableSourceOrAFullDiskFailsAndKeepsTheImageThatWasThere)
{
    // The benchmark program runs the same road in a child, where a file size limit and another user
    // can be had. Permissions bind only a user other than root, who needs a folder it can reach.
    const bool root = ::geteuid() == 0;
    std::string pattern = (fs::temp_directory_path() / "road-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path work = pattern;
    struct StRemove {
        fs::path path;
        ~StRemove()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remove{work};
    fs::permissions(work, fs::perms::all);
    const fs::path source = work / "Movie";
    fs::copy(TestDisc(), source, fs::copy_options::recursive);
    const auto bench = [&](const fs::path& image) {
        return Quoted((ProgramFolder() / "image_bench").string()) + " " + Quoted(source.string()) + " " +
               Quoted(image.string()) + " 2>&1";
    };
    const std::string asUser = root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const fs::path image = work / "movie.iso";
    WriteText(image, "the image before");
    fs::permissions(image, fs::perms::all);

    ShellResult result = Shell("trap '' XFSZ; ulimit -f 1024; " + bench(image));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, testing::HasSubstr("(code -1309,"));
    EXPECT_TRUE(ReadText(image) == "the image before") << fs::file_size(image);

    // The other user can make the image while the source is readable, and not once a VOB is not.
    result = Shell(asUser + bench(work / "control.iso"));
    ASSERT_EQ(result.status, 0) << result.output;
    fs::remove(work / "control.iso");
    fs::permissions(source / "VIDEO_TS" / "VTS_01_1.VOB", fs::perms::none);
    result = Shell(asUser + bench(image));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_THAT(result.output, testing::HasSubstr("(code -54,"));
    EXPECT_TRUE(ReadText(image) == "the image before") << fs::file_size(image);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Movie", "movie.iso"}));
}

TEST_F(DiscRoadThread, ADriveRefusesAMediumTooSmallAndReportsAnInjectedWriteError)
{
    UseSource();
    const int64_t sectors = fDisc->CalcDiscSize(true, true);
    LoadDrive(MediumKind::kDvdPlusR, uint64_t(sectors / 2));
    EXPECT_EQ(fDisc->CheckDiscSize(false), 0);
    EXPECT_EQ(WriteDisc(), kErrMediumTooSmall);
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kBlank);
    EXPECT_EQ(fs::file_size(MediumFile()), 0u);

    LoadDrive(MediumKind::kDvdPlusR, 8192, "write-error=" + std::to_string(sectors / 2) + "\n");
    EXPECT_EQ(fDisc->CheckDiscSize(false), 1) << "it fits, with too little to spare to stay open";
    EXPECT_EQ(WriteDisc(), kErrDriveWriteError);
    ASSERT_NE(dynamic_cast<CMMCDrive*>(gRecorder), nullptr);
    EXPECT_NE(dynamic_cast<CMMCDrive*>(gRecorder)->GetLastMessage().UTF8().find("could not write"),
              std::string::npos);
}

// Where no cell starts an ECC block inside the room layer 0 leaves, the nearest cell is moved onto one:
// the break the drive records is that cell's start, and the medium still plays.
TEST_F(DiscRoadThread, ADualLayerDiscWithoutAnAlignedCellMovesTheNearestOneOntoTheBreak)
{
    UseSource(ManyCells());
    const std::string vobs =
        ShellOutput("cd " + Quoted((fSource / "VIDEO_TS").string()) + " && md5sum *.VOB");
    int moved = 0;
    for (int extra = 0; extra < 3; ++extra) {
        SCOPED_TRACE(extra);
        if (extra > 0)
            WriteText(fSource / "ZZ" / std::to_string(extra), "shift");
        MakeDisc();
        const fs::path image = fFolder / "movie.iso";
        ASSERT_EQ(SaveImage(image), kNoErr);
        const int64_t total = int64_t(fs::file_size(image) / 2048);
        const int64_t ifoStart = VideoTSExtents(image)["VIDEO_TS.IFO"].sector;
        CIfoEdit edit;
        edit.Specify(Spec(fSource / "VIDEO_TS" / "VIDEO_TS.IFO"));
        DVDCellInfo cell;
        ASSERT_TRUE(edit.FindNextCellForSector(uint32_t((total + 1) / 2 - ifoStart), false, cell));
        const int64_t start = ifoStart + int64_t(cell.firstSector);
        const int64_t padding = (16 - start % 16) % 16;
        moved += padding > 0 ? 1 : 0;
        // Layer 0 ends at the first ECC block after that cell: it is the only one that can start layer 1.
        const int64_t layer0 = start + padding;
        LoadDrive(MediumKind::kDvdPlusRDualLayer, uint64_t(2 * layer0),
                  "layer0=" + std::to_string(layer0) + "\n");
        ASSERT_EQ(WriteDisc(), kNoErr);
        const platform::scsi::SimulatedState state = State();
        EXPECT_TRUE(state.layer0Fixed);
        EXPECT_EQ(int64_t(state.layer0), start + padding);

        // Read back, the medium's VIDEO_TS starts `padding` sectors later, its cell at the break starts
        // there and no longer asks for seamless playback, its movie files are the source's, and it plays.
        const fs::path copy = fFolder / "dl.iso";
        WriteBytes(copy, Medium(total + padding));
        EXPECT_EQ(VideoTSExtents(copy)["VIDEO_TS.IFO"].sector, ifoStart + padding);
        const fs::path out = fFolder / "out";
        fs::remove_all(out);
        ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(copy.string()));
        CIfoEdit read;
        read.Specify(Spec(out / "VIDEO_TS" / "VIDEO_TS.IFO"));
        DVDCellInfo atBreak;
        ASSERT_TRUE(read.FindCellForSector(uint32_t(start + padding - (ifoStart + padding)), atBreak));
        EXPECT_EQ(int64_t(atBreak.firstSector) + ifoStart + padding, start + padding);
        EXPECT_EQ(atBreak.cell->category.C_SEAMLESS_PLAY, 0);
        EXPECT_EQ(ShellOutput("cd " + Quoted((out / "VIDEO_TS").string()) + " && md5sum *.VOB"), vobs);
        EXPECT_EQ(Shell("lsdvd " + Quoted(copy.string()) + " >/dev/null 2>&1").status, 0);
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted((out / "VIDEO_TS" / "VTS_01_1.VOB").string()) +
                              " -f null - 2>&1"),
                  "");
    }
    EXPECT_GT(moved, 0) << "no layout needed the move";
}
