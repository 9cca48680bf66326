#include "recording/devices/CMMCDrive.h"

#include "audio/sources/CDTextGroup.h"
#include "audio/sources/CTOC.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"
#include "recording/RecordableDisc.h"
#include "recording/devices/CDVDRecorder.h"
#include "recording/devices/DriveAccess.h"
#include "recording/devices/DriveHolders.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UDevices.h"
#include "recording/devices/UMMC3.h"

#include <algorithm>
#include <string_view>

namespace mmc = platform::mmc;
using platform::scsi::Transport;

namespace {

// Sectors sent in one WRITE or asked for in one READ: 64 KB, which every host adapter takes.
constexpr uint32_t kSectorsPerCommand = 32;

bool IsWritableDVDOrBDProfile(uint16_t profile)
{
    switch (profile) {
    case mmc::kProfileDvdMinusR:
    case mmc::kProfileDvdRam:
    case mmc::kProfileDvdMinusRwOverwrite:
    case mmc::kProfileDvdMinusRwSequential:
    case mmc::kProfileDvdMinusRDualLayer:
    case mmc::kProfileDvdMinusRDualLayerJump:
    case mmc::kProfileDvdPlusRw:
    case mmc::kProfileDvdPlusR:
    case mmc::kProfileDvdPlusRDualLayer:
    case mmc::kProfileBdRSequential:
    case mmc::kProfileBdRRandom:
    case mmc::kProfileBdRe: return true;
    default: return false;
    }
}

// Runs `command` on the sectors `first` to `first + count` in runs of kSectorsPerCommand; the first
// failure ends it. An address past 32 bits answers `outside`.
int32_t InRuns(int64_t first, int32_t count, int32_t outside,
               const std::function<int32_t(uint32_t lba, int32_t done, uint32_t n)>& command)
{
    for (int32_t done = 0; done < count;) {
        const uint32_t n = uint32_t(std::min<int64_t>(count - done, kSectorsPerCommand));
        const int64_t lba = first + done;
        if (lba < 0 || lba + n > int64_t(UINT32_MAX) + 1)
            return outside;
        const int32_t error = command(uint32_t(lba), done, n);
        if (error != kNoErr)
            return error;
        done += int32_t(n);
    }
    return kNoErr;
}

}  // namespace

CMMCDrive::CMMCDrive(const DeviceRef& device)
{
    fDevice = device;
    fDataTrackPregap = 0;
}

CMMCDrive::~CMMCDrive()
{
    ReleaseAfterWrite();
}

std::unique_ptr<CMMCDrive> CMMCDrive::Create(const DeviceRef& device)
{
    UMMC::tInquiry inquiry;
    if (UMMC::Inquiry(device, inquiry) != kNoErr)
        return nullptr;
    std::unique_ptr<CMMCDrive> drive;
    tProfileListBE profiles;
    if (UMMC3::GetProfileList(device, profiles) == kNoErr && !profiles.fProfiles.empty()) {
        const bool writesDVD = std::ranges::any_of(profiles.fProfiles, [](const tProfileListBE::Profile& p) {
            return IsWritableDVDOrBDProfile(p.fNumber);
        });
        drive = writesDVD ? std::make_unique<CDVDRecorder>(device) : std::make_unique<CMMC3Drive>(device);
    } else {
        drive = std::make_unique<CMMCDrive>(device);
    }
    drive->fInquiry = inquiry;
    drive->fName = TCFString((inquiry.fVendor + " " + inquiry.fProduct).c_str());
    drive->CheckRecorderCapabilities();
    return drive;
}

int32_t CMMCDrive::WithDrive(const std::function<int32_t(Transport&)>& use)
{
    // A command or a login the drive leaves unanswered is given up soon after the user's Stop, not at its
    // time limit.
    const platform::scsi::StopCheckScope stop([this] { return IsCancelled(); });
    return UDevices::WithTransport(fDevice, use);
}

void CMMCDrive::Check(int32_t error, const platform::SourceLocation& where)
{
    if (error == kNoErr)
        return;
    // Failures before any command reached the drive carry no sense data to tell of them.
    TCFString message = UMMC::LastError() == error ? UMMC::LastErrorMessage() : TCFString();
    if (message.UTF8().empty()) {
        // Any other code has no words here: it goes without a sentence, so that the alert that shows
        // it gives its number apart from its sentence rather than at the end of one.
        if (error == kErrFileBusy)
            message = TCFString("Another program is using the drive.");
        else if (error == kErrNoSuchDrive)
            message = TCFString("The drive is no longer connected.");
    }
    Fail(error, message, where);
}

void CMMCDrive::Fail(int32_t error, const TCFString& message, const platform::SourceLocation& where)
{
    fLastMessage = message;
    LException::Throw(error, message, where);
}

TCFString CMMCDrive::GetName()
{
    return fName;
}

void CMMCDrive::GetDescription(TCFString& name, TCFString& detail)
{
    name = fName;
    detail = TCFString::CFPrintf("%s %s, %s", fInquiry.fVendor.c_str(), fInquiry.fProduct.c_str(),
                                 fInquiry.fRevision.c_str());
}

TCFString CMMCDrive::GetGUIDString()
{
    return UDevices::GetGUIDString(fDevice);
}

void CMMCDrive::GetRecorderInfo(tRecorderInfo& info)
{
    // The base fills the name and the simulation, DVD and BD flags.
    CRecorder::GetRecorderInfo(info);
    info.fVendorProduct = fName;
    unsigned char id[64] = {};
    UDevices::MakeIDString(fDevice, id, sizeof id);
    info.fIdentification = TCFString(std::string(reinterpret_cast<const char*>(id + 1), id[0]).c_str());
    const bool mmc3 = dynamic_cast<CMMC3Drive*>(this) != nullptr;
    info.fFirmware = TCFString::CFPrintf("%s (MMC%s)", fInquiry.fRevision.c_str(), mmc3 ? "-3" : "");
    info.fBufferSize = TCFString::CFPrintf("%u KB", unsigned(fCapabilitiesPage.fBufferSize));
    info.fBurnProof = fCapabilitiesPage.HasBurnProof();
    info.fWritesCD = (fCapabilitiesPage.fWriteCaps & 0x03) != 0;
}

void CMMCDrive::CheckRecorderCapabilities()
{
    UMMC::GetCapabilitiesAndStatusPage(fDevice, fCapabilitiesPage);
    fCapabilities = tRecorderCapabilities();
    fCapabilities.fCanRead = true;
    fCapabilities.fCanMultisession = (fCapabilitiesPage.fCaps4 & 0x40) != 0;
    fCapabilities.fCanTAO = (fCapabilitiesPage.fWriteCaps & 0x03) != 0;
    fCapabilities.fCanSimulateTAO = fCapabilities.fCanTAO && fCapabilitiesPage.CanTestWrite();
    fCapabilities.fCanBlank = (fCapabilitiesPage.fWriteCaps & 0x02) != 0;
    fCapabilities.fReportsNoMedium = true;
    fCapabilities.fMinBlocksPerWrite = 1;
}

uint64_t CMMCDrive::GetSpeedMap()
{
    uint64_t map = 0;
    for (uint16_t speed : fCapabilitiesPage.fWriteSpeeds) {
        const int16_t factor = UMMC3::DataRateKBPerSecondToWriteSpeed(speed, 2);
        if (factor >= 1 && factor <= 64)
            map |= uint64_t(1) << (factor - 1);
    }
    return map;
}

int16_t CMMCDrive::TestUnitReady()
{
    platform::scsi::Result result;
    const int32_t error = WithDrive([&](Transport& t) {
        result = UMMC::TestUnitReady(t);
        return kNoErr;
    });
    if (error != kNoErr)
        return error == kErrFileBusy ? kUnitBusy : kUnitNotReady;
    if (result.Ok())
        return kUnitReady;
    if (UMMC::IsBusy(result))
        return kUnitBusy;
    if (result.error != kNoErr || result.status != mmc::kStatusCheckCondition)
        return kUnitNotReady;
    // Any qualifier: the tray's state or the cause of the change does not matter here.
    const uint8_t asc = result.sense.asc;
    if (asc == mmc::kAscMediumNotPresent >> 8)
        return fCapabilities.fReportsNoMedium ? kUnitNoMedium : kUnitNotReady;
    if (asc == mmc::kAscMediumChanged >> 8)
        return kUnitMediumChanged;
    return kUnitNotReady;
}

uint8_t CMMCDrive::GetMediaType()
{
    return kMediaCD;
}

int32_t CMMCDrive::ReadDiscInformation(tDiscInformationBlockBE& info)
{
    return WithDrive([&](Transport& t) { return UMMC::ReadDiscInformation(t, info); });
}

int32_t CMMCDrive::ReadTrackInformation(uint8_t track, tTrackInformationBlockBE& info)
{
    return WithDrive(
        [&](Transport& t) { return UMMC::ReadTrackInformation(t, mmc::kTrackByNumber, track, info); });
}

int32_t CMMCDrive::GetFreeSpace(int64_t* sectors)
{
    if (!sectors)
        return kErrParam;
    *sectors = 0;
    const bool overwritable = IsOverwritable();
    return WithDrive([&](Transport& t) {
        tDiscInformationBlockBE disc;
        int32_t error = UMMC::ReadDiscInformation(t, disc);
        if (error != kNoErr)
            return error;
        tTrackInformationBlockBE track;
        if (overwritable) {
            error = UMMC::ReadTrackInformation(t, mmc::kTrackByNumber, 1, track);
            if (error == kNoErr)
                *sectors = track.fTrackSize;
            return error;
        }
        // A closed disc takes nothing more.
        if (disc.DiscStatus() == mmc::kDiscComplete)
            return kNoErr;
        error = UMMC::ReadTrackInformation(t, mmc::kTrackByNumber, mmc::kInvisibleTrack, track);
        if (error == kNoErr)
            *sectors = track.fFreeBlocks;
        return error;
    });
}

int32_t CMMCDrive::GetDiscStatus(bool& appendable, bool& blank, bool& erasable)
{
    tDiscInformationBlockBE disc;
    const int32_t error = ReadDiscInformation(disc);
    if (error != kNoErr)
        return error;
    blank = disc.DiscStatus() == mmc::kDiscEmpty;
    appendable = blank || disc.DiscStatus() == mmc::kDiscIncomplete;
    erasable = disc.IsErasable();
    // A formatted overwritable medium calls itself complete, written or not: what it holds says which.
    if (!blank && IsOverwritable()) {
        int64_t recorded = 0;
        if (GetRecordedVolumeSectors(&recorded) == kNoErr && recorded == 0)
            blank = appendable = true;
    }
    return kNoErr;
}

namespace {

// A little-endian field of a sector read from the medium.
template <class Unsigned>
Unsigned Field(const std::vector<uint8_t>& sector, size_t offset)
{
    platform::LittleEndianReader in(sector);
    in.Seek(offset);
    if constexpr (sizeof(Unsigned) == 2)
        return in.U16();
    else
        return in.U32();
}

// The end of a UDF volume's partition, by its anchor at sector 256 and the partition descriptor of its
// main descriptor sequence; 0 when there is none.
int64_t UdfPartitionEnd(Transport& t)
{
    constexpr uint32_t kAnchor = 256;
    constexpr uint16_t kAnchorTag = 2, kPartitionTag = 5, kTerminatorTag = 8;
    constexpr uint32_t kMostDescriptors = 64;
    std::vector<uint8_t> sector(2048);
    if (UMMC::Read10(t, kAnchor, 1, sector.data()) != kNoErr || Field<uint16_t>(sector, 0) != kAnchorTag)
        return 0;
    const uint32_t length = Field<uint32_t>(sector, 16) / 2048;
    const uint32_t location = Field<uint32_t>(sector, 20);
    int64_t end = 0;
    for (uint32_t n = 0; n < std::min(length, kMostDescriptors); ++n) {
        if (UMMC::Read10(t, location + n, 1, sector.data()) != kNoErr)
            break;
        const uint16_t tag = Field<uint16_t>(sector, 0);
        if (tag == kTerminatorTag)
            break;
        if (tag == kPartitionTag)
            end = std::max(end, int64_t(Field<uint32_t>(sector, 188)) + Field<uint32_t>(sector, 192));
    }
    return end;
}

}  // namespace

int32_t CMMCDrive::GetRecordedVolumeSectors(int64_t* sectors)
{
    if (!sectors)
        return kErrParam;
    *sectors = 0;
    return WithDrive([&](Transport& t) {
        // The volume recognition area from sector 16: an ISO 9660 primary descriptor gives the volume's
        // size; a UDF one, without it, is measured by its partition.
        constexpr uint32_t kFirstDescriptor = 16, kMostDescriptors = 16;
        std::vector<uint8_t> sector(2048);
        bool udf = false;
        for (uint32_t n = kFirstDescriptor; n < kFirstDescriptor + kMostDescriptors; ++n) {
            if (UMMC::Read10(t, n, 1, sector.data()) != kNoErr)
                break;
            const std::string_view id(reinterpret_cast<const char*>(&sector[1]), 5);
            if (id == "CD001" && sector[0] == 1) {
                *sectors = Field<uint32_t>(sector, 80);
                return kNoErr;
            }
            udf = udf || id == "NSR02" || id == "NSR03";
            if ((id == "CD001" && sector[0] == 255) || (id != "CD001" && id != "BEA01" && id != "NSR02" &&
                                                        id != "NSR03" && id != "TEA01" && id != "BOOT2"))
                break;
        }
        if (udf && (*sectors = UdfPartitionEnd(t)) > 0)
            return kNoErr;
        // No volume known here: blank only when nothing at all was written where a file system begins
        // (a blank medium's sectors read as zeros, or not at all). Anything else is data of some other
        // kind, which is never taken for room.
        for (uint32_t n = 0; n < kFirstDescriptor + kMostDescriptors; ++n) {
            if (UMMC::Read10(t, n, 1, sector.data()) != kNoErr)
                continue;
            if (std::any_of(sector.begin(), sector.end(), [](uint8_t byte) { return byte != 0; }))
                return kErrBadFileFormat;
        }
        *sectors = 0;
        return kNoErr;
    });
}

int32_t CMMCDrive::GetReadCapacity(int64_t* sectors)
{
    if (!sectors)
        return kErrParam;
    *sectors = 0;
    uint32_t last = 0, size = 0;
    const int32_t error = WithDrive([&](Transport& t) { return UMMC::ReadCapacity(t, last, size); });
    if (error == kNoErr) {
        *sectors = int64_t(last) + 1;
        // A medium with nothing on it answers block 0 as its last.
        tDiscInformationBlockBE disc;
        if (last == 0 && ReadDiscInformation(disc) == kNoErr && disc.DiscStatus() == mmc::kDiscEmpty &&
            !IsOverwritable())
            *sectors = 0;
    }
    return error;
}

int32_t CMMCDrive::GetTOC(CTOC& toc)
{
    std::vector<uint8_t> answer;
    int32_t error =
        WithDrive([&](Transport& t) { return UMMC::ReadTOC(t, mmc::kTocFormatFullToc, true, 1, answer); });
    if (error == kNoErr) {
        toc.InitializeFromDeviceTOC(answer.data(), int32_t(answer.size()), true, -1);
        return kNoErr;
    }
    // DVD and BD media have no full table of contents: they are one data track.
    if (IsDVDMedia()) {
        int64_t sectors = 0;
        error = GetReadCapacity(&sectors);
        if (error == kNoErr)
            toc.CreateDVDTOC(int32_t(std::min<int64_t>(sectors, INT32_MAX)));
    }
    return error;
}

int32_t CMMCDrive::ReadCDText(CDTextGroup& group)
{
    std::vector<uint8_t> answer;
    const int32_t error =
        WithDrive([&](Transport& t) { return UMMC::ReadTOC(t, mmc::kTocFormatCdText, false, 0, answer); });
    if (error == kNoErr)
        group.Parse(answer.data(), int32_t(answer.size()));
    return error;
}

int32_t CMMCDrive::Eject()
{
    DriveHolders::ReleaseDrive(fDevice, false);
    return WithDrive([&](Transport& t) {
        UMMC::PreventRemoval(t, false);
        return UMMC::StartStopUnit(t, false, true, false);
    });
}

int32_t CMMCDrive::CloseTray()
{
    return WithDrive([&](Transport& t) { return UMMC::StartStopUnit(t, true, true, false); });
}

int32_t CMMCDrive::MediumRemoval(int16_t allow)
{
    // The value tells whether removal is prevented: 1 prevents it, 0 allows it.
    return WithDrive([&](Transport& t) { return UMMC::PreventRemoval(t, allow != 0); });
}

bool CMMCDrive::IsTransferSize(int32_t sectorSize)
{
    return sectorSize == int32_t(mmc::kSectorSize) || sectorSize == int32_t(mmc::kCdRawSectorSize);
}

int32_t CMMCDrive::SelectBlockSize(int16_t size)
{
    // Sectors travel as their user data (READ (10)) or whole (READ CD); the drive itself keeps its
    // block size of 2,048 bytes, so nothing is sent.
    if (!IsTransferSize(size))
        return kErrParam;
    fBlockSize = size;
    return kNoErr;
}

int32_t CMMCDrive::SendWriteSpeed(Transport& transport, int16_t factor, uint8_t mediaType, uint64_t endLBA)
{
    const bool fastest = factor <= 0 || factor >= kFastestWriteSpeed;
    if (!IsDVDMedia(mediaType)) {
        // CD media take SET CD SPEED, which every CD writer has.
        UMMC3::SetCDSpeed(transport, fastest ? 0 : uint32_t(factor) * mmc::kCdSpeedKBps);
        return kNoErr;
    }
    const uint32_t unit = IsBDMedia(mediaType) ? mmc::kBdSpeedKBps : mmc::kDvdSpeedKBps;
    return UMMC3::SetSpeed(transport, fastest ? 0 : uint32_t(factor) * unit, endLBA);
}

int32_t CMMCDrive::SetWriteSpeed(int16_t factor, uint64_t endLBA)
{
    fWriteSpeed = factor;
    const uint8_t mediaType = GetMediaType();
    return WithDrive([&](Transport& t) { return SendWriteSpeed(t, factor, mediaType, endLBA); });
}

int32_t CMMCDrive::SetCDWriteParameters(Transport& transport, int32_t sectorSize, bool audio, bool keepOpen)
{
    UMMC3::tWriteParameters parameters;
    parameters.fWriteType = mmc::kWriteTypeTrackAtOnce;
    parameters.fTestWrite = fSimulatingWrite;
    parameters.fMultiSession = keepOpen ? mmc::kMultiSessionOpen : mmc::kMultiSessionNone;
    // Whole sectors go to the disc as they are: audio, or data whose sectors carry their own headers.
    parameters.fDataBlockType =
        sectorSize == int32_t(mmc::kSectorSize) ? mmc::kDataBlockMode1 : mmc::kDataBlockRaw;
    parameters.fTrackMode = audio ? mmc::kTrackModeAudio : mmc::kTrackModeData;
    return UMMC3::SetWriteParameters(transport, parameters);
}

int32_t CMMCDrive::ReportSenseData()
{
    // The failure's message travels with its exception; nothing is shown from here.
    return 0;
}

void CMMCDrive::HoldForWrite()
{
    if (fHoldsDevice)
        return;
    DriveHolders::ReleaseDrive(fDevice, false);
    const int32_t error = UDevices::AcquireDevice(fDevice, true);
    if (error == kErrFileBusy && DriveAccess::IsMounted(UDevices::RefNumber(fDevice)))
        Fail(kErrDeviceMounted,
             TCFString("The disc in the drive is in use by the system, so it is not written. Eject it "
                       "or unmount its volumes first."));
    if (error == kErrFileBusy)
        Fail(error, TCFString("Another program is using the drive."));
    Check(error);
    fHoldsDevice = true;
    WithDrive([](Transport& t) { return UMMC::PreventRemoval(t, true); });
}

CMMCDrive::StReleaseOnFailure::~StReleaseOnFailure()
{
    if (!fBegun)
        fDrive.ReleaseAfterWrite();
}

void CMMCDrive::ReleaseAfterWrite() noexcept
{
    if (!fHoldsDevice)
        return;
    try {
        WithDrive([](Transport& t) { return UMMC::PreventRemoval(t, false); });
    } catch (...) {
        LogCaught();
    }
    UDevices::ReleaseDevice(fDevice, true);
    fHoldsDevice = false;
}

void CMMCDrive::Blank(uint8_t kind, CProgressIndicator* progress)
{
    HoldForWrite();
    const int32_t error = WithDrive([&](Transport& t) {
        return UMMC3::Blank(t, kind == 0 ? mmc::kBlankFull : mmc::kBlankMinimal, progress);
    });
    // The drive's words, before the commands that give the drive back answer and replace them.
    const TCFString message =
        error != kNoErr && UMMC::LastError() == error ? UMMC::LastErrorMessage() : TCFString();
    ReleaseAfterWrite();
    if (error == kErrIncompatibleMedium || error == kErrDriveRefused)
        Fail(error, TCFString("The disc in the drive cannot be erased."));
    if (!message.IsEmpty())
        Fail(error, message);
    Check(error);
}

void CMMCDrive::GetInvisibleTrack(Transport& transport, uint16_t& number, int64_t& address)
{
    tTrackInformationBlockBE track;
    const int32_t error =
        UMMC::ReadTrackInformation(transport, mmc::kTrackByNumber, mmc::kInvisibleTrack, track);
    if (error == kErrDriveRefused)
        Fail(kErrCommandSequence, TCFString("The disc is closed and takes no more data."));
    Check(error);
    if (!track.HasNextWritableAddress())
        Fail(kErrCommandSequence, TCFString("The disc is closed and takes no more data."));
    number = track.Track();
    address = track.fNextWritableAddress;
}

int64_t CMMCDrive::FirstWritableAddress(Transport& transport)
{
    if (IsOverwritable())
        return 0;
    uint16_t number = 0;
    int64_t address = 0;
    GetInvisibleTrack(transport, number, address);
    return address;
}

int64_t CMMCDrive::GetCapacity()
{
    int64_t sectors = 0;
    const int32_t error = GetFreeSpace(&sectors);
    if (error == kErrNoMedium)
        Fail(error, TCFString("There is no disc in the drive."));
    Check(error);
    return sectors;
}

bool CMMCDrive::PlacesTracksItself(CRecordableDisc* /*disc*/)
{
    return true;
}

void CMMCDrive::BeginDiscWrite(CRecordableDisc* disc, bool simulate)
{
    HoldForWrite();
    fSimulatingWrite = simulate;
    // A write that fails to begin is not ended, so it gives the drive back itself.
    StReleaseOnFailure release(*this);
    WithDrive([&](Transport& t) {
        Check(SetCDWriteParameters(t, int32_t(mmc::kSectorSize), false, true));
        fWriteBase = FirstWritableAddress(t);
        fWriteSpeed = int16_t(GetWriteSpeedFor(kMediaCD));
        const int64_t size = disc ? disc->CalcDiscSize(true, true) : 0;
        SendWriteSpeed(t, fWriteSpeed, kMediaCD, uint64_t(fWriteBase + std::max<int64_t>(size, 1) - 1));
        return kNoErr;
    });
    release.Begun();
}

void CMMCDrive::OpenTrack(CRecordableTrack* track, int64_t /*length*/)
{
    const int32_t size = track->GetSectorSize();
    if (!IsTransferSize(size))
        Fail(kErrParam,
             TCFString("Only tracks of 2,048-byte or whole 2,352-byte sectors can be written to a CD."));
    WithDrive([&](Transport& t) {
        Check(SetCDWriteParameters(t, size, track->GetTrackType() == CRecordableTrack::kAudioTrack, true));
        int64_t address = 0;
        GetInvisibleTrack(t, fOpenTrackNumber, address);
        // In a test write the drive keeps its own count of where the next track would start.
        fNextAddress = std::max<int64_t>(fNextAddress, address - fWriteBase);
        return kNoErr;
    });
}

void CMMCDrive::WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize)
{
    if (!IsTransferSize(sectorSize))
        Fail(kErrParam, TCFString("Only 2,048-byte or whole 2,352-byte sectors can be written to a CD."));
    Check(WithDrive([&](Transport& t) {
        return InRuns(fWriteBase + fNextAddress, count, kErrWriteAddress,
                      [&](uint32_t lba, int32_t done, uint32_t n) {
                          return UMMC3::Write10(t, lba, data + size_t(done) * size_t(sectorSize), n,
                                                uint32_t(sectorSize));
                      });
    }));
}

void CMMCDrive::CloseTrack(CRecordableTrack* /*track*/)
{
    Check(WithDrive([&](Transport& t) {
        int32_t error = UMMC3::SynchronizeCache(t, nullptr);
        if (error == kNoErr)
            error = UMMC3::CloseTrackSession(t, mmc::kCloseTrack, fOpenTrackNumber, nullptr);
        return error;
    }));
}

void CMMCDrive::EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc)
{
    int32_t error = kNoErr;
    if (succeeded) {
        // The drive's closing is counted by the drive, a stage apart from the written sectors.
        ShowWriteStage(fProgress, *this, *disc, EWriteStage::kClosing);
        error = WithDrive([&](Transport& t) {
            const int32_t result = SetCDWriteParameters(t, int32_t(mmc::kSectorSize), false, !closeDisc);
            return result == kNoErr ? UMMC3::CloseTrackSession(t, mmc::kCloseSession, 0, fProgress) : result;
        });
    } else {
        // What was written stays readable; the open session is left for the drive to recover.
        WithDrive([&](Transport& t) { return UMMC3::SynchronizeCache(t, nullptr); });
    }
    const TCFString message = UMMC::LastErrorMessage();
    ReleaseAfterWrite();
    if (error != kNoErr)
        Fail(error, message);
}

int32_t CMMCDrive::VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress)
{
    // One shared open serves the whole read-back, and the addresses are those of this write.
    StAcquireDevice hold(fDevice, false);
    fReadOffset = fWriteBase;
    const int32_t result = CRecorder::VerifyDisc(disc, progress);
    fReadOffset = 0;
    return result;
}

void CMMCDrive::ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer)
{
    if (!IsTransferSize(sectorSize))
        Fail(kErrParam,
             TCFString::CFPrintf("Sectors of %d bytes cannot be read from a drive.", int(sectorSize)));
    const bool whole = sectorSize == int32_t(mmc::kCdRawSectorSize);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Check(WithDrive([&](Transport& t) {
        return InRuns(fReadOffset + address, count, kErrParam, [&](uint32_t lba, int32_t done, uint32_t n) {
            uint8_t* into = out + size_t(done) * size_t(sectorSize);
            if (whole)
                return UMMC::ReadCD(t, lba, n, mmc::kReadCdAnyType, mmc::kReadCdWholeSector, into,
                                    uint32_t(sectorSize));
            return UMMC::Read10(t, lba, n, into);
        });
    }));
}
