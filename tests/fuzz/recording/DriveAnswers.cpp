// What a drive answers, through the whole command layer: the usual sequences of queries on a drive whose
// status, sense data and data are taken in turn from the input. Every answer gives a result or an error;
// what is copied out stays within the caller's buffers (each is allocated to its exact size, so the
// address sanitizer sees one byte too many), texts stay within their fields, and lists keep their order.
//
// The seeds are recordings of the simulated drive with a medium in it, made by running the entry with
// QUILVAR_DRIVE_SEED naming the seed to write and QUILVAR_SIMULATED_DRIVES naming the drive's state file:
//   QUILVAR_SIMULATED_DRIVES=cd.state QUILVAR_DRIVE_SEED=seeds/DriveAnswers/cd fuzz_DriveAnswers empty
#include "audio/sources/CDTextGroup.h"
#include "audio/sources/CDriverTOC.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/CdSector.h"
#include "platform/scsi/DeviceRef.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/TDriver.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UMMC3.h"
#include "support/recording/FuzzedTransport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mmc = platform::mmc;
using platform::scsi::Transport;

namespace {

constexpr const char* kFuzzedNode = "fuzzed-drive";

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// A buffer of exactly `size` bytes on the heap, so that a write past it is caught.
struct Exact {
    explicit Exact(size_t size) : bytes(new uint8_t[size]()), size(size) {}
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

bool IsTrimmedWithin(const std::string& text, size_t most)
{
    return text.size() <= most && (text.empty() || (text.back() != ' ' && text.back() != '\0'));
}

// The commands every drive answers, on the transport itself.
void Queries(Transport& drive)
{
    UMMC::tInquiry inquiry;
    if (UMMC::Inquiry(drive, inquiry) == kNoErr)
        Require(IsTrimmedWithin(inquiry.fVendor, 8) && IsTrimmedWithin(inquiry.fProduct, 16) &&
                IsTrimmedWithin(inquiry.fRevision, 4));
    tCDCapabilitiesAndStatusPageBE capabilities;
    UMMC::GetCapabilitiesAndStatusPage(drive, capabilities);
    uint32_t lastBlock = 0, blockSize = 0;
    UMMC::ReadCapacity(drive, lastBlock, blockSize);
    tDiscInformationBlockBE disc;
    UMMC::ReadDiscInformation(drive, disc);
    tTrackInformationBlockBE track;
    UMMC::ReadTrackInformation(drive, mmc::kTrackByNumber, 1, track);
    for (const uint8_t format : {mmc::kTocFormatToc, mmc::kTocFormatSessionInfo, mmc::kTocFormatFullToc,
                                 mmc::kTocFormatAtip, mmc::kTocFormatCdText}) {
        std::vector<uint8_t> answer;
        if (UMMC::ReadTOC(drive, format, format == mmc::kTocFormatToc, 0, answer) == kNoErr)
            Require(answer.size() <= 0x10001);
    }
    Exact sectors(2 * mmc::kSectorSize);
    UMMC::Read10(drive, 16, 2, sectors.bytes.get());
    Exact whole(2 * mmc::kCdRawSectorSize);
    if (UMMC::ReadCD(drive, 0, 2, mmc::kReadCdAnyType, mmc::kReadCdWholeSector, whole.bytes.get(),
                     mmc::kCdRawSectorSize) == kNoErr) {
        const std::span<const uint8_t> first(whole.bytes.get(), mmc::kCdRawSectorSize);
        // A header before 00:02:00 (the lead-in, the first pause) names no logical address.
        uint32_t lba = 0;
        Require(!platform::scsi::cd::AddressOf(first, lba) || platform::scsi::cd::HasSync(first));
        platform::scsi::cd::IsIntactMode1(first);
    }
}

void ConfigurationQueries(Transport& drive)
{
    Exact configuration(64);
    UMMC3::GetConfiguration(drive, configuration.bytes.get(), uint16_t(configuration.size), 0, 0);
    Exact feature(16);
    UMMC3::GetFeatureDescriptor(drive, feature.bytes.get(), uint16_t(feature.size), mmc::kFeatureCdRead);
    tProfileListBE profiles;
    UMMC3::GetProfileList(drive, profiles);
    uint16_t profile = 0;
    UMMC3::GetCurrentProfile(drive, profile);
    UMMC3::FeatureIsCurrent(drive, mmc::kFeatureDvdPlusRw);
    UMMC3::IsMMC3(drive);
    tDVDStructurePhysicalDataBE dvd;
    UMMC3::ReadDVDStructurePhysicalData(drive, dvd);
    tBDStructurePhysicalDataBE bd;
    UMMC3::ReadBDStructurePhysicalData(drive, bd);
    std::vector<uint32_t> speeds;
    if (UMMC3::GetWriteSpeeds(drive, speeds) == kNoErr)
        Require(std::is_sorted(speeds.rbegin(), speeds.rend()));
    uint32_t layer0 = 0;
    bool fixed = false;
    UMMC3::GetLayerBoundary(drive, layer0, fixed);
    UMMC3::tFormatCapacities capacities;
    UMMC3::ReadFormatCapacities(drive, capacities);
    Require(capacities.fFormats.size() <= 0xFFFF / 8);
}

// The recorder made for the drive, as the recorder list makes it; its failures are thrown.
void RecorderQueries(const DeviceRef& device)
{
    std::unique_ptr<CMMCDrive> recorder = CMMCDrive::Create(device);
    if (!recorder)
        return;
    const auto quietly = [](auto&& query) {
        try {
            query();
        } catch (const LException&) {
        }
    };
    quietly([&] { recorder->GetMediaType(); });
    quietly([&] {
        int64_t sectors = -1;
        if (recorder->GetFreeSpace(&sectors) == kNoErr)
            Require(sectors >= 0);
    });
    quietly([&] {
        bool appendable = false, blank = false, erasable = false;
        recorder->GetDiscStatus(appendable, blank, erasable);
    });
    quietly([&] {
        int64_t sectors = -1;
        recorder->GetReadCapacity(&sectors);
    });
    quietly([&] {
        CTOC toc;
        if (recorder->GetTOC(toc) == kNoErr)
            Require(toc.GetNumTracks() >= 0 && toc.GetNumTracks() <= 99);
    });
    quietly([&] {
        CDTextGroup text;
        recorder->ReadCDText(text);
        text.GetTitle(0);
    });
    quietly([&] {
        tRecorderInfo info;
        recorder->GetRecorderInfo(info);
        recorder->GetSpeedMap();
    });
    quietly([&] {
        Exact sectors(2 * mmc::kSectorSize);
        recorder->ReadSectors(0, 2, int32_t(mmc::kSectorSize), sectors.bytes.get());
    });
}

// The block-storage side of the drive and the table of contents bound to it.
void DriverQueries(const DeviceRef& device)
{
    const TDriver driver = TDriver::GetDeviceDriver(device);
    Require(driver != TDriver::Null);
    TDriverMediaInfo media;
    driver.GetMediaInfo(media);
    driver.GetDeviceType();
    driver.GetDeviceDescription();
    driver.IsDVDRAM();
    uint32_t blocks = 0;
    driver.GetTOC2(blocks);
    Exact toc(64);
    driver.GetTOC6(toc.bytes.get(), toc.size);
    Exact text(40);
    driver.GetCDText(text.bytes.get(), text.size);
    Exact number(14);
    if (driver.ReadMCN(reinterpret_cast<char*>(number.bytes.get())) == kNoErr)
        Require(std::memchr(number.bytes.get(), 0, number.size) != nullptr);
    Exact isrc(13);
    if (driver.ReadISRC(1, reinterpret_cast<char*>(isrc.bytes.get())) == kNoErr)
        Require(std::memchr(isrc.bytes.get(), 0, isrc.size) != nullptr);
    Exact audio(mmc::kCdRawSectorSize);
    driver.ReadAudio(0, 1, audio.bytes.get());
    CDriverTOC table(driver);
    table.GetTOC();
    Require(table.GetNumTracks() >= 0 && table.GetNumTracks() <= 99);
    table.UpdateTOC();
}

// A sector made here is whole, and says the address it was made for (a header counts up to 99:59:74).
void SectorRoundTrip(std::span<const uint8_t> input)
{
    std::vector<uint8_t> data(mmc::kSectorSize);
    std::copy_n(input.begin(), std::min(input.size(), data.size()), data.begin());
    constexpr uint32_t kAddresses = 100 * 60 * 75 - platform::scsi::cd::kPregapFrames;
    const uint32_t lba =
        input.size() >= 4 ? uint32_t(input[0] << 16 | input[1] << 8 | input[2]) % kAddresses : 0;
    std::vector<uint8_t> sector(mmc::kCdRawSectorSize);
    platform::scsi::cd::MakeMode1Sector(lba, data, sector);
    uint32_t found = 0;
    Require(platform::scsi::cd::IsIntactMode1(sector) && platform::scsi::cd::ModeOf(sector) == 1 &&
            platform::scsi::cd::AddressOf(sector, found) && found == lba);
    sector[16 + input.size() % mmc::kSectorSize] ^= 0x01;
    Require(!platform::scsi::cd::IsIntactMode1(sector));
}

struct Setup {
    Setup()
    {
        UMMC::SetBusyWait({1, 0});
        TDriver::SetTOCRetryPause(0);
        // The drive must be one that discovery knows; a simulated drive of that name is, without udev.
        if (const char* seed = std::getenv("QUILVAR_DRIVE_SEED")) {
            seedPath = seed;
            const auto paths = platform::scsi::SimulatedDrivePaths();
            if (!paths.empty())
                node = paths.front();
        } else {
            ::setenv(platform::scsi::kSimulatedDrivesVariable, kFuzzedNode, 1);
            node = kFuzzedNode;
        }
        platform::scsi::SetTransportOpener(
            [this](const std::string& path, bool, std::unique_ptr<Transport>& transport) -> int32_t {
                if (path != node || !answers)
                    return kErrNoSuchDrive;
                transport = std::make_unique<FuzzedTransport>(*answers, path);
                return kNoErr;
            });
        device = platform::scsi::MakeDeviceRef(platform::scsi::RefForNode(node));
    }
    std::string node;
    std::string seedPath;
    DeviceRef device{};
    FuzzedAnswers* answers = nullptr;
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

// Records the simulated drive's answers to the whole sequence as a seed.
void RecordSeed(Setup& setup)
{
    std::vector<uint8_t> log;
    std::unique_ptr<Transport> drive;
    platform::scsi::SetTransportOpener(
        [&](const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport) -> int32_t {
            if (path != setup.node)
                return kErrNoSuchDrive;
            std::unique_ptr<Transport> simulated;
            if (const int32_t error = platform::scsi::OpenSimulatedDrive(path, exclusive, simulated))
                return error;
            transport = std::make_unique<RecordingTransport>(std::move(simulated), log);
            return kNoErr;
        });
    if (platform::scsi::OpenSimulatedDrive(setup.node, false, drive) != kNoErr)
        std::abort();
    RecordingTransport recorded(std::move(drive), log);
    Queries(recorded);
    ConfigurationQueries(recorded);
    RecorderQueries(setup.device);
    DriverQueries(setup.device);
    std::ofstream(setup.seedPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), long(log.size()));
    std::_Exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Shared();
    if (!setup.seedPath.empty())
        RecordSeed(setup);
    const std::span<const uint8_t> input(data, size);
    FuzzedAnswers answers(input);
    setup.answers = &answers;
    FuzzedTransport drive(answers, setup.node);
    Queries(drive);
    ConfigurationQueries(drive);
    RecorderQueries(setup.device);
    DriverQueries(setup.device);
    setup.answers = nullptr;
    SectorRoundTrip(input);
    return 0;
}
