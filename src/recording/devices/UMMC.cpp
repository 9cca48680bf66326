/*
 * Sends SCSI/MMC commands to optical drives and turns the answers into program errors and readable
 * messages. A call that takes a DeviceRef borrows a transport through OnDevice and passes it to
 * the overload that builds the command block. That overload sends the block through Execute, which
 * repeats it while the drive is busy and ends in Remember. Remember keeps the last error and
 * message for each thread, so LastError, LastErrorMessage and FailMMC must be called on the thread
 * that ran the command, before it runs another. The limits for waiting on a busy drive are shared
 * by all threads behind a lock.
 */
#include "recording/devices/UMMC.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/UDevices.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace mmc = platform::mmc;
using platform::scsi::Command;
using platform::scsi::Direction;
using platform::scsi::Result;
using platform::scsi::Sense;
using platform::scsi::Transport;

namespace {

// Sense codes that the drive layer's list leaves unnamed, as (ASC << 8) | ASCQ.
constexpr uint16_t kAscNotReady = 0x0400;             // not ready, with any cause
constexpr uint16_t kAscOperationInProgress = 0x0407;  // a long operation is running
constexpr uint16_t kAscCdControlError = 0x7300;       // laser calibration and its kin

// How much of the code a rule compares: all of it, the ASC alone, or nothing.
enum tMatch : uint16_t { kExact = 0xFFFF, kAscOnly = 0xFF00, kAnyCode = 0x0000 };

// One row of the table below. Only the bits of `code` that `match` covers take part in the
// comparison, so a row with kAnyCode stands for its whole sense key, whatever its code says.
struct tSenseRule {
    uint8_t key;
    uint16_t code;
    tMatch match;
    int32_t error;
    const char* message;
};

// The first rule that matches a sense key and code gives the error. The more particular rules of a key
// come before its general one.
constexpr tSenseRule kSenseRules[] = {
    {mmc::kNotReady, mmc::kAscMediumNotPresent, kAscOnly, kErrNoMedium, "There is no disc in the drive."},
    {mmc::kNotReady, mmc::kAscLongWriteInProgress, kExact, kErrDriveBusy, "The drive is still busy writing."},
    {mmc::kNotReady, mmc::kAscFormatInProgress, kExact, kErrDriveBusy,
     "The drive is still busy formatting the disc."},
    {mmc::kNotReady, kAscOperationInProgress, kExact, kErrDriveBusy,
     "The drive is still busy with a long operation."},
    {mmc::kNotReady, kAscNotReady, kAscOnly, kErrDriveNotReady, "The drive is not ready yet."},
    {mmc::kNotReady, mmc::kAscIncompatibleMedium, kAscOnly, kErrIncompatibleMedium,
     "The drive cannot use the disc in it."},
    {mmc::kNotReady, mmc::kAscNone, kAnyCode, kErrDriveNotReady, "The drive is not ready."},
    {mmc::kMediumError, mmc::kAscWriteError, kAscOnly, kErrDriveWriteError,
     "The drive could not write to the disc."},
    {mmc::kMediumError, mmc::kAscUnrecoveredReadError, kAscOnly, kErrDriveReadError,
     "The drive could not read the disc."},
    {mmc::kMediumError, mmc::kAscEraseFailure, kAscOnly, kErrDriveWriteError,
     "The drive could not erase the disc."},
    {mmc::kMediumError, mmc::kAscFormatFailed, kExact, kErrDriveWriteError,
     "The drive could not format the disc."},
    {mmc::kMediumError, kAscCdControlError, kAscOnly, kErrDriveWriteError,
     "The drive could not calibrate its laser for the disc."},
    {mmc::kMediumError, mmc::kAscNone, kAnyCode, kErrDriveReadError,
     "The disc has a defect the drive cannot get past."},
    {mmc::kHardwareError, mmc::kAscNone, kAnyCode, kErrDriveHardware,
     "The drive reports a hardware failure."},
    {mmc::kIllegalRequest, mmc::kAscInvalidAddressForWrite, kExact, kErrWriteAddress,
     "The drive refused to write at that place of the disc."},
    {mmc::kIllegalRequest, mmc::kAscLbaOutOfRange, kAscOnly, kErrWriteAddress,
     "The address lies outside the disc."},
    {mmc::kIllegalRequest, mmc::kAscCommandSequenceError, kAscOnly, kErrCommandSequence,
     "The drive refused a step taken out of order."},
    {mmc::kIllegalRequest, mmc::kAscCannotWriteIncompatibleFormat, kExact, kErrIncompatibleMedium,
     "The disc cannot be written in this way."},
    {mmc::kIllegalRequest, mmc::kAscIncompatibleMedium, kAscOnly, kErrIncompatibleMedium,
     "The drive cannot use the disc in it."},
    {mmc::kIllegalRequest, mmc::kAscIllegalModeForTrack, kAscOnly, kErrIncompatibleMedium,
     "The track cannot be read in this way."},
    {mmc::kIllegalRequest, mmc::kAscSessionFixationError, kAscOnly, kErrCommandSequence,
     "The disc is closed and takes no more data."},
    {mmc::kIllegalRequest, mmc::kAscNoMoreTrackReservations, kAscOnly, kErrCommandSequence,
     "The disc takes no more tracks."},
    {mmc::kIllegalRequest, mmc::kAscMediumRemovalPrevented, kExact, kErrDriveRefused,
     "The disc is locked in the drive."},
    {mmc::kIllegalRequest, mmc::kAscInvalidOpcode, kAscOnly, kErrDriveRefused,
     "The drive does not know this command."},
    {mmc::kIllegalRequest, mmc::kAscNone, kAnyCode, kErrDriveRefused, "The drive refused the request."},
    {mmc::kUnitAttention, mmc::kAscMediumChanged, kAscOnly, kErrMediumChanged,
     "The disc in the drive has changed."},
    {mmc::kUnitAttention, mmc::kAscNone, kAnyCode, kErrMediumChanged, "The drive was reset."},
    {mmc::kDataProtect, mmc::kAscNone, kAnyCode, kErrMediumWriteProtected, "The disc is write-protected."},
    {mmc::kBlankCheck, mmc::kAscNone, kAnyCode, kErrBlankCheck, "That part of the disc is blank."},
    {mmc::kAbortedCommand, mmc::kAscNone, kAnyCode, kErrCommandAborted, "The drive stopped the command."},
};

// Both sides are masked before they are compared. Sense 04/07 under key kNotReady meets its own
// exact row, while 04/02 fails that one and is caught further down by the kAscOnly row, since
// 0x0402 & 0xFF00 is 0x0400. Moving a general row above an exact one would hide the exact one. The
// answer points into the constant table, so it stays valid; it is null for a key that has no
// matching row.
const tSenseRule* RuleOf(const Sense& sense)
{
    for (const tSenseRule& rule : kSenseRules)
        if (rule.key == sense.key && (sense.Code() & rule.match) == (rule.code & rule.match))
            return &rule;
    return nullptr;
}

// Kept per thread, so a status query on one thread cannot replace the message that a burn on
// another is about to report.
thread_local TCFString tLastMessage;
thread_local int32_t tLastError = kNoErr;

// Guards sBusyWait, which is one setting for the whole program, unlike the error state above.
std::mutex sBusyLock;
UMMC::tBusyWait sBusyWait;

// Hands the error back so that a caller can record and return in one statement. Success clears the
// message too, so an old failure does not linger after a command that worked.
int32_t Remember(int32_t error, const TCFString& message)
{
    tLastMessage = error == kNoErr ? TCFString() : message;
    tLastError = error;
    return error;
}

// Two kinds of failure meet here: result.error means that the command got no answer from the
// drive, so there is no sense data to describe; otherwise the drive answered and its sense gives
// the text. A recovered error maps to kNoErr, in which case this records success and returns it.
int32_t Failed(const Result& result)
{
    const int32_t error = UMMC::ResultToError(result);
    if (result.error != kNoErr)
        return Remember(error, TCFString("The drive could not be reached."));
    return Remember(error, UMMC::SenseMessage(result.sense));
}

void Pause(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// INQUIRY text fields have a fixed width and are padded at the end. Only the tail is cut, so
// spaces inside a name survive: "CD RW   " becomes "CD RW", and a field of nothing but padding
// becomes empty.
std::string Trimmed(std::span<const uint8_t> bytes)
{
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// For an acquired device, WithTransport holds the device's command lock while `use` runs,
// including the pauses in Execute. Otherwise it opens the device for this one call.
int32_t OnDevice(const DeviceRef& device, const std::function<int32_t(Transport&)>& use)
{
    return UDevices::WithTransport(device, use);
}

}  // namespace

int32_t UMMC::SenseToError(const Sense& sense)
{
    // A recovered error means that the drive did complete the command, so it counts as success.
    // This has to come before the table, where an unlisted key would end as kErrIO.
    if (sense.key == mmc::kNoSense || sense.key == mmc::kRecoveredError)
        return kNoErr;
    const tSenseRule* rule = RuleOf(sense);
    return rule ? rule->error : kErrIO;
}

// The checks go from the outside in: first whether the command reached the drive, then the status
// byte, and last the sense data, which has a meaning only with a check condition.
int32_t UMMC::ResultToError(const Result& result)
{
    if (result.error != kNoErr)
        return result.error;
    if (result.status == mmc::kStatusGood)
        return kNoErr;
    if (result.status == mmc::kStatusBusy)
        return kErrDriveBusy;
    if (result.status != mmc::kStatusCheckCondition)
        return kErrIO;
    const int32_t error = SenseToError(result.sense);
    // A check condition without usable sense data is still a failure.
    return error == kNoErr && result.sense.key == mmc::kNoSense ? kErrIO : error;
}

// The raw codes follow the text, because many different codes share one row. Key 5 with ASC 0x24
// and ASCQ 0 ends in "(sense 5/24/00)".
TCFString UMMC::SenseMessage(const Sense& sense)
{
    const tSenseRule* rule = RuleOf(sense);
    const char* text = rule ? rule->message : "The drive reported an error.";
    return TCFString::CFPrintf("%s (sense %X/%02X/%02X)", text, unsigned(sense.key), unsigned(sense.asc),
                               unsigned(sense.ascq));
}

TCFString UMMC::LastErrorMessage()
{
    return tLastMessage;
}

int32_t UMMC::LastError()
{
    return tLastError;
}

// Throws with the message the last command left on this thread, so call it directly after the
// failing call: a further command that succeeds would empty the text. Does nothing for kNoErr.
void UMMC::FailMMC(int32_t error)
{
    if (error != kNoErr)
        LException::Throw(error, tLastMessage);
}

UMMC::tBusyWait UMMC::GetBusyWait()
{
    std::lock_guard hold(sBusyLock);
    return sBusyWait;
}

// Execute and WaitUntilReady copy the setting when they start, so a change reaches the next call
// and not one already waiting.
void UMMC::SetBusyWait(const tBusyWait& wait)
{
    std::lock_guard hold(sBusyLock);
    sBusyWait = wait;
}

// Tells a drive that will be ready by itself from one that needs help. Of the not-ready codes only
// these four are worth waiting for; a missing disc, for one, has the same key but would never
// clear by polling. A transport error is not busy either.
bool UMMC::IsBusy(const Result& result)
{
    if (result.error != kNoErr)
        return false;
    if (result.status == mmc::kStatusBusy)
        return true;
    if (result.status != mmc::kStatusCheckCondition)
        return false;
    const Sense& sense = result.sense;
    return sense.Is(mmc::kNotReady, mmc::kAscBecomingReady) ||
           sense.Is(mmc::kNotReady, mmc::kAscFormatInProgress) ||
           sense.Is(mmc::kNotReady, kAscOperationInProgress) ||
           sense.Is(mmc::kNotReady, mmc::kAscLongWriteInProgress);
}

// Sends the whole command again on each retry, so the caller's data buffer must stay valid until
// this returns. `out`, when given, is overwritten by each attempt and ends with the last one,
// which is also the one that the returned error describes.
int32_t UMMC::Execute(Transport& transport, const Command& command, Result* out)
{
    const tBusyWait wait = GetBusyWait();
    const auto start = std::chrono::steady_clock::now();
    bool retriedAttention = false;
    for (;;) {
        Result result = transport.Execute(command);
        if (out)
            *out = result;
        if (result.Ok())
            return Remember(kNoErr, TCFString());
        // A unit attention reports an earlier event, such as a disc change or a reset, and the
        // command itself was not carried out. One repeat gets past it; a second one in the same
        // call is returned as an error, so that a drive that keeps reporting it cannot hold the
        // loop forever.
        if (result.error == kNoErr && result.status == mmc::kStatusCheckCondition &&
            result.sense.key == mmc::kUnitAttention && !retriedAttention) {
            retriedAttention = true;
            continue;
        }
        // The time is compared before the pause, so the total wait can pass fMaxWaitMs by about
        // one poll and the last command. With fMaxWaitMs at 0 a busy drive fails at once.
        const auto waited = std::chrono::steady_clock::now() - start;
        if (IsBusy(result) && waited < std::chrono::milliseconds(wait.fMaxWaitMs)) {
            Pause(wait.fPollMs);
            continue;
        }
        return Failed(result);
    }
}

// Also tells how many bytes arrived, for answers that may be shorter than the buffer. `received`
// is set on failure as well, so check the error first.
int32_t UMMC::ExecuteForData(Transport& transport, const Command& command, size_t& received)
{
    Result result;
    const int32_t error = Execute(transport, command, &result);
    // The residual is the part of the buffer left unfilled: 1024 bytes with a residual of 996
    // gives 28. The clamp keeps a negative or oversized residual from wrapping the unsigned
    // subtraction.
    received =
        command.data.size() - size_t(std::clamp<int64_t>(result.residual, 0, int64_t(command.data.size())));
    return error;
}

// Goes past Execute on purpose: WaitUntilReady needs each single answer with its sense and
// progress, without the retries and without touching the remembered error.
Result UMMC::TestUnitReady(Transport& transport)
{
    return transport.Execute(Command::Make(mmc::kTestUnitReady));
}

// Polls until the drive is ready, fails, runs out of time or `stopped` answers true. A `maxWaitMs`
// of 0 takes the general limit. Both `progress` and `stopped` may be empty. Stopping ends only the
// wait; nothing is sent to the drive, which goes on with its work.
int32_t UMMC::WaitUntilReady(Transport& transport, CProgressIndicator* progress, uint32_t maxWaitMs,
                             const StopProbe& stopped)
{
    const tBusyWait wait = GetBusyWait();
    const uint32_t most = maxWaitMs ? maxWaitMs : wait.fMaxWaitMs;
    const auto start = std::chrono::steady_clock::now();
    // The sense progress is a fraction of 65536, so it can be passed on unscaled.
    if (progress)
        progress->SetTotalToDo(65536);
    int64_t shown = 0;
    // The drive's first count and when it came: the pace of its count since then gives the time left.
    std::optional<std::pair<std::chrono::steady_clock::time_point, int64_t>> firstCount;
    for (;;) {
        const Result result = TestUnitReady(transport);
        if (result.Ok())
            return Remember(kNoErr, TCFString());
        // A unit attention only tells that something changed; ask again.
        const bool attention = result.error == kNoErr && result.sense.key == mmc::kUnitAttention;
        // Unlike Execute, this accepts any number of unit attentions, since the time limit below
        // bounds the loop.
        if (!IsBusy(result) && !attention)
            return Failed(result);
        // Only a higher count is shown, so the bar never runs backwards when the drive repeats or
        // lowers its figure.
        if (progress && result.sense.hasProgress && result.sense.progress > shown) {
            progress->SetProgress(result.sense.progress);
            shown = result.sense.progress;
            const auto now = std::chrono::steady_clock::now();
            if (!firstCount) {
                firstCount.emplace(now, shown);
            } else if (const double seconds = std::chrono::duration<double>(now - firstCount->first).count();
                       seconds > 0) {
                // The pace in counts per second since the first count, not since the start of the
                // wait. A first count of 6554 and one of 13108 ten seconds later give 655.4. The
                // check on `seconds` avoids a division by zero.
                progress->SetTimer(double(shown - firstCount->second) / seconds);
            }
        }
        // Checked after the poll, so the drive is asked at least once however short the limit is.
        // When time is up and the user has stopped as well, the timeout is what gets reported.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(most))
            return Remember(kErrDriveBusy, TCFString("The drive did not finish its work in time."));
        if (stopped && stopped())
            return Remember(kErrUserCanceled, TCFString("Stopped while the drive was at its work."));
        Pause(wait.fPollMs);
    }
}

// Fills `inquiry` only on success. The buffer starts as zeros, so fields that a short answer
// leaves out read as zero or as empty text.
int32_t UMMC::Inquiry(Transport& transport, tInquiry& inquiry)
{
    std::vector<uint8_t> data(mmc::kInquiryLength);
    Command command = Command::Make(mmc::kInquiry, Direction::kFromDevice, data);
    command.block[4] = uint8_t(data.size());
    const int32_t error = Execute(transport, command);
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(data);
    inquiry.fDeviceType = r.U8() & 0x1F;
    inquiry.fRemovable = (r.U8() & 0x80) != 0;
    inquiry.fVersion = r.U8();
    // Skips bytes 3 to 7, so that vendor, product and revision are read from offsets 8, 16 and 32;
    // mmc::kInquiryLength has to cover all 36 bytes.
    r.Skip(5);
    inquiry.fVendor = Trimmed(r.Bytes(8));
    inquiry.fProduct = Trimmed(r.Bytes(16));
    inquiry.fRevision = Trimmed(r.Bytes(4));
    return kNoErr;
}

int32_t UMMC::Inquiry(const DeviceRef& device, tInquiry& inquiry)
{
    return OnDevice(device, [&](Transport& t) { return Inquiry(t, inquiry); });
}

// Answers the page alone, from its page code byte on, without the header and block descriptors
// before it. On any error `pageBytes` stays as it was.
int32_t UMMC::ModeSense(Transport& transport, uint8_t page, std::vector<uint8_t>& pageBytes)
{
    std::vector<uint8_t> data(1024);
    Command command = Command::Make(mmc::kModeSense10, Direction::kFromDevice, data);
    // The mask also leaves the two page control bits at zero, which asks for the current values
    // rather than the changeable, default or saved ones.
    command.block[2] = page & 0x3F;
    command.Put16(7, uint16_t(data.size()));
    size_t got = 0;
    const int32_t error = ExecuteForData(transport, command, got);
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(std::span<const uint8_t>(data).first(got));
    if (r.Remaining() < mmc::kModeHeaderLength + 2)
        return Remember(kErrDriverControl, TCFString("The drive sent a short mode page."));
    // The length field does not count its own two bytes. Nothing past the smaller of this length
    // and `got` may be used, because the rest of the 1024 bytes was never sent.
    const size_t modeLength = size_t(r.U16()) + 2;
    r.Skip(4);
    const size_t blockDescriptors = r.U16();
    // The 2 stands for the page code and page length bytes, so data[pageStart + 1] below is sure
    // to be a byte that arrived.
    if (mmc::kModeHeaderLength + blockDescriptors + 2 > std::min(got, modeLength))
        return Remember(kErrDriverControl, TCFString("The drive sent a short mode page."));
    r.Skip(blockDescriptors);
    const size_t pageStart = r.Position();
    // The page length also leaves out its first two bytes. With 30 bytes received, a length field
    // of 28 and no block descriptors, the page starts at 8; a length byte of 20 gives 22 bytes,
    // just what is left. A page that claims more is cut to what came.
    const size_t pageLength =
        std::min<size_t>(size_t(data[pageStart + 1]) + 2, std::min(got, modeLength) - pageStart);
    pageBytes.assign(data.begin() + long(pageStart), data.begin() + long(pageStart + pageLength));
    return kNoErr;
}

// Takes a page in the form ModeSense answers it, so a caller can read one, change it and send it
// back.
int32_t UMMC::ModeSelect(Transport& transport, std::span<const uint8_t> pageBytes)
{
    std::vector<uint8_t> data;
    platform::BigEndianWriter w(data);
    w.U16(0);  // the mode data length is reserved in MODE SELECT
    // The rest of the header stays zero, including the block descriptor length, so the drive looks
    // for the page directly behind the header.
    w.Zeros(mmc::kModeHeaderLength - 2);
    std::vector<uint8_t> page(pageBytes.begin(), pageBytes.end());
    if (!page.empty())
        page[0] &= 0x3F;  // the saveable bit is reserved here
    w.Bytes(page);
    Command command = Command::Make(mmc::kModeSelect10, Direction::kToDevice, data);
    command.block[1] = 0x10;  // page format
    command.Put16(7, uint16_t(data.size()));
    return Execute(transport, command);
}

int32_t UMMC::GetCapabilitiesAndStatusPage(Transport& transport, tCDCapabilitiesAndStatusPageBE& page)
{
    std::vector<uint8_t> bytes;
    const int32_t error = ModeSense(transport, mmc::kModePageCapabilities, bytes);
    if (error == kNoErr)
        page.Read(bytes);
    return error;
}

int32_t UMMC::GetCapabilitiesAndStatusPage(const DeviceRef& device, tCDCapabilitiesAndStatusPageBE& page)
{
    return OnDevice(device, [&](Transport& t) { return GetCapabilitiesAndStatusPage(t, page); });
}

// `lastBlock` is the address of the last block, not a count: the disc has one block more than
// that.
int32_t UMMC::ReadCapacity(Transport& transport, uint32_t& lastBlock, uint32_t& blockSize)
{
    std::vector<uint8_t> data(mmc::kReadCapacityLength);
    const int32_t error = Execute(transport, Command::Make(mmc::kReadCapacity, Direction::kFromDevice, data));
    if (error != kNoErr)
        return error;
    platform::BigEndianReader r(data);
    lastBlock = r.U32();
    blockSize = r.U32();
    return kNoErr;
}

// `buffer` must hold `count` * `blockSize` bytes. The command has 16 bits for the count, so a
// larger one is turned away before anything is sent instead of being cut; callers split longer
// reads.
int32_t UMMC::Read10(Transport& transport, uint32_t lba, uint32_t count, uint8_t* buffer, uint32_t blockSize)
{
    if (count > 0xFFFF)
        return kErrParam;
    Command command =
        Command::Make(mmc::kRead10, Direction::kFromDevice,
                      std::span<uint8_t>(buffer, size_t(count) * blockSize), mmc::kTimeoutTransfer);
    command.Put32(2, lba);
    command.Put16(7, uint16_t(count));
    return Execute(transport, command);
}

// `sectorSize` must fit what `expectedType` and `parts` select, because the drive decides from
// those how many bytes each sector sends. The count has 24 bits here, and the product is taken in
// size_t since 16777215 sectors of 2352 bytes go far beyond 32 bits.
int32_t UMMC::ReadCD(Transport& transport, uint32_t lba, uint32_t count, uint8_t expectedType, uint8_t parts,
                     uint8_t* buffer, uint32_t sectorSize)
{
    if (count > 0xFFFFFF)
        return kErrParam;
    Command command =
        Command::Make(mmc::kReadCd, Direction::kFromDevice,
                      std::span<uint8_t>(buffer, size_t(count) * sectorSize), mmc::kTimeoutTransfer);
    // The sector type sits in bits 2 to 4, so type 2 becomes 0x08.
    command.block[1] = uint8_t((expectedType & 0x07) << 2);
    command.Put32(2, lba);
    command.Put24(6, count);
    command.block[9] = parts;
    return Execute(transport, command);
}

// The block is parsed from the full zero-filled buffer, so fields the drive did not send read as
// zero. `info` changes only on success.
int32_t UMMC::ReadDiscInformation(Transport& transport, tDiscInformationBlockBE& info)
{
    std::vector<uint8_t> data(mmc::kDiscInformationLength);
    Command command = Command::Make(mmc::kReadDiscInformation, Direction::kFromDevice, data);
    command.Put16(7, uint16_t(data.size()));
    const int32_t error = Execute(transport, command);
    if (error == kNoErr)
        info.Read(data);
    return error;
}

int32_t UMMC::ReadDiscInformation(const DeviceRef& device, tDiscInformationBlockBE& info)
{
    return OnDevice(device, [&](Transport& t) { return ReadDiscInformation(t, info); });
}

// `addressType` decides how `number` is read: 0 for a block address, 1 for a track, 2 for a
// session.
int32_t UMMC::ReadTrackInformation(Transport& transport, uint8_t addressType, uint32_t number,
                                   tTrackInformationBlockBE& info)
{
    std::vector<uint8_t> data(mmc::kTrackInformationLength);
    Command command = Command::Make(mmc::kReadTrackInformation, Direction::kFromDevice, data);
    command.block[1] = addressType & 0x03;
    command.Put32(2, number);
    command.Put16(7, uint16_t(data.size()));
    const int32_t error = Execute(transport, command);
    if (error == kNoErr)
        info.Read(data);
    return error;
}

int32_t UMMC::ReadTrackInformation(const DeviceRef& device, uint8_t addressType, uint32_t number,
                                   tTrackInformationBlockBE& info)
{
    return OnDevice(device, [&](Transport& t) { return ReadTrackInformation(t, addressType, number, info); });
}

// The answer keeps its header, length field included, and its layout depends on `format`. `answer`
// is replaced only on success.
int32_t UMMC::ReadTOC(Transport& transport, uint8_t format, bool msf, uint8_t trackOrSession,
                      std::vector<uint8_t>& answer)
{
    std::vector<uint8_t> data(0xFFFE);
    Command command = Command::Make(mmc::kReadTocPmaAtip, Direction::kFromDevice, data);
    command.block[1] = msf ? 0x02 : 0x00;
    command.block[2] = format & 0x0F;
    command.block[6] = trackOrSession;
    command.Put16(7, uint16_t(data.size()));
    size_t got = 0;
    const int32_t error = ExecuteForData(transport, command, got);
    if (error != kNoErr)
        return error;
    // The answer is as long as its header says, within what arrived.
    if (got < 2)
        return Remember(kErrDriverControl, TCFString("The drive sent no table of contents."));
    // The length field leaves out its own two bytes: 0x0012 declares 20 bytes. If only 12 arrived,
    // 12 are kept, so a caller must go by the size of `answer` and not by the header.
    const size_t declared = (size_t(data[0]) << 8 | data[1]) + 2;
    data.resize(std::min(got, declared));
    answer = std::move(data);
    return kNoErr;
}

int32_t UMMC::ReadTOC(const DeviceRef& device, uint8_t format, bool msf, uint8_t trackOrSession,
                      std::vector<uint8_t>& answer)
{
    return OnDevice(device, [&](Transport& t) { return ReadTOC(t, format, msf, trackOrSession, answer); });
}

// The two flags act together: `eject` alone gives 0x02 and opens the tray, both give 0x03 and
// close it, `load` alone gives 0x01 and starts the disc, and neither stops it. With `immediate`
// the drive answers before the movement is over, so success then means only that it was accepted.
int32_t UMMC::StartStopUnit(Transport& transport, bool load, bool eject, bool immediate)
{
    Command command = Command::Make(mmc::kStartStopUnit, Direction::kNone, {}, mmc::kTimeoutTransfer);
    command.block[1] = immediate ? 0x01 : 0x00;
    command.block[4] = uint8_t((eject ? 0x02 : 0x00) | (load ? 0x01 : 0x00));
    return Execute(transport, command);
}

// The lock outlasts this call. Until it is undone with `prevent` false, the drive refuses an
// eject, which the table above reports as kErrDriveRefused.
int32_t UMMC::PreventRemoval(Transport& transport, bool prevent)
{
    Command command = Command::Make(mmc::kPreventAllowMediumRemoval);
    command.block[4] = prevent ? 0x01 : 0x00;
    return Execute(transport, command);
}
