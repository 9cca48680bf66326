/*
 * Builds optical drive commands byte by byte, sends them through UMMC::Execute or ExecuteForData,
 * and decodes the big-endian answers into plain values and records. The work is done on a
 * Transport; the overloads taking a DeviceRef obtain one through OnDevice and forward to it.
 * Feature and profile queries rest on GetConfiguration, disc structure queries on
 * ReadDVDStructure. Long operations ask the drive to answer at once and then poll with
 * UMMC::WaitUntilReady. No state is kept here between calls.
 */
#include "recording/devices/UMMC3.h"

#include "core/CProgressIndicator.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/UDevices.h"

#include <algorithm>
#include <cstring>

namespace mmc = platform::mmc;
using platform::scsi::Command;
using platform::scsi::Direction;
using platform::scsi::Result;
using platform::scsi::Transport;

namespace {

// The lambdas passed here capture by reference, so the caller's buffers and records must stay
// alive until the call returns. Their int32_t is the way back, which is why yes-or-no queries
// travel as 1 and 0.
int32_t OnDevice(const DeviceRef& device, const std::function<int32_t(Transport&)>& use)
{
    return UDevices::WithTransport(device, use);
}

}  // namespace

int32_t UMMC3::GetConfiguration(Transport& transport, void* buffer, uint16_t length, uint16_t startingFeature,
                                uint8_t requestType)
{
    if (!buffer || length == 0)
        return kErrParam;
    Command command = Command::Make(mmc::kGetConfiguration, Direction::kFromDevice,
                                    std::span<uint8_t>(static_cast<uint8_t*>(buffer), length));
    command.block[1] = requestType & 0x03;
    command.Put16(2, startingFeature);
    command.Put16(7, length);
    // Cleared before the transfer, so bytes that a short answer does not reach read as zero.
    std::memset(buffer, 0, length);
    return UMMC::Execute(transport, command);
}

int32_t UMMC3::GetConfiguration(const DeviceRef& device, void* buffer, uint16_t length,
                                uint16_t startingFeature, uint8_t requestType)
{
    return OnDevice(device, [&](Transport& t) {
        return GetConfiguration(t, buffer, length, startingFeature, requestType);
    });
}

// Fetches into a local buffer first, because the configuration header comes before the descriptor
// the caller wants. A `length` shorter than the descriptor cuts it; a longer one leaves zeros
// after it.
int32_t UMMC3::GetFeatureDescriptor(Transport& transport, void* buffer, uint16_t length, uint16_t feature)
{
    if (!buffer || length == 0)
        return kErrParam;
    std::vector<uint8_t> data(size_t(mmc::kConfigurationHeaderLength) + 4 + 0x400);
    const int32_t error =
        GetConfiguration(transport, data.data(), uint16_t(data.size()), feature, mmc::kConfigurationOne);
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(data);
    // The length field does not count its own four bytes. A drive answering with the 8-byte header
    // alone states 4, so `declared` is 8, below the 12 that a feature header needs.
    const size_t declared = size_t(r.U32()) + 4;
    r.Seek(mmc::kConfigurationHeaderLength);
    if (declared < mmc::kConfigurationHeaderLength + mmc::kFeatureHeaderLength || r.U16() != feature)
        return kErrDriverControl;
    std::memset(buffer, 0, length);
    // The check above keeps this subtraction from going below zero. `declared` can exceed what was
    // fetched, hence the bound.
    const size_t available = std::min(declared, data.size()) - mmc::kConfigurationHeaderLength;
    std::memcpy(buffer, data.data() + mmc::kConfigurationHeaderLength, std::min<size_t>(length, available));
    return kNoErr;
}

int32_t UMMC3::GetFeatureDescriptor(const DeviceRef& device, void* buffer, uint16_t length, uint16_t feature)
{
    return OnDevice(device, [&](Transport& t) { return GetFeatureDescriptor(t, buffer, length, feature); });
}

int32_t UMMC3::GetProfileList(Transport& transport, tProfileListBE& profiles)
{
    // A descriptor's additional length is one byte, so its header plus 255 bytes holds the longest
    // possible list.
    std::vector<uint8_t> feature(mmc::kFeatureHeaderLength + 255);
    const int32_t error =
        GetFeatureDescriptor(transport, feature.data(), uint16_t(feature.size()), mmc::kFeatureProfileList);
    if (error == kNoErr)
        profiles.Read(feature);
    return error;
}

int32_t UMMC3::GetProfileList(const DeviceRef& device, tProfileListBE& profiles)
{
    return OnDevice(device, [&](Transport& t) { return GetProfileList(t, profiles); });
}

// Reads just the configuration header, whose bytes 6 and 7 hold the profile, high byte first: 0x00
// and 0x2B give 0x002B. A failure also sets `profile` to 0, so check the error to tell it from a
// missing medium.
int32_t UMMC3::GetCurrentProfile(Transport& transport, uint16_t& profile)
{
    std::vector<uint8_t> header(mmc::kConfigurationHeaderLength);
    const int32_t error =
        GetConfiguration(transport, header.data(), uint16_t(header.size()), 0, mmc::kConfigurationCurrent);
    profile = error == kNoErr ? uint16_t(header[6] << 8 | header[7]) : 0;
    return error;
}

// Any error counts as not current, including that of a drive lacking the feature. The flag is bit
// 0 of the third header byte.
bool UMMC3::FeatureIsCurrent(Transport& transport, uint16_t feature)
{
    std::vector<uint8_t> descriptor(mmc::kFeatureHeaderLength);
    if (GetFeatureDescriptor(transport, descriptor.data(), uint16_t(descriptor.size()), feature) != kNoErr)
        return false;
    return (descriptor[2] & 0x01) != 0;
}

bool UMMC3::FeatureIsCurrent(const DeviceRef& device, uint16_t feature)
{
    // Compared with 1 because an error from obtaining the transport is nonzero too and would
    // otherwise pass for a yes.
    return OnDevice(device, [&](Transport& t) { return FeatureIsCurrent(t, feature) ? 1 : 0; }) == 1;
}

bool UMMC3::IsMMC3(Transport& transport)
{
    tProfileListBE profiles;
    return GetProfileList(transport, profiles) == kNoErr && !profiles.fProfiles.empty();
}

bool UMMC3::IsMMC3(const DeviceRef& device)
{
    return OnDevice(device, [&](Transport& t) { return IsMMC3(t) ? 1 : 0; }) == 1;
}

int32_t UMMC3::ReadDVDStructure(Transport& transport, uint8_t format, void* buffer, int32_t length,
                                uint32_t address, uint8_t layer, uint8_t mediaType)
{
    // The command's allocation length has 16 bits, so a larger `length` is refused rather than
    // cut.
    if (!buffer || length <= 0 || length > 0xFFFF)
        return kErrParam;
    Command command = Command::Make(mmc::kReadDiscStructure, Direction::kFromDevice,
                                    std::span<uint8_t>(static_cast<uint8_t*>(buffer), size_t(length)));
    // Chooses the media family whose structures are meant: 0 is DVD, and
    // ReadBDStructurePhysicalData passes the BD value. The DeviceRef overload has no such
    // parameter and stays with 0.
    command.block[1] = mediaType & 0x0F;
    command.Put32(2, address);
    command.block[6] = layer;
    command.block[7] = format;
    command.Put16(8, uint16_t(length));
    std::memset(buffer, 0, size_t(length));
    return UMMC::Execute(transport, command);
}

int32_t UMMC3::ReadDVDStructure(const DeviceRef& device, uint8_t format, void* buffer, int32_t length,
                                uint32_t address, uint8_t layer)
{
    return OnDevice(
        device, [&](Transport& t) { return ReadDVDStructure(t, format, buffer, length, address, layer); });
}

int32_t UMMC3::ReadDVDStructurePhysicalData(Transport& transport, tDVDStructurePhysicalDataBE& data)
{
    std::vector<uint8_t> bytes(tDVDStructurePhysicalDataBE::kLength);
    const int32_t error =
        ReadDVDStructure(transport, mmc::kStructurePhysical, bytes.data(), int32_t(bytes.size()), 0, 0);
    if (error == kNoErr)
        data.Read(bytes);
    return error;
}

int32_t UMMC3::ReadDVDStructurePhysicalData(const DeviceRef& device, tDVDStructurePhysicalDataBE& data)
{
    return OnDevice(device, [&](Transport& t) { return ReadDVDStructurePhysicalData(t, data); });
}

int32_t UMMC3::ReadBDStructurePhysicalData(Transport& transport, tBDStructurePhysicalDataBE& data)
{
    std::vector<uint8_t> bytes(tBDStructurePhysicalDataBE::kLength);
    const int32_t error = ReadDVDStructure(transport, mmc::kStructurePhysical, bytes.data(),
                                           int32_t(bytes.size()), 0, 0, mmc::kStructureMediaBd);
    if (error == kNoErr)
        data.Read(bytes);
    return error;
}

int32_t UMMC3::ReadBDStructurePhysicalData(const DeviceRef& device, tBDStructurePhysicalDataBE& data)
{
    return OnDevice(device, [&](Transport& t) { return ReadBDStructurePhysicalData(t, data); });
}

// Doubling both sides adds half a unit without a fraction, which matters as 1,385 is odd. For CD,
// 440 kB/s is 2.5 units and gives (880 + 176) / 352 = 3. The 64-bit arithmetic keeps a large rate
// from overflowing when doubled.
int16_t UMMC3::DataRateKBPerSecondToWriteSpeed(uint32_t kbPerSecond, uint8_t mediaStructureType)
{
    const uint64_t unit = mediaStructureType == 1 ? 4496 : mediaStructureType == 0 ? 1385 : 176;
    return int16_t((uint64_t(kbPerSecond) * 2 + unit) / (2 * unit));
}

int32_t UMMC3::GetWriteSpeeds(Transport& transport, std::vector<uint32_t>& speeds)
{
    constexpr uint16_t kMostDescriptors = 64;
    std::vector<uint8_t> data(mmc::kPerformanceHeaderLength +
                              kMostDescriptors * mmc::kPerformanceDescriptorLength);
    Command command = Command::Make(mmc::kGetPerformance, Direction::kFromDevice, data);
    command.Put16(8, kMostDescriptors);
    command.block[10] = mmc::kPerformanceWriteSpeed;
    size_t got = 0;
    // Emptied before the command runs, so a failure leaves no speeds of an earlier medium behind.
    speeds.clear();
    const int32_t error = UMMC::ExecuteForData(transport, command, got);
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(std::span<const uint8_t>(data).first(got));
    if (r.Remaining() < mmc::kPerformanceHeaderLength)
        return kErrDriverControl;
    // Bounded by what arrived, as a drive may state more than was asked for. Two 16-byte
    // descriptors after the 8-byte header state 36, so `declared` is 40 and the loop reads at 8
    // and 24.
    const size_t declared = std::min<size_t>(size_t(r.U32()) + 4, r.Size());
    r.Skip(4);
    while (r.Position() + mmc::kPerformanceDescriptorLength <= declared) {
        // The write speed is the last four of the 16 bytes. Descriptors may differ just in the
        // fields skipped here, so a speed already found is not added again.
        r.Skip(12);
        const uint32_t speed = r.U32();
        if (speed > 0 && std::find(speeds.begin(), speeds.end(), speed) == speeds.end())
            speeds.push_back(speed);
    }
    std::sort(speeds.rbegin(), speeds.rend());
    return kNoErr;
}

// Starts from the page the drive reports, so that bytes not set here, such as the packet size, go
// back as they came.
int32_t UMMC3::SetWriteParameters(Transport& transport, const tWriteParameters& parameters)
{
    std::vector<uint8_t> page;
    int32_t error = UMMC::ModeSense(transport, mmc::kModePageWriteParameters, page);
    if (error != kNoErr)
        return error;
    // Byte 8 is written below, so a page too short to have it is extended first.
    if (page.size() < 9)
        page.resize(mmc::kWriteParametersPageLength);
    // Rewritten because the top bit of this byte can be set in a MODE SENSE answer but is reserved
    // in MODE SELECT.
    page[0] = mmc::kModePageWriteParameters;
    page[1] = uint8_t(page.size() - 2);
    page[2] = uint8_t((parameters.fBufferUnderrunProtection ? 0x40 : 0) | (parameters.fTestWrite ? 0x10 : 0) |
                      (parameters.fWriteType & 0x0F));
    // Multi-session takes the top two bits and the track mode the low four: 3 and 4 give 0xC4.
    page[3] = uint8_t((parameters.fMultiSession & 0x03) << 6 | (parameters.fTrackMode & 0x0F));
    page[4] = parameters.fDataBlockType & 0x0F;
    page[8] = parameters.fSessionFormat;
    error = UMMC::ModeSelect(transport, page);
    return error;
}

int32_t UMMC3::SetCDSpeed(Transport& transport, uint32_t writeKBps)
{
    Command speed = Command::Make(mmc::kSetSpeed);
    speed.Put16(2, mmc::kCdSpeedFastest);  // reads as fast as the drive can
    // The field has 16 bits. Without the bound, 70,000 kB/s would wrap to 4,464.
    speed.Put16(4, uint16_t(writeKBps == 0 ? mmc::kCdSpeedFastest : std::min<uint32_t>(writeKBps, 0xFFFF)));
    return UMMC::Execute(transport, speed);
}

// A rate is sent as a size in kB over a time in milliseconds, so a time of 1,000 makes the size
// the kB per second. The descriptor is complete before the command is made, since growing the
// vector later could move its bytes.
int32_t UMMC3::SetStreaming(Transport& transport, uint32_t writeKBps, uint64_t endLBA)
{
    std::vector<uint8_t> descriptor;
    platform::BigEndianWriter w(descriptor);
    w.U8(0);
    w.Zeros(3);
    w.U32(0);                                                 // start
    w.U32(uint32_t(std::min<uint64_t>(endLBA, 0xFFFFFFFF)));  // end
    w.U32(0xFFFFFFFF), w.U32(1000);                           // read as fast as it can
    w.U32(writeKBps ? writeKBps : 0xFFFFFFFF), w.U32(1000);   // kB in a second
    Command command = Command::Make(mmc::kSetStreaming, Direction::kToDevice, descriptor);
    command.Put16(9, uint16_t(descriptor.size()));
    return UMMC::Execute(transport, command);
}

// Callers get kNoErr on each path, so the result does not tell whether the drive took the speed.
// `endLBA` matters to SET STREAMING alone.
int32_t UMMC3::SetSpeed(Transport& transport, uint32_t writeKBps, uint64_t endLBA)
{
    if (SetStreaming(transport, writeKBps, endLBA) == kNoErr)
        return kNoErr;
    // Drives without streaming control take SET CD SPEED; one that takes neither keeps its own speed.
    SetCDSpeed(transport, writeKBps);
    return kNoErr;
}

int32_t UMMC3::ReserveTrack(Transport& transport, uint32_t sectors)
{
    Command command = Command::Make(mmc::kReserveTrack, Direction::kNone, {}, mmc::kTimeoutTransfer);
    command.Put32(5, sectors);
    return UMMC::Execute(transport, command);
}

int32_t UMMC3::SetLayerBreak(Transport& transport, uint32_t layer0Sectors)
{
    std::vector<uint8_t> data;
    platform::BigEndianWriter w(data);
    // Counts what follows the length field: two reserved bytes and the boundary data.
    w.U16(uint16_t(mmc::kLayerBoundaryLength + 2));
    w.Zeros(2);
    w.Zeros(4);
    w.U32(layer0Sectors);
    Command command = Command::Make(mmc::kSendDiscStructure, Direction::kToDevice, data);
    command.block[7] = mmc::kStructureLayerBoundary;
    command.Put16(8, uint16_t(data.size()));
    return UMMC::Execute(transport, command);
}

// Both outputs are set only on success; after an error they keep their earlier values.
int32_t UMMC3::GetLayerBoundary(Transport& transport, uint32_t& layer0Sectors, bool& fixed)
{
    std::vector<uint8_t> data(mmc::kStructureHeaderLength + mmc::kLayerBoundaryLength);
    const int32_t error =
        ReadDVDStructure(transport, mmc::kStructureLayerBoundary, data.data(), int32_t(data.size()), 0, 0);
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(data);
    r.Skip(mmc::kStructureHeaderLength);
    fixed = (r.U8() & 0x80) != 0;
    r.Skip(3);
    layer0Sectors = r.U32();
    return kNoErr;
}

int32_t UMMC3::Write10(Transport& transport, uint32_t lba, const uint8_t* data, uint32_t count,
                       uint32_t sectorSize)
{
    // The transfer length has 16 bits, so a larger count is refused rather than cut. A count of 0
    // may come with a null pointer, as no byte is then sent.
    if (count > 0xFFFF || (count > 0 && !data))
        return kErrParam;
    // The transport only reads a buffer it sends; the span is writable by its type alone.
    Command command = Command::Make(
        mmc::kWrite10, Direction::kToDevice,
        std::span<uint8_t>(const_cast<uint8_t*>(data), size_t(count) * sectorSize), mmc::kTimeoutTransfer);
    command.Put32(2, lba);
    command.Put16(7, uint16_t(count));
    return UMMC::Execute(transport, command);
}

int32_t UMMC3::SynchronizeCache(Transport& transport, CProgressIndicator* progress)
{
    Command command = Command::Make(mmc::kSynchronizeCache, Direction::kNone, {}, mmc::kTimeoutLong);
    command.block[1] = 0x02;  // immediate: the drive answers at once and reports busy meanwhile
    const int32_t error = UMMC::Execute(transport, command);
    // Success above means just that the drive took the command; a failure while it writes out its
    // cache can show only in the wait.
    return error != kNoErr ? error : UMMC::WaitUntilReady(transport, progress);
}

int32_t UMMC3::CloseTrackSession(Transport& transport, uint8_t function, uint16_t track,
                                 CProgressIndicator* progress)
{
    Command command = Command::Make(mmc::kCloseTrackSession, Direction::kNone, {}, mmc::kTimeoutLong);
    command.block[1] = 0x01;  // immediate
    command.block[2] = function & 0x07;
    command.Put16(4, track);
    const int32_t error = UMMC::Execute(transport, command);
    return error != kNoErr ? error : UMMC::WaitUntilReady(transport, progress);
}

int32_t UMMC3::Blank(Transport& transport, uint8_t type, CProgressIndicator* progress)
{
    Command command = Command::Make(mmc::kBlank, Direction::kNone, {}, mmc::kTimeoutLong);
    command.block[1] = uint8_t(0x10 | (type & 0x07));  // immediate
    const int32_t error = UMMC::Execute(transport, command);
    // The bound is given explicitly here, where SynchronizeCache and CloseTrackSession leave it at
    // the default.
    return error != kNoErr ? error : UMMC::WaitUntilReady(transport, progress, mmc::kTimeoutLong);
}

int32_t UMMC3::FormatUnit(Transport& transport, uint8_t formatType, uint32_t blocks, uint32_t parameter,
                          CProgressIndicator* progress, const UMMC::StopProbe& stopped)
{
    std::vector<uint8_t> data;
    platform::BigEndianWriter w(data);
    w.U8(0);
    w.U8(mmc::kFormatImmediate);
    w.U16(mmc::kFormatCapacityDescriptorLength);
    w.U32(blocks);
    // The type sits in the upper six bits: 0x26 goes out as 0x98. ReadFormatCapacities shifts it
    // back, so a type it lists can be passed here unchanged.
    w.U8(uint8_t(formatType << 2));
    w.U24(parameter);
    Command command = Command::Make(mmc::kFormatUnit, Direction::kToDevice, data, mmc::kTimeoutLong);
    command.block[1] = 0x10 | 0x01;  // format data follows, format code 001b
    if (const int32_t error = UMMC::Execute(transport, command))
        return error;
    const int32_t waited = UMMC::WaitUntilReady(transport, progress, mmc::kTimeoutLong, stopped);
    if (waited != kErrUserCanceled)
        return waited;
    // Stopped: a DVD+RW's format goes on in the background until told to stop, and leaves a medium
    // that is written as far as it went; the others cannot be broken off and are let finish.
    const int32_t ended = formatType == mmc::kFormatDvdPlusRw
                              ? CloseTrackSession(transport, mmc::kCloseStopFormat, 0, nullptr)
                              : UMMC::WaitUntilReady(transport, nullptr, mmc::kTimeoutLong);
    // An error while ending the format outweighs the stop. The second wait above gets no
    // `stopped`, since a probe still answering true would end it at once.
    return ended != kNoErr ? ended : kErrUserCanceled;
}

int32_t UMMC3::ReadFormatCapacities(Transport& transport, tFormatCapacities& capacities)
{
    std::vector<uint8_t> data(mmc::kFormatCapacityHeaderLength + 32 * mmc::kFormatCapacityDescriptorLength);
    Command command = Command::Make(mmc::kReadFormatCapacities, Direction::kFromDevice, data);
    command.Put16(7, uint16_t(data.size()));
    size_t got = 0;
    const int32_t error = UMMC::ExecuteForData(transport, command, got);
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(std::span<const uint8_t>(data).first(got));
    if (r.Remaining() < mmc::kFormatCapacityHeaderLength + mmc::kFormatCapacityDescriptorLength)
        return kErrDriverControl;
    r.Skip(3);
    // The list length starts after the 4-byte header and includes the current capacity. With two
    // formats offered it is 24, so `listEnd` is 28 and the loop reads at 12 and 20.
    const size_t listEnd = std::min<size_t>(r.Size(), size_t(r.U8()) + mmc::kFormatCapacityHeaderLength);
    capacities.fCurrentBlocks = r.U32();
    capacities.fCurrentType = r.U8() & 0x03;
    r.Skip(3);
    // Drops the formats of an earlier call, so a reused record does not collect them. The error
    // returns come before the record is touched, so a failed call leaves it as it was.
    capacities.fFormats.clear();
    while (r.Position() + mmc::kFormatCapacityDescriptorLength <= listEnd) {
        tFormatCapacities::Descriptor descriptor;
        descriptor.fBlocks = r.U32();
        descriptor.fFormatType = uint8_t(r.U8() >> 2);
        descriptor.fParameter = r.U24();
        capacities.fFormats.push_back(descriptor);
    }
    return kNoErr;
}
