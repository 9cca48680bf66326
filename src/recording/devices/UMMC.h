#pragma once

#include "core/prefs/PrefRecord.h"
#include "core/types/TCFString.h"
#include "recording/devices/MMCRecords.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CProgressIndicator;

namespace platform::scsi {
class Transport;
struct Command;
struct Result;
struct Sense;
}  // namespace platform::scsi

// The commands every multimedia drive answers. Each function exists twice: on a transport, and on a
// device reference (through its acquired transport, or one opened for the call). Each answers 0 or an
// error of platform/Errors.h; a failed command's sense data is turned into an error by SenseToError,
// and the message of the last failure of this thread is kept for LastErrorMessage.
namespace UMMC {

// The error a failed command stands for (0 for one that succeeded).
int32_t ResultToError(const platform::scsi::Result& result);
int32_t SenseToError(const platform::scsi::Sense& sense);
// A plain message for a sense key, code and qualifier, such as "The disc is write-protected.".
TCFString SenseMessage(const platform::scsi::Sense& sense);
// The message of this thread's last failed command, empty after a success, and its error.
TCFString LastErrorMessage();
int32_t LastError();
// Throws the error of a failed command with its message; returns for 0.
void FailMMC(int32_t error);

// How long a busy drive is waited for before its state is reported, in milliseconds, and the pause
// between asking it again. Tests shorten them.
struct tBusyWait {
    uint32_t fMaxWaitMs = 120'000;
    uint32_t fPollMs = 100;
};
tBusyWait GetBusyWait();
void SetBusyWait(const tBusyWait& wait);
// Whether a failure is one of a drive that is still working (becoming ready, long write, format).
bool IsBusy(const platform::scsi::Result& result);

// Runs a command; while the drive answers that it is busy, waits and asks again, up to the bounded
// wait. A unit attention is retried once. The result of the last attempt is in `result` when given.
int32_t Execute(platform::scsi::Transport& transport, const platform::scsi::Command& command,
                platform::scsi::Result* result = nullptr);
// Execute for a command that reads data: `received` is the count of bytes that arrived.
int32_t ExecuteForData(platform::scsi::Transport& transport, const platform::scsi::Command& command,
                       size_t& received);
// Whether the job that waits has been stopped; asked between the polls of a long operation.
using StopProbe = std::function<bool()>;

// Polls TEST UNIT READY until the drive no longer reports a long operation, with its progress on
// `progress`; 0 once ready, kErrDriveBusy when the bounded wait ends first, or the drive's error.
// kErrUserCanceled as soon as `stopped` answers true, the drive still at its work.
int32_t WaitUntilReady(platform::scsi::Transport& transport, CProgressIndicator* progress = nullptr,
                       uint32_t maxWaitMs = 0, const StopProbe& stopped = {});

// TEST UNIT READY without waiting; the raw result.
platform::scsi::Result TestUnitReady(platform::scsi::Transport& transport);

struct tInquiry {
    uint8_t fDeviceType = 0;
    bool fRemovable = false;
    uint8_t fVersion = 0;
    std::string fVendor;
    std::string fProduct;
    std::string fRevision;
};
int32_t Inquiry(platform::scsi::Transport& transport, tInquiry& inquiry);
int32_t Inquiry(const DeviceRef& device, tInquiry& inquiry);

// MODE SENSE (10) of a page, the page's bytes from its code on (without the mode header).
int32_t ModeSense(platform::scsi::Transport& transport, uint8_t page, std::vector<uint8_t>& pageBytes);
// MODE SELECT (10) of one page (its bytes from its code on).
int32_t ModeSelect(platform::scsi::Transport& transport, std::span<const uint8_t> pageBytes);
int32_t GetCapabilitiesAndStatusPage(platform::scsi::Transport& transport,
                                     tCDCapabilitiesAndStatusPageBE& page);
int32_t GetCapabilitiesAndStatusPage(const DeviceRef& device, tCDCapabilitiesAndStatusPageBE& page);

// READ CAPACITY: the last readable block and the block size.
int32_t ReadCapacity(platform::scsi::Transport& transport, uint32_t& lastBlock, uint32_t& blockSize);
// READ (10) of `count` sectors of 2,048 bytes (or of `blockSize`) into `buffer`.
int32_t Read10(platform::scsi::Transport& transport, uint32_t lba, uint32_t count, uint8_t* buffer,
               uint32_t blockSize = 2048);

// READ CD of `count` sectors from `lba`: whole sectors of 2,352 bytes (platform::mmc::kReadCdWholeSector)
// or their user data (kReadCdUserData), of the expected sector type (kReadCdAnyType, ...). The buffer
// holds count x the size of what is asked.
int32_t ReadCD(platform::scsi::Transport& transport, uint32_t lba, uint32_t count, uint8_t expectedType,
               uint8_t parts, uint8_t* buffer, uint32_t sectorSize);
int32_t ReadDiscInformation(platform::scsi::Transport& transport, tDiscInformationBlockBE& info);
int32_t ReadDiscInformation(const DeviceRef& device, tDiscInformationBlockBE& info);
// `addressType` is one of platform::mmc::kTrackBy...; `number` the address, track or session.
int32_t ReadTrackInformation(platform::scsi::Transport& transport, uint8_t addressType, uint32_t number,
                             tTrackInformationBlockBE& info);
int32_t ReadTrackInformation(const DeviceRef& device, uint8_t addressType, uint32_t number,
                             tTrackInformationBlockBE& info);
// READ TOC/PMA/ATIP of a format (platform::mmc::kTocFormat...), the whole answer with its header.
int32_t ReadTOC(platform::scsi::Transport& transport, uint8_t format, bool msf, uint8_t trackOrSession,
                std::vector<uint8_t>& answer);
int32_t ReadTOC(const DeviceRef& device, uint8_t format, bool msf, uint8_t trackOrSession,
                std::vector<uint8_t>& answer);

// START STOP UNIT: eject (load false) or load the tray.
int32_t StartStopUnit(platform::scsi::Transport& transport, bool load, bool eject, bool immediate);
// PREVENT ALLOW MEDIUM REMOVAL.
int32_t PreventRemoval(platform::scsi::Transport& transport, bool prevent);

}  // namespace UMMC
