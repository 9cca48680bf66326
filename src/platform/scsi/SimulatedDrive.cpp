/*
 * Plays an optical drive on top of a state file and a medium file of sectors. Transports opened on
 * the same path share one Model, whose lock covers both the command path and the open counts. A
 * command is checked for shape, then pending conditions (medium change, running format, busy
 * polls, deferred erase failure, no medium) may answer in its place, and otherwise a handler
 * chosen by opcode does. Handlers return an Answer with sense or big-endian data and mark changes
 * of the state, which go to the state file after the command, or for writes after the next command
 * that is not a write.
 */
#include "platform/scsi/SimulatedDrive.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/scsi/CdSector.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace platform::scsi {
namespace {

using namespace mmc;
using Out = Writer<ByteOrder::kBigEndian>;
using In = Reader<ByteOrder::kBigEndian>;
using TrackState = SimulatedState::TrackState;

// Decides the stored sector size, the write block, the speed table and the layout of several
// answers, so a new value needs a case wherever the family is compared.
enum class Family : uint8_t { kCd, kDvd, kBd };

// What a medium kind is and allows.
struct KindTraits {
    MediumKind kind;
    // Reported while the medium is in, except that CurrentProfile() gives a formatted DVD-RW its
    // overwrite profile instead.
    uint16_t profile;
    Family family;
    // Sequential media keep their progress in the tracks of the state, the others in `written` and
    // `formatted`.
    bool sequential;  // written in order at the next writable address
    bool erasable;
    bool blankable;  // BLANK applies (the other rewritable media are formatted)
    // Selects the slower DVD speeds, limits the usable size to twice layer 0 and opens the layer
    // boundary structure to the host.
    bool dual;
    bool testWrite;  // the drive can simulate writing it
    // Used for the physical format information unless the state sets a book type of its own.
    uint8_t bookType;
    // The types FORMAT UNIT accepts and READ FORMAT CAPACITIES lists; an empty list makes the
    // medium unformattable.
    std::vector<uint8_t> formatTypes;
};

// Hands out a reference into a static table, so callers may keep it. Handlers also call this while
// the tray is out: the kind stays in the state then.
const KindTraits& TraitsOf(MediumKind kind)
{
    // Rows are filled by position. The five flags are sequential, erasable, blankable, dual and
    // testWrite, so DVD-RW reads true, true, true, false, true; two swapped flags would still
    // compile.
    static const std::vector<KindTraits> kTraits = {
        {MediumKind::kCdR, kProfileCdR, Family::kCd, true, false, false, false, true, 0, {}},
        {MediumKind::kDvdMinusR, kProfileDvdMinusR, Family::kDvd, true, false, false, false, true, 2, {}},
        {MediumKind::kDvdMinusRw,
         kProfileDvdMinusRwSequential,
         Family::kDvd,
         true,
         true,
         true,
         false,
         true,
         3,
         {kFormatFull, kFormatDvdMinusRwFull, kFormatDvdMinusRwQuick}},
        {MediumKind::kDvdPlusR, kProfileDvdPlusR, Family::kDvd, true, false, false, false, false, 0xA, {}},
        {MediumKind::kDvdPlusRw,
         kProfileDvdPlusRw,
         Family::kDvd,
         false,
         true,
         false,
         false,
         false,
         9,
         {kFormatDvdPlusRw}},
        {MediumKind::kDvdPlusRDualLayer,
         kProfileDvdPlusRDualLayer,
         Family::kDvd,
         true,
         false,
         false,
         true,
         false,
         0xE,
         {}},
        {MediumKind::kDvdMinusRDualLayer,
         kProfileDvdMinusRDualLayer,
         Family::kDvd,
         true,
         false,
         false,
         true,
         true,
         2,
         {}},
        {MediumKind::kDvdRam,
         kProfileDvdRam,
         Family::kDvd,
         false,
         true,
         false,
         false,
         false,
         1,
         {kFormatFull, kFormatSpareExpansion}},
        {MediumKind::kBdR, kProfileBdRSequential, Family::kBd, true, false, false, false, false, 0, {}},
        {MediumKind::kBdRe,
         kProfileBdRe,
         Family::kBd,
         false,
         true,
         false,
         false,
         false,
         0,
         {kFormatFull, kFormatBdWithSpare, kFormatBdWithoutSpare}},
    };
    for (const auto& traits : kTraits)
        if (traits.kind == kind)
            return traits;
    // A kind without a row is treated as the first one, CD-R, so the reference is valid in that
    // case too.
    return kTraits.front();
}

// The profiles the simulated drive offers: every kind it simulates and the read-only ones.
const std::vector<uint16_t>& DriveProfiles()
{
    // FeatureData() sends these in this order at four bytes a profile. The 14 entries make 56
    // bytes, and the feature's length field is one byte, so the list can grow to 63 profiles (252
    // bytes) at most.
    static const std::vector<uint16_t> kProfiles = {kProfileBdRe,
                                                    kProfileBdRSequential,
                                                    kProfileBdRom,
                                                    kProfileDvdPlusRDualLayer,
                                                    kProfileDvdPlusR,
                                                    kProfileDvdPlusRw,
                                                    kProfileDvdMinusRDualLayer,
                                                    kProfileDvdMinusRwSequential,
                                                    kProfileDvdMinusRwOverwrite,
                                                    kProfileDvdRam,
                                                    kProfileDvdMinusR,
                                                    kProfileDvdRom,
                                                    kProfileCdR,
                                                    kProfileCdRom};
    return kProfiles;
}

// Speeds in kB/s, fastest first. ChosenSpeed() relies on the descending order, and callers take
// front() as the fastest and back() as the slowest. `dual` matters for a DVD alone.
std::vector<uint32_t> SpeedsOf(Family family, bool dual)
{
    switch (family) {
    case Family::kCd: return {48 * kCdSpeedKBps, 24 * kCdSpeedKBps, 16 * kCdSpeedKBps, 8 * kCdSpeedKBps};
    case Family::kBd: return {6 * kBdSpeedKBps, 4 * kBdSpeedKBps, 2 * kBdSpeedKBps};
    case Family::kDvd:
        if (dual)
            return {8 * kDvdSpeedKBps, 4 * kDvdSpeedKBps, 2 * kDvdSpeedKBps};
        return {16 * kDvdSpeedKBps, 8 * kDvdSpeedKBps, 4 * kDvdSpeedKBps};
    }
    // Not reached while each family has a case above. A new family needs its own list, because
    // callers use front() and back() without asking whether the list is empty.
    return {};
}

// The speed a drive takes for a request: the fastest it has that is not faster, its slowest for a
// request below every speed it has.
uint32_t ChosenSpeed(const std::vector<uint32_t>& speeds, uint32_t requested)
{
    // Works because the list descends: with 16x, 8x and 4x, a request for 12x skips 16x and takes
    // 8x. A request for 2x matches nothing and falls through to the last entry, 4x. The list must
    // not be empty.
    for (const auto speed : speeds)
        if (speed <= requested)
            return speed;
    return speeds.back();
}

// Writes an address as minute, second and frame, at 75 frames a second, led by a zero byte where
// the field is four bytes wide.
void PutMsf(Out& out, uint64_t lba, bool withZero = true)
{
    // Address 0 lies two seconds (150 frames) into the disc's time, so it is written as 0:02:00.
    // Address 359,849 becomes frame 359,999, that is 79:59:74.
    const uint64_t frames = lba + 150;
    if (withZero)
        out.U8(0);
    // The field is one byte, so larger minutes stay at 255 rather than wrap; seconds and frames
    // still follow the true address.
    out.U8(uint8_t(std::min<uint64_t>(frames / (75 * 60), 255)));
    out.U8(uint8_t(frames / 75 % 60));
    out.U8(uint8_t(frames % 75));
}

// Gives a list of one number or none, so callers test for empty rather than for a special value.
// An unset variable gives none.
std::vector<uint64_t> EnvironmentNumbers(const char* variable)
{
    std::vector<uint64_t> addresses;
    if (const char* text = std::getenv(variable)) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // `end != text` turns down a text without digits, and `*end == 0` one with something after
        // them: "120" is taken, "120k" is not.
        if (end != text && *end == 0)
            addresses.push_back(value);
    }
    return addresses;
}

// The answer of one command.
struct Answer {
    // `error` reports that the command could not be carried out as called, while `status` and
    // `sense` are the drive's own reply; Execute() copies data out only when `error` is 0.
    Result result;
    std::vector<uint8_t> data;  // for data-in commands

    // Builds a refusal by the drive. The 16-bit code carries both sense bytes: 0x3A02 splits into
    // asc 0x3A and ascq 0x02. The sense bytes themselves are made later, in Model::Execute().
    static Answer Check(uint8_t key, uint16_t code)
    {
        Answer answer;
        answer.result.status = kStatusCheckCondition;
        answer.result.sense.key = key;
        answer.result.sense.asc = uint8_t(code >> 8);
        answer.result.sense.ascq = uint8_t(code);
        return answer;
    }
    // Adds the sector the failure is about, so that a host can tell which part of a long transfer
    // to blame.
    static Answer CheckAt(uint8_t key, uint16_t code, uint64_t address)
    {
        Answer answer = Check(key, code);
        answer.result.sense.hasInformation = true;
        answer.result.sense.information = address;
        return answer;
    }
    // Success without data; a default Answer is a good one, so handlers fill in just what differs.
    static Answer Good() { return {}; }
};

// For a value in the command block that the drive does not take; BadParameter() is its counterpart
// for the data the host sends along.
Answer BadField()
{
    return Answer::Check(kIllegalRequest, kAscInvalidFieldInCdb);
}

Answer BadParameter()
{
    return Answer::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
}

// One simulated drive: its state, its medium file and its transient settings. Shared by every transport
// of the drive in this process.
class Model {
public:
    // Takes over the descriptor `medium`, which the destructor closes.
    Model(std::string path, SimulatedState state, int medium)
        : fPath(std::move(path)), fState(std::move(state)), fMedium(medium)
    {
        // Adds the variable's address to an error list unless the state file gave it already.
        // `added` is set just for a new one: Flush() strips that address from what it stores,
        // while one that was in the file must stay there.
        auto addFromEnvironment = [](const char* variable, std::vector<uint64_t>& list, uint64_t& added) {
            for (const auto address : EnvironmentNumbers(variable))
                if (std::find(list.begin(), list.end(), address) == list.end()) {
                    list.push_back(address);
                    added = address;
                }
        };
        addFromEnvironment(kSimulatedReadErrorVariable, fState.readErrors, fEnvironmentRead);
        addFromEnvironment(kSimulatedWriteErrorVariable, fState.writeErrors, fEnvironmentWrite);
        // Without the variable the pace stays 0, and commands take no simulated time.
        if (const auto pace = EnvironmentNumbers(kSimulatedPaceVariable); !pace.empty())
            fPaceKilobytes = pace.front();
        if (const auto pace = EnvironmentNumbers(kSimulatedFormatPaceVariable); !pace.empty())
            fFormatPaceKilobytes = pace.front();
    }
    // Runs when the last transport of the drive lets go of its shared pointer.
    ~Model()
    {
        // A run of WRITE commands leaves the state unsaved until another command comes. Without
        // this, the progress of writes that ended the session would be lost while their sectors
        // stay in the medium file.
        Flush();
        ::close(fMedium);
    }
    // A copy would close the same descriptor a second time and store a competing state.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Held for a whole command, and taken by the transports too when they change the two counters
    // below.
    std::mutex fLock;
    // The transports now open on this drive; an exclusive open needs it to be 0.
    int fOpen = 0;
    // True while an exclusive transport is open, which refuses further opens.
    bool fExclusive = false;

    // The single way into the model. It validates the command, gets an Answer from Dispatch(),
    // copies the data to the host's buffer, renders the sense and stores a changed state, with the
    // lock held throughout.
    Result Execute(const Command& command)
    {
        std::lock_guard hold(fLock);
        // A block of the wrong length for its opcode, or data without a direction, is the caller's
        // mistake and no drive reply, hence an error code and no sense. Returning before
        // Dispatch() also leaves a pending medium change or busy poll unconsumed.
        if (command.length != mmc::CommandLength(command.Opcode()) ||
            (command.direction == Direction::kNone && !command.data.empty())) {
            Result result;
            result.error = kErrParam;
            return result;
        }
        Answer answer = Dispatch(command);
        if (answer.result.error == 0 && command.direction == Direction::kFromDevice) {
            // The smaller of the two sizes is copied and the rest of the buffer is reported as
            // residual: a 36-byte answer to a 96-byte buffer leaves 60.
            const size_t count = std::min(answer.data.size(), command.data.size());
            std::copy_n(answer.data.begin(), count, command.data.begin());
            answer.result.residual = int64_t(command.data.size() - count);
        }
        if (answer.result.status == kStatusCheckCondition) {
            // Made here once for every handler, so that they fill in the Sense fields and need not
            // know the byte layout.
            answer.result.senseBytes = MakeFixedSense(answer.result.sense);
            fLastSense = answer.result.sense;
        }
        // A WRITE leaves its changes in memory so that a long burn does not rewrite the state file
        // with each command. The next command of another kind, even a failing one, stores them.
        if (fDirty && command.Opcode() != kWrite10 && command.Opcode() != kWrite12)
            Flush();
        return answer.result;
    }

private:
    // Stores a copy of the state, stripped of the addresses that came from the environment.
    void Flush()
    {
        if (!fDirty)
            return;
        // The copy is needed because fState must keep those addresses: they go on causing errors
        // while the model lives.
        SimulatedState stored = fState;
        // Addresses that came from the environment stay out of the file.
        std::erase(stored.readErrors, fEnvironmentRead);
        std::erase(stored.writeErrors, fEnvironmentWrite);
        // On a failure the flag stays set, so a later command that is not a write tries again.
        if (WriteStateFile(fPath, stored) == kNoErr)
            fDirty = false;
    }
    // To be called after a change of fState that has to reach the state file; the storing itself
    // is left to Execute() and the destructor.
    void Changed() { fDirty = true; }
    const KindTraits& Traits() const { return TraitsOf(fState.medium); }

    uint16_t CurrentProfile() const
    {
        if (!fState.loaded)
            return kProfileNone;
        // Formatting turns a DVD-RW from sequential into overwritable, which hosts recognize by
        // the profile.
        if (fState.medium == MediumKind::kDvdMinusRw && fState.formatted)
            return kProfileDvdMinusRwOverwrite;
        return Traits().profile;
    }
    // Nearly all handlers branch on this: true means the tracks describe the medium, false means
    // `written` and `formatted` do. A DVD-RW changes sides when it is formatted and returns when
    // it is blanked.
    bool Sequential() const
    {
        return Traits().sequential && !(fState.medium == MediumKind::kDvdMinusRw && fState.formatted);
    }
    // The sectors the medium can take: a dual-layer disc holds twice its layer 0.
    uint64_t UsableCapacity() const
    {
        // With a capacity of 4,000,000 sectors, moving layer 0 to 1,600,000 leaves 3,200,000 to
        // use, as layer 1 cannot be longer than layer 0.
        return Traits().dual ? std::min(fState.capacity, 2 * fState.layer0) : fState.capacity;
    }
    // One past the last sector that counts as recorded, or 0 for none.
    uint64_t RecordedEnd() const
    {
        // A formatted random-access medium can be read throughout, so its whole capacity counts
        // even when nothing was written.
        if (!Sequential())
            return fState.formatted ? fState.capacity : fState.written;
        uint64_t end = 0;
        // `next` is taken for empty tracks as well: with 320 sectors reserved at the start of a
        // blank disc, the open track behind them begins at 320 and so does the end.
        for (const auto& track : fState.tracks)
            end = std::max(end, track.next);
        return end;
    }
    // `written` is asked besides the end because formatting alone already makes RecordedEnd() the
    // full capacity.
    bool AnythingWritten() const { return RecordedEnd() > 0 && (Sequential() || fState.written > 0); }
    // Sessions count from 1, so a medium without tracks is in its first.
    uint32_t LastSession() const { return fState.tracks.empty() ? 1 : fState.tracks.back().session; }
    // The invisible track that takes the next writes; the last one when there is one.
    SimulatedState::Track* OpenTrack()
    {
        // Looking at the last track is enough, as Close() and ReserveTrack() append the open track
        // at the end. The pointer goes into the vector, so it must not be used after tracks are
        // added or removed.
        auto& tracks = fState.tracks;
        return !tracks.empty() && tracks.back().state == TrackState::kOpen ? &tracks.back() : nullptr;
    }
    // Shares the lookup above, which changes nothing, so casting the const away here is harmless.
    const SimulatedState::Track* OpenTrack() const { return const_cast<Model*>(this)->OpenTrack(); }
    uint64_t TrackEnd(const SimulatedState::Track& track) const
    {
        // An open track has no size yet (its `size` is 0) and runs on to the end of the usable
        // medium. The end returned is exclusive.
        if (track.state == TrackState::kOpen)
            return UsableCapacity();
        return track.start + track.size;
    }

    // Starts the busy time after long work. fBusy counts down with the polls while fBusyPolls
    // keeps the total for the progress. With `busyPolls` at 0 the drive is ready at once.
    void BeginBusy() { fBusy = fBusyPolls = fState.busyPolls; }

    // Commands that a drive answers while it has no medium or is busy.
    static bool Immediate(uint8_t opcode)
    {
        // These pass the format, busy and deferred-failure checks of Dispatch(), so a host can
        // follow the work without disturbing it.
        return opcode == kInquiry || opcode == kRequestSense || opcode == kGetConfiguration ||
               opcode == kGetEventStatusNotification;
    }
    static bool WorksWithoutMedium(uint8_t opcode)
    {
        // START STOP UNIT has to be among them, since it is the command that brings the medium
        // back.
        return Immediate(opcode) || opcode == kStartStopUnit || opcode == kPreventAllowMediumRemoval ||
               opcode == kModeSense10 || opcode == kModeSelect10 || opcode == kSetSpeed;
    }

    // The answer to one poll, which also brings the end nearer: the busy time is counted in polls
    // and not by a clock. To be called with fBusy above 0 only.
    Answer Busy()
    {
        --fBusy;
        Answer answer = Answer::Check(kNotReady, kAscLongWriteInProgress);
        answer.result.sense.hasProgress = true;
        // The share done, evenly over the polls the work takes, as a drive counts its work.
        const uint32_t done = fBusyPolls - fBusy;
        // With 4 polls the first call gives 1 x 65536 / 4 = 16384. The last would give 65536,
        // which does not fit 16 bits, so it stops at 65535.
        answer.result.sense.progress =
            uint16_t(std::min<uint64_t>(uint64_t(done) * 65536 / fBusyPolls, 65535));
        return answer;
    }

    // The checks before the switch run in a fixed order, and the first that applies answers in
    // place of the command, which is then not carried out. The host has to send it again.
    Answer Dispatch(const Command& command)
    {
        const uint8_t opcode = command.Opcode();
        // Told once, to the first command other than INQUIRY and REQUEST SENSE, so a host that
        // asks GET CONFIGURATION right after loading gets it too.
        if (fState.attention && opcode != kInquiry && opcode != kRequestSense) {
            fState.attention = false;
            Changed();
            return Answer::Check(kUnitAttention, kAscMediumChanged);
        }
        // StopsFormat() ends the format as a side effect, so it has to come last in this
        // condition: it is asked only while a format runs.
        if (Formatting() && !Immediate(opcode) && !StopsFormat(command))
            return FormatInProgress();
        // Comes before the deferred failure, so that an erase that returned at once seems to work
        // for its polls before it fails.
        if (fBusy > 0 && !Immediate(opcode))
            return Busy();
        if (fDeferred && !Immediate(opcode)) {
            Answer failed;
            failed.result.status = kStatusCheckCondition;
            // The exchange empties fDeferred, so the failure is told once and the next command
            // goes through.
            failed.result.sense = *std::exchange(fDeferred, std::nullopt);
            return failed;
        }
        // Last of the checks: a handler below that is not in WorksWithoutMedium() may count on a
        // loaded medium.
        if (!fState.loaded && !WorksWithoutMedium(opcode))
            return Answer::Check(kNotReady, kAscMediumNotPresentTrayOpen);
        switch (opcode) {
        case kTestUnitReady: return Answer::Good();
        case kRequestSense: return RequestSense(command);
        case kInquiry: return Inquiry(command);
        case kGetConfiguration: return GetConfiguration(command);
        case kGetEventStatusNotification: return EventStatus(command);
        case kReadDiscInformation: return DiscInformation(command);
        case kReadTrackInformation: return TrackInformation(command);
        case kReadTocPmaAtip: return ReadToc(command);
        case kReadDiscStructure: return ReadStructure(command);
        case kSendDiscStructure: return SendStructure(command);
        case kReadCapacity: return ReadCapacity(command);
        case kReadFormatCapacities: return FormatCapacities(command);
        case kReadBufferCapacity: return BufferCapacity(command);
        // The 10-byte forms hold a 16-bit sector count at byte 7, the 12-byte forms a 32-bit one
        // at byte 6; the rest of the work is the same.
        case kRead10: return Read(command, command.Get32(2), command.Get16(7));
        case kRead12: return Read(command, command.Get32(2), command.Get32(6));
        case kWrite10: return Write(command, command.Get32(2), command.Get16(7));
        case kWrite12: return Write(command, command.Get32(2), command.Get32(6));
        case kModeSense10: return ModeSense(command);
        case kModeSelect10: return ModeSelect(command);
        case kSetSpeed: return SetCdSpeed(command);
        case kSetStreaming: return SetStreaming(command);
        case kGetPerformance: return GetPerformance(command);
        case kReserveTrack: return ReserveTrack(command);
        case kSynchronizeCache: return Synchronize();
        case kCloseTrackSession: return Close(command);
        case kBlank: return Blank(command);
        case kFormatUnit: return Format(command);
        case kStartStopUnit: return StartStop(command);
        case kPreventAllowMediumRemoval:
            // Bit 0 locks the tray. StartStop() then refuses to eject, and the capabilities page
            // shows the lock.
            fState.locked = (command.block[4] & 0x01) != 0;
            Changed();
            return Answer::Good();
        case kReadCd: return ReadCd(command);
        case kReadSubChannel: return SubChannel(command);
        default: return Answer::Check(kIllegalRequest, kAscInvalidOpcode);
        }
    }

    // Reports the drive's present condition as data of a good answer, and not the sense of the
    // command before. With nothing pending the sense is a default one.
    Answer RequestSense(const Command& command)
    {
        Sense sense;
        if (Formatting()) {
            sense = FormatInProgress().result.sense;
        } else if (fBusy > 0) {
            // Counts as a poll: a host that waits with REQUEST SENSE gets through the busy time
            // just as with TEST UNIT READY.
            Answer busy = Busy();
            sense = busy.result.sense;
        } else if (!fState.loaded) {
            sense.key = kNotReady;
            sense.asc = uint8_t(kAscMediumNotPresentTrayOpen >> 8);
            sense.ascq = uint8_t(kAscMediumNotPresentTrayOpen);
        }
        Answer answer;
        answer.data = MakeFixedSense(sense);
        // The allocation length is a single byte here, at byte 4.
        answer.data.resize(std::min<size_t>(answer.data.size(), command.block[4]));
        return answer;
    }

    Answer Inquiry(const Command& command)
    {
        // The bit asks for a vital product data page, and there are none.
        if (command.block[1] & 0x01)
            return BadField();
        Answer answer;
        Out out(answer.data);
        out.U8(0x05);  // a CD/DVD device
        out.U8(0x80);  // removable
        out.U8(0x05);
        out.U8(0x02);
        // Counts the bytes that follow this one, hence the 5.
        out.U8(uint8_t(kInquiryLength - 5));
        out.Zeros(3);
        const auto text = [&](const char* value, size_t width) {
            std::string field(value);
            // The fields have a fixed width: a shorter text is filled with spaces, a longer one
            // cut.
            field.resize(width, ' ');
            out.Bytes(std::span(reinterpret_cast<const uint8_t*>(field.data()), width));
        };
        text("QUILVAR", 8);
        text("SIMULATED DRIVE", 16);
        text("1.00", 4);
        // The host's allocation length cuts the answer. The minimum keeps resize() from growing it
        // with zeros, here and in the handlers that follow the same pattern.
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(3)));
        return answer;
    }

    // ---- Configuration

    struct FeatureRow {
        uint16_t code;
        // Sent shifted left by two, above the persistent and current bits.
        uint8_t version;
        // Current even with the tray out, whatever `currentFor` holds.
        bool persistent;
        std::set<uint16_t> currentFor;  // empty: current whenever a medium is in (or always if persistent)
    };

    // What follows a feature's four-byte header. Its size goes into the header's length byte, so
    // the payloads here are multiples of four bytes.
    std::vector<uint8_t> FeatureData(uint16_t code) const
    {
        std::vector<uint8_t> data;
        Out out(data);
        const Family family = Traits().family;
        // Sectors in the unit that the medium is written in: one for a CD, a cluster for a BD, an
        // ECC block for a DVD.
        const uint32_t blocking = family == Family::kCd   ? 1
                                  : family == Family::kBd ? kBdCluster
                                                          : kDvdEccBlock;
        switch (code) {
        case kFeatureProfileList:
            for (const auto profile : DriveProfiles()) {
                out.U16(profile);
                // Marks the profile of the medium that is in.
                out.U8(profile == CurrentProfile() ? 0x01 : 0x00);
                out.U8(0);
            }
            break;
        case kFeatureCore:
            out.U32(1);  // SCSI
            out.U8(0x01);
            out.Zeros(3);
            break;
        case kFeatureMorphing: out.U8(0x02), out.Zeros(3); break;
        case kFeatureRemovableMedium: out.U8((1 << 5) | 0x08 | 0x01), out.Zeros(3); break;
        case kFeatureRandomReadable:
            out.U32(kSectorSize);
            out.U16(uint16_t(blocking));
            out.U8(0x01);
            out.U8(0);
            break;
        case kFeatureDvdRead: out.U8(0x01), out.U8(0), out.U8(0x01), out.U8(0); break;
        case kFeatureRandomWritable:
            // The field holds the last address and not the count, so 1,000 sectors give 999.
            out.U32(uint32_t(fState.capacity - 1));
            out.U32(kSectorSize);
            out.U16(uint16_t(blocking));
            out.U8(0x01);
            out.U8(0);
            break;
        case kFeatureIncrementalStreamingWritable:
            out.U16(0x0001);
            out.U8(0x01);
            out.U8(1);
            out.U8(family == Family::kCd ? 7 : 16);
            out.Zeros(3);
            break;
        case kFeatureFormattable:
        case kFeatureHardwareDefectManagement:
        case kFeatureDvdPlusR:
        case kFeatureDvdPlusRDualLayer: out.U8(0x01), out.Zeros(3); break;
        case kFeatureDvdPlusRw: out.U8(0x01), out.U8(0x03), out.Zeros(2); break;
        case kFeatureCdTrackAtOnce: out.U8(0x40 | 0x04), out.U8(0), out.U16(0x0001); break;
        case kFeatureCdMastering: out.U8(0x40 | 0x20 | 0x04), out.U24(0xFFFF); break;
        case kFeatureDvdMinusRWrite: out.U8(0x40 | 0x08 | 0x04 | 0x02), out.Zeros(3); break;
        case kFeatureLayerJumpRecording: out.Zeros(3), out.U8(1), out.U8(16), out.Zeros(3); break;
        case kFeatureBdRead: out.Zeros(28); break;
        case kFeatureBdWrite: out.Zeros(24); break;
        case kFeatureRealTimeStreaming: out.U8(0x1F), out.Zeros(3); break;
        // A listed feature without a case is described by its header alone, with a length of 0.
        default: break;
        }
        return data;
    }

    // The order matters: persistent features are current without a medium, the others need one,
    // and an empty set then accepts whatever medium is in.
    bool FeatureCurrent(const FeatureRow& row) const
    {
        if (row.persistent)
            return true;
        if (!fState.loaded)
            return false;
        return row.currentFor.empty() || row.currentFor.count(CurrentProfile()) > 0;
    }

    // Sends an eight-byte header with the current profile, then the rows of the table that match
    // the request: all from `start` on, the current ones from `start` on, or the one with the code
    // `start`.
    Answer GetConfiguration(const Command& command)
    {
        static const std::set<uint16_t> kCd = {kProfileCdR, kProfileCdRom};
        static const std::set<uint16_t> kDvd = {
            kProfileDvdMinusR, kProfileDvdMinusRwSequential, kProfileDvdMinusRwOverwrite, kProfileDvdPlusR,
            kProfileDvdPlusRw, kProfileDvdPlusRDualLayer,    kProfileDvdMinusRDualLayer,  kProfileDvdRam,
            kProfileDvdRom};
        static const std::set<uint16_t> kBd = {kProfileBdRSequential, kProfileBdRe, kProfileBdRom};
        // Rows go out in the order of this table, and hosts expect ascending feature codes, so a
        // new row belongs at its code's place.
        static const std::vector<FeatureRow> kRows = {
            {kFeatureProfileList, 0, true, {}},
            {kFeatureCore, 2, true, {}},
            {kFeatureMorphing, 1, true, {}},
            {kFeatureRemovableMedium, 0, true, {}},
            {kFeatureRandomReadable, 0, false, {}},
            {kFeatureMultiRead, 0, false, kCd},
            {kFeatureCdRead, 0, false, kCd},
            {kFeatureDvdRead, 1, false, kDvd},
            {kFeatureRandomWritable, 0, false, {kProfileDvdRam, kProfileBdRe, kProfileDvdMinusRwOverwrite}},
            {kFeatureIncrementalStreamingWritable,
             1,
             false,
             {kProfileCdR, kProfileDvdMinusR, kProfileDvdMinusRwSequential, kProfileDvdMinusRDualLayer}},
            {kFeatureFormattable,
             0,
             false,
             {kProfileDvdPlusRw, kProfileDvdRam, kProfileBdRe, kProfileDvdMinusRwSequential,
              kProfileDvdMinusRwOverwrite}},
            {kFeatureHardwareDefectManagement, 1, false, {kProfileDvdRam, kProfileBdRe}},
            {kFeatureRestrictedOverwrite, 0, false, {kProfileDvdMinusRwOverwrite}},
            {kFeatureDvdPlusRw, 0, false, {kProfileDvdPlusRw}},
            {kFeatureDvdPlusR, 0, false, {kProfileDvdPlusR, kProfileDvdPlusRDualLayer}},
            {kFeatureCdTrackAtOnce, 2, false, {kProfileCdR}},
            {kFeatureCdMastering, 1, false, {kProfileCdR}},
            {kFeatureDvdMinusRWrite,
             2,
             false,
             {kProfileDvdMinusR, kProfileDvdMinusRwSequential, kProfileDvdMinusRwOverwrite,
              kProfileDvdMinusRDualLayer}},
            {kFeatureLayerJumpRecording, 0, false, {kProfileDvdMinusRDualLayer}},
            {kFeatureDvdPlusRDualLayer, 1, false, {kProfileDvdPlusRDualLayer}},
            {kFeatureBdRead, 1, false, kBd},
            {kFeatureBdWrite, 1, false, {kProfileBdRSequential, kProfileBdRe}},
            {kFeaturePowerManagement, 0, true, {}},
            {kFeatureRealTimeStreaming, 5, false, {}},
        };
        const uint8_t request = command.block[1] & 0x03;
        const uint16_t start = uint16_t(command.Get16(2));
        // The two bits name three kinds of request; the fourth value is refused.
        if (request == 3)
            return BadField();
        Answer answer;
        Out out(answer.data);
        // A placeholder for the length, filled in once the rows are known.
        out.U32(0);
        out.U16(0);
        out.U16(CurrentProfile());
        for (const auto& row : kRows) {
            const bool current = FeatureCurrent(row);
            // A request for one feature is answered whether or not it is current, and one that is
            // not in the table gets the header alone.
            if (row.code < start || (request == kConfigurationOne && row.code != start) ||
                (request == kConfigurationCurrent && !current))
                continue;
            const auto data = FeatureData(row.code);
            out.U16(row.code);
            // The core feature has version 2 and is persistent and current: 2 x 4 + 2 + 1 = 11.
            out.U8(uint8_t((row.version << 2) | (row.persistent ? 0x02 : 0) | (current ? 0x01 : 0)));
            out.U8(uint8_t(data.size()));
            out.Bytes(data);
        }
        // The length leaves out its own four bytes, and is set before the answer is cut, so a host
        // that reads just the header learns how much to ask for. The core feature alone makes 8 +
        // 4 + 8 = 20 bytes and a length of 16.
        out.PatchU32(0, uint32_t(answer.data.size() - 4));
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // Answers a media status request. The tray counts as open whenever no medium is loaded, as
    // this drive has no state of a closed and empty tray.
    Answer EventStatus(const Command& command)
    {
        // Without the bit the host asks to be told of events later, which is not offered; it has
        // to poll.
        if (!(command.block[1] & 0x01))
            return BadField();
        Answer answer;
        Out out(answer.data);
        out.U16(6);
        out.U8(0x04);  // media class
        out.U8(0x10);
        out.U8(0);
        out.U8(fState.loaded ? 0x02 : 0x01);
        out.Zeros(2);
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // ---- Disc and tracks

    uint8_t DiscStatusCode() const
    {
        // A random-access medium has no sessions to append to, so it is either empty or complete.
        if (!Sequential())
            return fState.formatted || fState.written > 0 ? kDiscComplete : kDiscEmpty;
        switch (fState.status) {
        case DiscStatus::kBlank: return kDiscEmpty;
        case DiscStatus::kAppendable: return kDiscIncomplete;
        case DiscStatus::kComplete: return kDiscComplete;
        }
        // For a status value outside the three above.
        return kDiscEmpty;
    }

    // Describes the disc as a whole: its status, the state of its last session, the tracks of that
    // session and where writing can go on.
    Answer DiscInformation(const Command& command)
    {
        if (command.block[1] & 0x07)
            return BadField();
        const uint8_t status = DiscStatusCode();
        uint8_t session = kSessionEmpty;
        const auto* open = OpenTrack();
        if (status == kDiscComplete)
            session = kSessionComplete;
        else if (status == kDiscIncomplete)
            session = open && open->next > open->start ? kSessionIncomplete : kSessionEmpty;
        // The first starts at the track count, the highest number possible, and can only fall.
        // Three tracks in sessions 1, 1 and 2 give 3 for both the first and the last.
        uint32_t firstInLast = uint32_t(fState.tracks.size()), lastInLast = 0;
        for (size_t i = 0; i < fState.tracks.size(); ++i)
            if (fState.tracks[i].session == LastSession()) {
                firstInLast = std::min(firstInLast, uint32_t(i + 1));
                lastInLast = uint32_t(i + 1);
            }
        Answer answer;
        Out out(answer.data);
        out.U16(uint16_t(kDiscInformationLength - 2));
        // The status takes the two low bits, the session state the two above, and 0x10 says that
        // the medium can be erased.
        out.U8(uint8_t((Traits().erasable ? 0x10 : 0) | (session << 2) | status));
        out.U8(1);
        out.U8(uint8_t(LastSession()));
        out.U8(uint8_t(firstInLast));
        out.U8(uint8_t(lastInLast));
        // Background format status of the media that format themselves while written.
        uint8_t format = 0;
        // 3 stands for a finished format, and 1 for one that was begun by writing; DVD-RAM and
        // sequential media report 0.
        if (!Sequential() && fState.medium != MediumKind::kDvdRam)
            format = fState.formatted ? 3 : fState.written > 0 ? 1 : 0;
        out.U8(format);
        out.U8(0x00);
        // The high bytes of the session and track numbers whose low bytes were sent above.
        out.U8(uint8_t(LastSession() >> 8));
        out.U8(uint8_t(firstInLast >> 8));
        out.U8(uint8_t(lastInLast >> 8));
        out.U32(0);
        const uint64_t leadOut = UsableCapacity();
        // A CD gives its lead-out in minutes, seconds and frames, the other media as a sector
        // address.
        if (Traits().family == Family::kCd) {
            out.U32(0);
            PutMsf(out, leadOut);
        } else {
            // A complete disc takes no further session, which is shown by all bits set in place of
            // an address.
            out.U32(status == kDiscComplete ? 0xFFFFFFFF : uint32_t(RecordedEnd()));
            out.U32(uint32_t(leadOut));
        }
        out.Zeros(8);
        out.U8(0);
        out.U8(0);
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // The track an address, number or session names; -1 when none.
    int FindTrack(uint8_t type, uint32_t value) const
    {
        const auto& tracks = fState.tracks;
        // The first match wins, so a session is answered with its first track. The result is an
        // index, one less than the track's number.
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto& track = tracks[i];
            // kInvisibleTrack is no real number: it stands for whichever track is open, so a host
            // can ask for the next writable address without knowing the track count.
            if (type == kTrackByNumber &&
                (value == i + 1 || (value == kInvisibleTrack && track.state == TrackState::kOpen)))
                return int(i);
            if (type == kTrackBySession && track.session == value)
                return int(i);
            // The end is exclusive. The open track reaches to the end of the usable medium, so
            // unwritten addresses there find it too.
            if (type == kTrackByAddress && value >= track.start && value < TrackEnd(track))
                return int(i);
        }
        return -1;
    }

    // Describes one track: its extent, the next writable address, the free room and the last
    // recorded sector.
    Answer TrackInformation(const Command& command)
    {
        const uint8_t type = command.block[1] & 0x03;
        if (type == 3)
            return BadField();
        Answer answer;
        Out out(answer.data);
        const Family family = Traits().family;
        // A CD gives 0 here, unlike in FeatureData(): this field is a fixed packet size, and the
        // CD tracks have none.
        const uint32_t blocking = family == Family::kCd   ? 0
                                  : family == Family::kBd ? kBdCluster
                                                          : kDvdEccBlock;
        if (!Sequential()) {
            // A random-access medium is one track that spans it.
            if ((type == kTrackByNumber && command.Get32(2) != 1 && command.Get32(2) != kInvisibleTrack) ||
                (type == kTrackByAddress && command.Get32(2) >= fState.capacity) ||
                (type == kTrackBySession && command.Get32(2) != 1))
                return BadField();
            // A formatted medium counts as written throughout, which leaves 0 free sectors.
            const uint64_t written = fState.formatted ? fState.capacity : fState.written;
            out.U16(uint16_t(kTrackInformationLength - 2));
            out.U8(1), out.U8(1), out.U8(0), out.U8(0x04), out.U8(0x01);
            out.U8(written ? 0x02 : 0x00);
            out.U32(0), out.U32(0), out.U32(uint32_t(fState.capacity - written)), out.U32(blocking);
            // With nothing written the last recorded address is 0, just as for a single sector;
            // the 0x02 flag above tells the two apart.
            out.U32(uint32_t(fState.capacity)), out.U32(uint32_t(written ? written - 1 : 0));
            // 34 bytes have been sent up to here, and zeros fill the block to its declared length.
            out.U8(0), out.U8(0), out.Zeros(kTrackInformationLength - 34);
        } else {
            const int found = FindTrack(type, command.Get32(2));
            if (found < 0)
                return BadField();
            const auto& track = fState.tracks[size_t(found)];
            // Whether the track still takes writes, as a reserved or an open track does until the
            // disc is complete.
            const bool open = track.state != TrackState::kClosed && fState.status != DiscStatus::kComplete;
            const uint64_t end = TrackEnd(track);
            // An open track has no size stored, so its room up to the end of the medium is given.
            const uint64_t size = track.state == TrackState::kOpen ? end - track.start : track.size;
            const uint32_t number = uint32_t(found + 1);
            out.U16(uint16_t(kTrackInformationLength - 2));
            out.U8(uint8_t(number));
            out.U8(uint8_t(track.session));
            out.U8(0);
            out.U8(track.audio ? 0x00 : 0x04);  // audio, or data recorded uninterrupted
            out.U8(uint8_t((track.state == TrackState::kReserved ? 0x80 : 0) |
                           (track.next == track.start ? 0x40 : 0) | (family == Family::kDvd ? 0x10 : 0) |
                           0x01));
            // The two bits say whether the last recorded and the next writable address below mean
            // anything; where they do not, zeros are sent.
            out.U8(uint8_t((track.next > track.start ? 0x02 : 0) | (open ? 0x01 : 0)));
            out.U32(uint32_t(track.start));
            out.U32(open ? uint32_t(track.next) : 0);
            // An open track from 1,000, written up to 1,500 on a medium of 10,000, gives next
            // 1,500, free 8,500, size 9,000 and last recorded 1,499.
            out.U32(open ? uint32_t(end - track.next) : 0);
            out.U32(blocking);
            out.U32(uint32_t(size));
            out.U32(track.next > track.start ? uint32_t(track.next - 1) : 0);
            out.U8(uint8_t(number >> 8));
            out.U8(uint8_t(track.session >> 8));
            out.Zeros(kTrackInformationLength - 34);
        }
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    struct TocTrack {
        // The track's place in the state's list, from 1.
        uint32_t number = 0;
        uint32_t session = 0;
        uint64_t start = 0;
        // One past the last written sector, which may be less than what was reserved for the
        // track.
        uint64_t end = 0;
        bool audio = false;
    };
    // The tracks that hold data, as a table of contents lists them.
    std::vector<TocTrack> TocTracks() const
    {
        std::vector<TocTrack> tracks;
        // A random-access medium shows one data track from sector 0 on, or none while it is empty.
        if (!Sequential()) {
            const uint64_t end = RecordedEnd();
            if (end > 0)
                tracks.push_back({1, 1, 0, end});
            return tracks;
        }
        for (size_t i = 0; i < fState.tracks.size(); ++i) {
            const auto& track = fState.tracks[i];
            // Empty tracks are left out but keep their number: with track 1 reserved and
            // unwritten, a written track 2 is listed first, as number 2.
            if (track.next > track.start)
                tracks.push_back({uint32_t(i + 1), track.session, track.start, track.next, track.audio});
        }
        return tracks;
    }

    // The ADR and control nibbles of a track's entry: position data, and a data or an audio track.
    static uint8_t Control(const TocTrack& track) { return track.audio ? 0x10 : 0x14; }

    // Answers five formats. They differ in which media and states they accept, so the order of the
    // branches matters.
    Answer ReadToc(const Command& command)
    {
        const bool msf = (command.block[1] & 0x02) != 0;
        const uint8_t format = command.block[2] & 0x0F;
        // The track to start from, or the lead-out's number to get the lead-out alone.
        const uint8_t from = command.block[6];
        const auto tracks = TocTracks();
        const bool cd = Traits().family == Family::kCd;
        Answer answer;
        Out out(answer.data);
        // Follows the host's choice of address form. ATIP and the full table of contents bypass it
        // and use minutes, seconds and frames regardless.
        const auto address = [&](uint64_t lba) {
            if (msf)
                PutMsf(out, lba);
            else
                out.U32(uint32_t(lba));
        };
        // Tested before the check for empty tracks, like CD-Text below, because a host reads this
        // from a blank disc to learn its size.
        if (format == kTocFormatAtip) {
            if (!cd)
                return BadField();
            out.U16(uint16_t(kAtipLength - 2)), out.U16(0);
            out.U8(0x50), out.U8(0x00), out.U8(0x00), out.U8(0);
            out.U8(97), out.U8(26), out.U8(66), out.U8(0);
            // The latest point at which the lead-out may start, in three bytes.
            PutMsf(out, UsableCapacity(), false);
            // 15 bytes have been sent: a header of 4, then 4, 4 and the 3 of the address.
            out.Zeros(kAtipLength - 15);
        } else if (format == kTocFormatCdText) {
            if (!cd)
                return BadField();
            const std::vector<uint8_t> packs = CdTextPacks(fState);
            // The length counts the two reserved bytes after it and the packs, but not itself.
            out.U16(uint16_t(2 + packs.size())), out.U16(0);
            out.Bytes(packs);
        } else if (tracks.empty() || (format == kTocFormatFullToc && !cd)) {
            // Only a CD's lead-in holds the full table of contents.
            return BadField();
        } else if (format == kTocFormatToc) {
            // A start beyond the last track is refused, except for the lead-out's number, which is
            // no track.
            if (from > tracks.back().number && from != kTocLeadOutTrack)
                return BadField();
            out.U16(0), out.U8(uint8_t(tracks.front().number)), out.U8(uint8_t(tracks.back().number));
            for (const auto& track : tracks)
                if (track.number >= from && from != kTocLeadOutTrack) {
                    // A descriptor is eight bytes: four here and four for the address.
                    out.U8(0), out.U8(Control(track)), out.U8(uint8_t(track.number)), out.U8(0);
                    address(track.start);
                }
            // Sent for any accepted start. Its address is the end of the last written track, which
            // is how a host learns that track's length.
            out.U8(0), out.U8(0x14), out.U8(kTocLeadOutTrack), out.U8(0);
            address(tracks.back().end);
            out.PatchU16(0, uint16_t(answer.data.size() - 2));
        } else if (format == kTocFormatSessionInfo) {
            const TocTrack* first = nullptr;
            // Finds the first written track of the last session. The pointer cannot stay null, as
            // the last track itself is of that session.
            for (const auto& track : tracks)
                if (track.session == tracks.back().session && !first)
                    first = &track;
            out.U16(uint16_t(kTocHeaderLength - 2 + kTocDescriptorLength)), out.U8(1);
            out.U8(uint8_t(tracks.back().session));
            out.U8(0), out.U8(0x14), out.U8(uint8_t(first->number)), out.U8(0);
            address(first->start);
        } else if (format == kTocFormatFullToc) {
            out.U16(0), out.U8(uint8_t(tracks.front().session)), out.U8(uint8_t(tracks.back().session));
            // The descriptors are grouped by session: three for the session's bounds, then one for
            // each of its tracks.
            for (uint32_t session = tracks.front().session; session <= tracks.back().session; ++session) {
                std::vector<TocTrack> mine;
                for (const auto& track : tracks)
                    if (track.session == session)
                        mine.push_back(track);
                // A session number without written tracks gets no descriptors.
                if (mine.empty())
                    continue;
                // Writes an 11-byte descriptor whose last three bytes hold plain values and no
                // time, as the two points below need.
                const auto point = [&](uint8_t which, uint8_t pmin, uint8_t psec, uint8_t pframe) {
                    out.U8(uint8_t(session)), out.U8(0x14), out.U8(0), out.U8(which);
                    out.Zeros(4);
                    out.U8(pmin), out.U8(psec), out.U8(pframe);
                };
                // 0xA0 carries the session's first track number in the minute byte, 0xA1 its last,
                // and 0xA2 the start of its lead-out as a time.
                point(0xA0, uint8_t(mine.front().number), 0x00, 0);
                point(0xA1, uint8_t(mine.back().number), 0, 0);
                out.U8(uint8_t(session)), out.U8(0x14), out.U8(0), out.U8(0xA2), out.Zeros(4);
                PutMsf(out, mine.back().end, false);
                for (const auto& track : mine) {
                    out.U8(uint8_t(session)), out.U8(Control(track)), out.U8(0),
                        out.U8(uint8_t(track.number));
                    out.Zeros(4);
                    PutMsf(out, track.start, false);
                }
            }
            // One session with two tracks makes 3 + 2 = 5 descriptors of 11 bytes, 59 bytes with
            // the header, and a length of 57.
            out.PatchU16(0, uint16_t(answer.data.size() - 2));
        } else {
            return BadField();
        }
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // The media catalogue number and the ISRCs of the state; a code it does not give is marked not valid.
    Answer SubChannel(const Command& command)
    {
        const uint8_t format = command.block[3];
        if (format != kSubChannelMediaCatalog && format != kSubChannelTrackIsrc)
            return BadField();
        // An ISRC needs an existing track, written or not; the catalogue number belongs to the
        // disc and ignores the track byte.
        if (format == kSubChannelTrackIsrc && FindTrack(kTrackByNumber, command.block[6]) < 0)
            return BadField();
        Answer answer;
        Out out(answer.data);
        out.U8(0), out.U8(0x15), out.U16(uint16_t(kSubChannelCodeLength - 4));
        const uint8_t track = format == kSubChannelTrackIsrc ? command.block[6] : 0;
        out.U8(format), out.U8(0x14), out.U8(track), out.U8(0);
        // Looked up for a catalogue request as well, under track 0, but its result is used for an
        // ISRC request only.
        const auto isrc = fState.isrcs.find(track);
        const std::string code = format == kSubChannelMediaCatalog ? fState.catalogue
                                 : isrc != fState.isrcs.end()      ? isrc->second
                                                                   : std::string();
        // The valid bit, then the code's characters; the rest of the block stays zero.
        out.U8(code.empty() ? 0 : 0x80);
        out.Bytes(std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()));
        // Nine bytes come before the code. The subtraction is unsigned, so a code may be no longer
        // than kSubChannelCodeLength - 9 characters.
        out.Zeros(kSubChannelCodeLength - 9 - code.size());
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // Answers by media type first and format second. The media type of the command must match the
    // family of the medium.
    Answer ReadStructure(const Command& command)
    {
        const uint8_t media = command.block[1] & 0x0F;
        const uint8_t format = command.block[7];
        const Family family = Traits().family;
        Answer answer;
        Out out(answer.data);
        if (media == kStructureMediaBd) {
            if (family != Family::kBd || format != kStructurePhysical)
                return BadField();
            // The length covers the two reserved bytes after it and the 112 bytes of disc
            // information.
            out.U16(uint16_t(2 + 112)), out.U16(0);
            out.U8('D'), out.U8('I'), out.U8(1), out.U8(1), out.Zeros(4);
            const char* type = fState.medium == MediumKind::kBdRe ? "BDW" : "BDR";
            out.Bytes(std::span(reinterpret_cast<const uint8_t*>(type), 3));
            out.U8(0x11);  // 120 mm, version 1
            out.U8(0x11);  // one layer, 25 GB class
            // 13 of the 112 bytes are sent by now: 4 + 4 + 3 + 2.
            out.Zeros(112 - 13);
        } else if (media != kStructureMediaDvd || family != Family::kDvd) {
            return Answer::Check(kIllegalRequest, kAscIncompatibleMedium);
        } else if (format == kStructurePhysical || format == kStructureLeadInPhysical) {
            const bool dual = Traits().dual;
            const uint8_t layerType = Traits().erasable ? 0x04 : 0x02;
            out.U16(uint16_t(kPhysicalFormatLength + 2)), out.U16(0);
            // A negative value in the state means that it sets none. A DVD+R then has type 0xA,
            // and the byte below becomes 0xA1.
            const uint8_t bookType = fState.bookType >= 0 ? uint8_t(fState.bookType) : Traits().bookType;
            out.U8(uint8_t((bookType << 4) | 0x01));
            out.U8(0x02);
            out.U8(uint8_t((dual ? 0x20 : 0) | (dual ? 0x10 : 0) | layerType));
            out.U8(0x10);
            // These fields hold physical sector numbers, which begin at this value where the
            // logical address is 0.
            const uint32_t start = kDvdDataStartPsn;
            if (dual) {
                const uint32_t endLayer0 = start + uint32_t(fState.layer0) - 1;
                // Layer 1 is read from the outside inwards, and its numbers are the 24-bit
                // complement of those above or below them on layer 0. With a data start of 0x30000
                // and a layer 0 of 2,086,912 sectors, layer 0 ends at 0x22D7FF and layer 1 begins
                // at 0xDD2800.
                const uint32_t firstLayer1 = ~endLayer0 & 0xFFFFFF;
                out.U32(start);
                // The last sector on layer 1. In the example above, with both layers full, it is
                // 0xFCFFFF.
                out.U32(firstLayer1 + uint32_t(UsableCapacity() - fState.layer0) - 1);
                out.U32(endLayer0);
            } else {
                out.U32(start);
                out.U32(start + uint32_t(fState.capacity) - 1);
                // A single-layer disc has no end of layer 0 to give.
                out.U32(0);
            }
            // Four header bytes of the description and three addresses of four make 16.
            out.Zeros(kPhysicalFormatLength - 16);
        } else if (format == kStructureCopyright) {
            out.U16(uint16_t(kCopyrightInformationLength + 2)), out.U16(0);
            out.U8(fState.protection), out.U8(fState.regionMask), out.Zeros(2);
        } else if (format == kStructureLayerBoundary) {
            if (!Traits().dual)
                return BadField();
            out.U16(uint16_t(kLayerBoundaryLength + 2)), out.U16(0);
            out.U8(fState.layer0Fixed ? 0x80 : 0x00), out.Zeros(3);
            out.U32(uint32_t(fState.layer0));
        } else {
            return BadField();
        }
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(8)));
        return answer;
    }

    // Lets the host move the layer break of a dual-layer disc, which changes the usable capacity.
    Answer SendStructure(const Command& command)
    {
        if (command.block[7] != kStructureLayerBoundary || !Traits().dual)
            return BadField();
        const size_t length = command.Get16(8);
        // The length in the command block must be covered by the data and hold the whole
        // structure, so the reads below stay within it.
        if (command.direction != Direction::kToDevice || command.data.size() < length ||
            length < kStructureHeaderLength + kLayerBoundaryLength)
            return Answer::Check(kIllegalRequest, kAscParameterListLengthError);
        // Sectors already written depend on where layer 0 ends, so the break has to be chosen
        // before the first write.
        if (fState.layer0Fixed || AnythingWritten())
            return Answer::Check(kIllegalRequest, kAscCommandSequenceError);
        In in(command.data.subspan(0, length));
        // Past the header and the four bytes in front of the address.
        in.Skip(kStructureHeaderLength + 4);
        const uint64_t layer0 = in.U32();
        // Half the capacity, rounded down to whole ECC blocks: with 16 sectors to a block, 1,000
        // sectors give 500 and then 496.
        const uint64_t most = (fState.capacity / 2) / kDvdEccBlock * kDvdEccBlock;
        if (layer0 == 0 || layer0 % kDvdEccBlock != 0 || layer0 > most)
            return BadParameter();
        // layer0Fixed is not set here, so the host may send another break until the first write
        // settles it.
        fState.layer0 = layer0;
        Changed();
        return Answer::Good();
    }

    // Gives the last recorded address and not a count; an empty medium gives 0. The command has no
    // allocation length, so just the host's buffer cuts the answer.
    Answer ReadCapacity(const Command&)
    {
        Answer answer;
        Out out(answer.data);
        const uint64_t end = RecordedEnd();
        out.U32(uint32_t(end ? end - 1 : 0));
        out.U32(kSectorSize);
        return answer;
    }

    // Lists the medium's present state, followed by one entry for each format type it takes.
    Answer FormatCapacities(const Command& command)
    {
        const auto& types = Traits().formatTypes;
        Answer answer;
        Out out(answer.data);
        out.Zeros(3);
        // Eight bytes an entry: the current one and, for DVD-RAM, two types make 24.
        out.U8(uint8_t(kFormatCapacityDescriptorLength * (1 + types.size())));
        out.U32(uint32_t(fState.capacity));
        out.U8(fState.formatted ? 0x02 : 0x01);
        out.U24(kSectorSize);
        for (const auto type : types) {
            out.U32(uint32_t(fState.capacity));
            // The type goes into the upper six bits, the place Format() reads it from.
            out.U8(uint8_t(type << 2));
            out.U24(type == kFormatDvdMinusRwQuick || type == kFormatDvdMinusRwFull ? 16 : 0);
        }
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    Answer BufferCapacity(const Command& command)
    {
        Answer answer;
        Out out(answer.data);
        out.U16(uint16_t(kBufferCapacityLength - 2)), out.U16(0);
        // The size of the buffer and the free part of it: 4,194,304 bytes each, as writes are
        // stored before their command ends and nothing waits.
        out.U32(4 << 20), out.U32(4 << 20);
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // ---- Reading and writing

    bool InjectedAt(const std::vector<uint64_t>& addresses, uint64_t lba, uint64_t count, uint64_t& at) const
    {
        // Looks for the lowest listed address in the range, as a drive would stop there first. The
        // list need not be sorted: with 120 and 105 listed, a read of 100 to 129 gives 105. `at`
        // is left alone when nothing is found.
        bool found = false;
        for (const auto address : addresses)
            if (address >= lba && address < lba + count && (!found || address < at)) {
                at = address;
                found = true;
            }
        return found;
    }

    // True when each sector of the range has been recorded and can be read back now; an empty
    // range is.
    bool Readable(uint64_t lba, uint64_t count) const
    {
        const uint64_t end = lba + count;
        if (!Sequential())
            return end <= RecordedEnd();
        uint64_t at = lba;
        // Moves from track to track, since a read may cross a border. With closed tracks of 0 to
        // 300 and 300 to 500, a read of 100 from 250 goes on to 300 and then to 350.
        while (at < end) {
            bool advanced = false;
            // The track being written reads back once it is closed, as on drives that keep its end in
            // their buffer until then.
            for (const auto& track : fState.tracks)
                if (track.state != SimulatedState::TrackState::kOpen && at >= track.start &&
                    at < track.next) {
                    at = std::min(end, track.next);
                    advanced = true;
                }
            // No track holds this address, so there is a gap. Stopping here also keeps the loop
            // from running forever.
            if (!advanced)
                return false;
        }
        return true;
    }

    bool IsCd() const { return Traits().family == Family::kCd; }
    // The size of a sector in the medium file, where sector `lba` begins at `lba` times this.
    size_t StoredSize() const { return IsCd() ? cd::kSectorLength : kSectorSize; }

    // The track that holds a written sector; null when none does.
    const SimulatedState::Track* TrackHolding(uint64_t lba) const
    {
        // Compared with `next` and not with the reserved size, so unwritten room in a track does
        // not count.
        for (const auto& track : fState.tracks)
            if (lba >= track.start && lba < track.next)
                return &track;
        return nullptr;
    }

    // Checks a read of `count` sectors at `lba` before any byte moves: the range, the written sectors and
    // the injected errors.
    std::optional<Answer> RefusedRead(uint64_t lba, uint64_t count) const
    {
        // An unwritten sector is refused in the same way as one beyond the medium, with the first
        // address of the request.
        if (lba + count > fState.capacity || !Readable(lba, count))
            return Answer::CheckAt(kIllegalRequest, kAscLbaOutOfRange, lba);
        uint64_t bad = 0;
        if (InjectedAt(fState.readErrors, lba, count, bad))
            return Answer::CheckAt(kMediumError, kAscUnrecoveredReadError, bad);
        return std::nullopt;
    }

    // The stored bytes of `count` sectors from `lba`; the unwritten end of a sparse medium reads as zeros.
    bool Load(uint64_t lba, uint64_t count, std::vector<uint8_t>& bytes) const
    {
        // Zeros to begin with, as the file may end before the range does: formatting empties it,
        // yet the sectors count as readable afterwards.
        bytes.assign(count * StoredSize(), 0);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(fMedium, bytes.data() + done, bytes.size() - done, off_t(lba * StoredSize() + done));
            // A signal is no failure; the call is repeated from the same place.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            // The end of the file leaves the remaining zeros in place and is a success.
            if (got == 0)
                break;
            done += size_t(got);
        }
        return true;
    }

    // Where the user data of a whole CD sector starts; 0 when the sector is not a data sector.
    static size_t UserDataOffset(std::span<const uint8_t> sector)
    {
        // 0 can stand for no user data because the sectors of both modes begin with a sync pattern
        // and a header, so their data starts later.
        switch (cd::ModeOf(sector)) {
        case 1: return cd::kMode1DataOffset;
        case 2: return cd::kMode2Form1DataOffset;
        default: return 0;
        }
    }

    // Serves both READ forms. It fails as a whole: one refused sector means that no data is
    // returned.
    Answer Read(const Command& command, uint64_t lba, uint64_t count)
    {
        // The buffer must have room for all sectors asked for; a smaller one is the caller's error
        // and not the drive's.
        if (command.direction != Direction::kFromDevice || command.data.size() < count * kSectorSize) {
            Answer answer;
            answer.result.error = kErrParam;
            return answer;
        }
        if (auto refused = RefusedRead(lba, count))
            return *refused;
        Answer answer;
        std::vector<uint8_t> stored;
        if (!Load(lba, count, stored))
            return Answer::CheckAt(kMediumError, kAscUnrecoveredReadError, lba);
        Pace(count * kSectorSize);
        // Other media are stored in the 2,048-byte form the host reads, so the bytes are handed on
        // as they are.
        if (!IsCd()) {
            answer.data = std::move(stored);
            return answer;
        }
        // A CD's 2,048-byte reads give the user data of its data sectors; audio has none.
        answer.data.assign(count * kSectorSize, 0);
        for (uint64_t i = 0; i < count; ++i) {
            const auto sector =
                std::span<const uint8_t>(stored).subspan(i * cd::kSectorLength, cd::kSectorLength);
            const auto* track = TrackHolding(lba + i);
            const size_t offset = UserDataOffset(sector);
            // The track's flag is asked besides the sector's own header, because audio samples may
            // happen to look like one.
            if (!track || track->audio || offset == 0)
                return Answer::CheckAt(kIllegalRequest, kAscIllegalModeForTrack, lba + i);
            std::copy_n(sector.begin() + ptrdiff_t(offset), kSectorSize,
                        answer.data.begin() + ptrdiff_t(i * kSectorSize));
        }
        return answer;
    }

    // READ CD: whole sectors or their user data, of the type the command expects.
    Answer ReadCd(const Command& command)
    {
        if (!IsCd())
            return Answer::Check(kIllegalRequest, kAscIllegalModeForTrack);
        // Bits 2 to 4 hold the expected type; 0 to 5 are accepted.
        const uint8_t expected = (command.block[1] >> 2) & 0x07;
        const uint64_t lba = command.Get32(2), count = command.Get24(6);
        const uint8_t parts = command.block[9];
        // Of the many selections the command allows, just two are offered, the whole sector or its
        // user data, and no subchannel data.
        if (expected > 5 || (parts != kReadCdWholeSector && parts != kReadCdUserData) ||
            command.block[10] != 0)
            return BadField();
        if (auto refused = RefusedRead(lba, count))
            return *refused;
        std::vector<uint8_t> stored;
        if (!Load(lba, count, stored))
            return Answer::CheckAt(kMediumError, kAscUnrecoveredReadError, lba);
        Answer answer;
        for (uint64_t i = 0; i < count; ++i) {
            const auto sector =
                std::span<const uint8_t>(stored).subspan(i * cd::kSectorLength, cd::kSectorLength);
            const auto* track = TrackHolding(lba + i);
            const bool audio = track && track->audio;
            // The header of an audio sector is not looked at, since its bytes are samples.
            const uint8_t mode = audio ? 0 : cd::ModeOf(sector);
            // The types from 3 on are the mode 2 ones and are not told apart here.
            const bool fits = expected == kReadCdAnyType || (expected == kReadCdAudio && audio) ||
                              (expected == kReadCdMode1 && mode == 1) || (expected >= 3 && mode == 2);
            // A sector that is neither audio nor of a known mode is refused even when the host
            // accepts any type.
            if (!fits || (!audio && mode == 0))
                return Answer::CheckAt(kIllegalRequest, kAscIllegalModeForTrack, lba + i);
            // Audio is user data from end to end, so either selection returns the whole sector.
            if (parts == kReadCdWholeSector || audio)
                answer.data.insert(answer.data.end(), sector.begin(), sector.end());
            else
                answer.data.insert(answer.data.end(), sector.begin() + ptrdiff_t(UserDataOffset(sector)),
                                   sector.begin() + ptrdiff_t(UserDataOffset(sector) + kSectorSize));
        }
        // Checked last, because the size of the answer depends on the type of each sector, which
        // is known only after the loop.
        if (command.direction != Direction::kFromDevice || command.data.size() < answer.data.size()) {
            Answer refused;
            refused.result.error = kErrParam;
            return refused;
        }
        return answer;
    }

    // Writes the bytes at the place of sector `lba`, going on after partial writes. The bytes must
    // already have the stored form, see AsStored().
    bool Store(std::span<const uint8_t> bytes, uint64_t lba)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put =
                ::pwrite(fMedium, bytes.data() + done, bytes.size() - done, off_t(lba * StoredSize() + done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes counts as a failure too; the loop would not end otherwise.
            if (put <= 0)
                return false;
            done += size_t(put);
        }
        return true;
    }

    // The bytes of one sector as sent, by the data block type of the write parameters.
    size_t SentSectorSize() const
    {
        // Raw blocks are whole CD sectors; ModeSelect() refuses them for other media while one is
        // loaded.
        return fDataBlockType == kDataBlockRaw ? cd::kSectorLength : kSectorSize;
    }

    // What is stored of sectors sent: a CD keeps whole sectors, so its Mode 1 data gets the sync, the
    // header and the codes a drive adds.
    std::vector<uint8_t> AsStored(std::span<const uint8_t> sent, uint64_t lba, uint64_t count) const
    {
        // Raw sectors arrive complete, and other media keep the user data alone.
        if (!IsCd() || fDataBlockType == kDataBlockRaw)
            return std::vector<uint8_t>(sent.begin(), sent.end());
        std::vector<uint8_t> stored(count * cd::kSectorLength);
        // The sector's address goes into its header, so the address has to advance with the data.
        for (uint64_t i = 0; i < count; ++i)
            cd::MakeMode1Sector(uint32_t(lba + i), sent.subspan(i * kSectorSize, kSectorSize),
                                std::span<uint8_t>(stored).subspan(i * cd::kSectorLength, cd::kSectorLength));
        return stored;
    }

    // All checks come before the first byte is stored, so a refused write leaves the medium and
    // the state as they were.
    Answer Write(const Command& command, uint64_t lba, uint64_t count)
    {
        // The size must match exactly, unlike for reads: more or less data means that the host and
        // the drive disagree about the block type.
        if (command.direction != Direction::kToDevice || command.data.size() != count * SentSectorSize()) {
            Answer answer;
            answer.result.error = kErrParam;
            return answer;
        }
        if (count == 0)
            return Answer::Good();
        // The time is spent before the checks, so a write that is refused below has taken it too.
        Pace(command.data.size());
        SimulatedState::Track* target = nullptr;
        size_t targetIndex = 0;
        if (Sequential()) {
            if (fState.status == DiscStatus::kComplete)
                return Answer::CheckAt(kIllegalRequest, kAscCannotWriteIncompatibleFormat, lba);
            // A sequential medium takes data just at the next address of a reserved or an open
            // track. The loop goes on after a match for a reason: once a reserved track of 0 to
            // 320 is full, its next address is 320, as is that of the empty track behind it, and
            // the later one has to win.
            for (size_t i = 0; i < fState.tracks.size(); ++i) {
                auto& track = fState.tracks[i];
                const uint64_t next = fTestWrite ? TestNext(i) : track.next;
                if (track.state != TrackState::kClosed && next == lba) {
                    target = &track;
                    targetIndex = i;
                }
            }
            if (!target)
                return Answer::CheckAt(kIllegalRequest, kAscInvalidAddressForWrite, lba);
            // A write may not run over into the next track; it is refused whole and not cut.
            if (lba + count > TrackEnd(*target))
                return Answer::CheckAt(kIllegalRequest, kAscLbaOutOfRange, lba);
            // A track is audio or data from its first sector on.
            const bool audio = IsCd() && fTrackMode == kTrackModeAudio;
            // An empty track takes either kind, and its first write decides which.
            if (target->next > target->start && target->audio != audio)
                return Answer::CheckAt(kIllegalRequest, kAscIllegalModeForTrack, lba);
        } else {
            // A BD-RE has to be formatted before the first write; the other random-access media
            // take data right away.
            if (fState.medium == MediumKind::kBdRe && !fState.formatted)
                return Answer::CheckAt(kIllegalRequest, kAscIncompatibleMedium, lba);
            if (lba + count > fState.capacity)
                return Answer::CheckAt(kIllegalRequest, kAscLbaOutOfRange, lba);
        }
        // The whole command is refused when one of its sectors is set to fail, including the
        // sectors before it.
        uint64_t bad = 0;
        if (InjectedAt(fState.writeErrors, lba, count, bad))
            return Answer::CheckAt(kMediumError, kAscWriteError, bad);
        // A simulated write has passed the same checks as a real one and stops here. Remembering
        // the next address lets the host go on in order while the track itself stays untouched.
        if (fTestWrite) {
            if (target)
                fTestNext[targetIndex] = lba + count;
            return Answer::Good();
        }
        if (!Store(AsStored(command.data, lba, count), lba))
            return Answer::CheckAt(kMediumError, kAscWriteError, lba);
        if (target) {
            // The first write fixes whether the track is audio or data, so this has to come before
            // `next` moves.
            if (target->next == target->start)
                target->audio = IsCd() && fTrackMode == kTrackModeAudio;
            target->next = lba + count;
            if (fState.status == DiscStatus::kBlank)
                fState.status = DiscStatus::kAppendable;
        } else {
            // The furthest sector written, since writes may come in any order here.
            fState.written = std::max(fState.written, lba + count);
        }
        // From the first write on a dual-layer disc, the layer break can no longer be changed.
        fState.layer0Fixed = fState.layer0Fixed || Traits().dual;
        Changed();
        return Answer::Good();
    }

    // Falls back to the track's true next address until a simulated write has been made to it.
    uint64_t TestNext(size_t track) const
    {
        const auto found = fTestNext.find(track);
        return found == fTestNext.end() ? fState.tracks[track].next : found->second;
    }

    // ---- Settings

    std::vector<uint8_t> WriteParametersPage() const
    {
        std::vector<uint8_t> page;
        Out out(page);
        out.U8(kModePageWriteParameters);
        out.U8(uint8_t(kWriteParametersPageLength - 2));
        // ModeSelect() reads the same bits back: 0x10 for test writes and the low four for the
        // write type.
        out.U8(uint8_t(0x40 | (fTestWrite ? 0x10 : 0) | fWriteType));
        // The top two bits say whether the disc stays open for another session, the low four hold
        // the track mode.
        out.U8(uint8_t((fMultiSession << 6) | fTrackMode));
        out.U8(fDataBlockType);
        out.U8(Traits().family == Family::kCd ? 7 : 0);
        out.Zeros(kWriteParametersPageLength - 6);
        return page;
    }

    // Describes the drive together with the medium kind in the state, since the speeds depend on
    // it.
    std::vector<uint8_t> CapabilitiesPage() const
    {
        const auto speeds = SpeedsOf(Traits().family, Traits().dual);
        std::vector<uint8_t> page;
        Out out(page);
        out.U8(kModePageCapabilities);
        // The speed list makes the page longer: three speeds at four bytes each add 12 to the
        // length.
        out.U8(uint8_t(kCapabilitiesPageLength - 2 + speeds.size() * kWriteSpeedDescriptorLength));
        out.U8(0x3F);  // reads CD-R, CD-RW, mode 2, DVD-ROM, DVD-R, DVD-RAM
        out.U8(0x37);  // writes CD-R, CD-RW, test writes, DVD-R, DVD-RAM
        out.U8(0x80 | 0x40);
        out.U8(0x01);
        out.U8(uint8_t((1 << 5) | 0x08 | (fState.locked ? 0x02 : 0) | 0x01));
        out.U8(0);
        out.U16(uint16_t(speeds.front()));
        out.U16(0);
        out.U16(4096);  // buffer, KB
        out.U16(uint16_t(speeds.front()));
        out.U8(0), out.U8(0);
        out.U16(uint16_t(speeds.front()));
        // A stored speed of 0 means that the host has chosen none, and the fastest is in use.
        out.U16(uint16_t(fState.writeSpeed ? fState.writeSpeed : speeds.front()));
        out.U16(0), out.Zeros(3);
        out.U8(0);
        out.U16(uint16_t(fState.writeSpeed ? fState.writeSpeed : speeds.front()));
        out.U16(uint16_t(speeds.size()));
        for (const auto speed : speeds)
            out.U8(0), out.U8(0), out.U16(uint16_t(speed));
        return page;
    }

    Answer ModeSense(const Command& command)
    {
        // The upper two bits, which choose between current, default and changeable values, are
        // ignored: the current ones are returned.
        const uint8_t code = command.block[2] & 0x3F;
        std::vector<uint8_t> page;
        if (code == kModePageWriteParameters)
            page = WriteParametersPage();
        else if (code == kModePageCapabilities)
            page = CapabilitiesPage();
        else
            return BadField();
        Answer answer;
        Out out(answer.data);
        // The length leaves out its own two bytes.
        out.U16(uint16_t(kModeHeaderLength - 2 + page.size()));
        out.Zeros(kModeHeaderLength - 2);
        out.Bytes(page);
        answer.data.resize(std::min<size_t>(answer.data.size(), command.Get16(7)));
        return answer;
    }

    // Takes new write parameters. Everything is checked before the first setting changes, so a
    // refused list leaves the old ones in force.
    Answer ModeSelect(const Command& command)
    {
        const size_t length = command.Get16(7);
        if (command.direction != Direction::kToDevice || command.data.size() < length ||
            length < kModeHeaderLength + 2)
            return Answer::Check(kIllegalRequest, kAscParameterListLengthError);
        In in(command.data.subspan(0, length));
        // The last two header bytes give the length of the block descriptors, which are skipped to
        // get to the page.
        in.Skip(6);
        in.Skip(in.U16());
        if (in.Remaining() < 2)
            return Answer::Check(kIllegalRequest, kAscParameterListLengthError);
        const uint8_t code = in.U8() & 0x3F;
        const uint8_t pageLength = in.U8();
        if (in.Remaining() < pageLength)
            return Answer::Check(kIllegalRequest, kAscParameterListLengthError);
        // Accepted without effect; the speed is set by other commands.
        if (code == kModePageCapabilities)
            return Answer::Good();
        if (code != kModePageWriteParameters || pageLength < 2)
            return BadParameter();
        const uint8_t flags = in.U8();
        const uint8_t session = in.U8();
        // A page too short to hold the block type means ordinary 2,048-byte data.
        const uint8_t blockType = pageLength >= 3 ? uint8_t(in.U8() & 0x0F) : kDataBlockMode1;
        const uint8_t trackMode = session & 0x0F;
        const uint8_t type = flags & 0x0F;
        const bool test = (flags & 0x10) != 0;
        // Without a medium there is nothing to check against, so the values are taken as they
        // come.
        if (fState.loaded) {
            const Family family = Traits().family;
            const bool minus = fState.medium == MediumKind::kDvdMinusR ||
                               fState.medium == MediumKind::kDvdMinusRw ||
                               fState.medium == MediumKind::kDvdMinusRDualLayer;
            bool valid = true;
            // DVD+R, DVD+RW, DVD-RAM and BD media are not held to a write type, as their way of
            // writing does not depend on it.
            if (family == Family::kCd)
                valid = type == kWriteTypeTrackAtOnce || type == kWriteTypeSessionAtOnce;
            else if (minus)
                valid = type == kWriteTypePacket || type == kWriteTypeSessionAtOnce ||
                        (type == kWriteTypeLayerJump && Traits().dual);
            // Only a CD takes whole sectors, and only a CD has audio tracks.
            if (family == Family::kCd)
                valid = valid && (blockType == kDataBlockMode1 || blockType == kDataBlockRaw) &&
                        (trackMode == kTrackModeData ||
                         (trackMode == kTrackModeAudio && blockType == kDataBlockRaw));
            else
                valid = valid && blockType == kDataBlockMode1 && trackMode == kTrackModeData;
            if (!valid || (test && !Traits().testWrite))
                return BadParameter();
        }
        fWriteType = type;
        fDataBlockType = blockType;
        fTrackMode = trackMode;
        fMultiSession = uint8_t(session >> 6);
        // Turning test writing on or off ends the simulated burn, so its next addresses must not
        // carry over.
        if (fTestWrite != test)
            fTestNext.clear();
        fTestWrite = test;
        return Answer::Good();
    }

    // The speed a request asks for in kB/s is taken as the drive takes it, and kept.
    Answer TakeWriteSpeed(uint32_t requested)
    {
        // The stored speed is what the capabilities page reports; the time that writes take comes
        // from fPaceKilobytes instead.
        fState.writeSpeed = ChosenSpeed(SpeedsOf(Traits().family, Traits().dual), requested);
        Changed();
        return Answer::Good();
    }

    // Sets the write speed from an amount of data and the time it should take.
    Answer SetStreaming(const Command& command)
    {
        const size_t length = command.Get16(9);
        if (command.direction != Direction::kToDevice || command.data.size() < length ||
            (command.block[8] == 0 && length < kStreamingDescriptorLength))
            return Answer::Check(kIllegalRequest, kAscParameterListLengthError);
        if (command.block[8] != 0)
            return Answer::Good();  // the other descriptor types change nothing simulated
        In in(command.data.subspan(0, length));
        // The flags in front of the address range are not used.
        in.Skip(4);
        const uint64_t start = in.U32(), end = in.U32();
        in.Skip(8);  // the read size and time: reads run at one speed
        const uint64_t kilobytes = in.U32(), milliseconds = in.U32();
        // A time of 0 has to be refused before the division below.
        if (start > end || milliseconds == 0 || kilobytes == 0)
            return BadParameter();
        // 5,540 kB in 500 ms is 11,080 kB/s. The product is formed in 64 bits and then held to
        // what the 32-bit request can carry.
        return TakeWriteSpeed(uint32_t(std::min<uint64_t>(kilobytes * 1000 / milliseconds, UINT32_MAX)));
    }

    // SET CD SPEED: the write speed in kB/s in bytes 4-5, 0xFFFF for the fastest.
    Answer SetCdSpeed(const Command& command)
    {
        const uint32_t requested = command.Get16(4);
        if (requested == 0)
            return BadField();
        // The special value becomes the largest number, for which ChosenSpeed() returns the first
        // entry of its list.
        return TakeWriteSpeed(requested == kCdSpeedFastest ? UINT32_MAX : requested);
    }

    // Lists the write speeds, or the range of speeds across the medium, behind an eight-byte
    // header.
    Answer GetPerformance(const Command& command)
    {
        const uint8_t type = command.block[10];
        const size_t most = command.Get16(8);
        const auto speeds = SpeedsOf(Traits().family, Traits().dual);
        Answer answer;
        Out out(answer.data);
        out.U32(0), out.U32(0);
        size_t count = 0;
        if (type == kPerformanceWriteSpeed) {
            for (const auto speed : speeds)
                if (count++ < most) {
                    out.U8(0), out.Zeros(3);
                    out.U32(uint32_t(fState.capacity - 1));
                    out.U32(speed), out.U32(speed);
                }
        } else if (type == kPerformanceData) {
            if (most > 0) {
                // A single descriptor: the slowest speed at sector 0, rising to the fastest at the
                // last one.
                out.U32(0), out.U32(speeds.back());
                out.U32(uint32_t(fState.capacity - 1)), out.U32(speeds.front());
            }
        } else {
            return BadField();
        }
        // Three speeds make 8 + 3 x 16 = 56 bytes and a length of 52.
        out.PatchU32(0, uint32_t(answer.data.size() - 4));
        return answer;
    }

    // ---- Tracks, sessions and the medium

    Answer ReserveTrack(const Command& command)
    {
        if (!Sequential() || fState.status == DiscStatus::kComplete)
            return Answer::Check(kIllegalRequest, kAscCannotWriteIncompatibleFormat);
        // The bit asks for a reservation by address; this drive takes a size.
        if (command.block[1] & 0x01)
            return BadField();
        auto* open = OpenTrack();
        // The room comes out of the open track, so there has to be one and it must still be empty.
        if (!open || open->next != open->start)
            return Answer::Check(kIllegalRequest, kAscNoMoreTrackReservations);
        const Family family = Traits().family;
        const uint64_t unit = family == Family::kCd ? 1 : family == Family::kBd ? kBdCluster : kDvdEccBlock;
        uint64_t size = command.Get32(5);
        // Rounded up to the unit the medium is written in: 100 sectors on a DVD, at 16 to a block,
        // become 112.
        size = (size + unit - 1) / unit * unit;
        if (size == 0 || open->start + size > UsableCapacity())
            return BadField();
        // The open track itself becomes the reserved one and keeps its number, start and next
        // address.
        open->state = TrackState::kReserved;
        open->size = size;
        // Built before push_back(), which may move the tracks and leave `open` dangling. It begins
        // right behind the reserved track, in the same session.
        const SimulatedState::Track rest{open->session, open->start + size, 0, open->start + size,
                                         TrackState::kOpen};
        // With no room left there is no open track, and further reservations are refused.
        if (rest.start < UsableCapacity())
            fState.tracks.push_back(rest);
        Changed();
        return Answer::Good();
    }

    Answer Synchronize()
    {
        // The sectors must reach the disk before success is reported; the state file is stored
        // after the command.
        if (::fdatasync(fMedium) != 0)
            return Answer::Check(kMediumError, kAscWriteError);
        // Makes Execute() store the state after this command, whether or not a write came before
        // it.
        Changed();
        BeginBusy();
        return Answer::Good();
    }

    // Decides whether closing a session also ends the disc.
    bool Finalizes(uint8_t function) const
    {
        if (function == kCloseFinalize || function == kCloseFinalizeMinimalRadius)
            return true;
        // A DVD-R or CD-R session closes the disc unless the write parameters keep it open.
        const bool minus =
            fState.medium == MediumKind::kDvdMinusR || fState.medium == MediumKind::kDvdMinusRw ||
            fState.medium == MediumKind::kDvdMinusRDualLayer || fState.medium == MediumKind::kCdR;
        // For DVD+R and BD-R the two finalizing functions are the only ones that answer yes; their
        // other closes ignore the write parameters.
        return minus && fMultiSession != kMultiSessionOpen;
    }

    // Closes a track or the last session, or ends the format of a random-access medium. A closed
    // session leaves an open track for the next one unless the disc is finalized or full.
    Answer Close(const Command& command)
    {
        const uint8_t function = command.block[2] & 0x07;
        if (function != kCloseTrack && function != kCloseSession && function != kCloseStopFormat &&
            function != kCloseFinalizeMinimalRadius && function != kCloseFinalize)
            return BadField();
        // There are no tracks to close here. A medium that was written without a format counts as
        // formatted from now on, apart from BD-RE, which needs a real one.
        if (!Sequential()) {
            if (!fState.formatted && fState.written > 0)
                fState.formatted = fState.medium != MediumKind::kBdRe;
            Changed();
            BeginBusy();
            return Answer::Good();
        }
        if (fState.status == DiscStatus::kComplete)
            return Answer::Check(kIllegalRequest, kAscSessionFixationError);
        if (fTestWrite) {
            // A simulated burn leaves the medium as it was.
            fTestNext.clear();
            BeginBusy();
            return Answer::Good();
        }
        auto& tracks = fState.tracks;
        if (function == kCloseTrack) {
            const uint32_t number = command.Get16(4);
            if (number == 0 || number > tracks.size())
                return BadField();
            auto& track = tracks[number - 1];
            // Closing a closed track again changes nothing and succeeds.
            if (track.state == TrackState::kClosed)
                return Answer::Good();
            if (track.state == TrackState::kOpen) {
                if (track.next == track.start)
                    return Answer::Check(kIllegalRequest, kAscCommandSequenceError);
                // An open track ends where its data does. A reserved one keeps the size it was
                // given, even when only part of it was written.
                track.size = track.next - track.start;
                // The room behind the last track becomes a new open track in the same session. On
                // a medium of 10,000 sectors, closing track 1 at 1,500 leaves track 2 open from
                // 1,500.
                if (track.next < UsableCapacity() && number == tracks.size())
                    tracks.push_back({track.session, track.next, 0, track.next, TrackState::kOpen});
            }
            // Indexed anew instead of through `track`, because the push_back() above may have
            // moved the tracks and left that reference dangling.
            tracks[number - 1].state = TrackState::kClosed;
            Changed();
            BeginBusy();
            return Answer::Good();
        }
        const uint32_t session = LastSession();
        bool any = false;
        for (auto& track : tracks)
            if (track.session == session && track.next > track.start)
                any = true;
        // A session without data cannot be closed.
        if (!any)
            return Answer::Check(kIllegalRequest, kAscCommandSequenceError);
        // The empty open track is dropped, so that it neither becomes a closed track without
        // sectors nor uses up a number.
        std::erase_if(tracks, [&](const SimulatedState::Track& track) {
            return track.session == session && track.state == TrackState::kOpen && track.next == track.start;
        });
        uint64_t end = 0;
        for (auto& track : tracks) {
            if (track.state == TrackState::kOpen)
                track.size = track.next - track.start;
            track.state = TrackState::kClosed;
            // Uses the size and not `next`, so the coming session starts behind a reserved track
            // that was not filled.
            end = std::max(end, track.start + track.size);
        }
        // The disc is also complete when it is full, or after session 255, so session numbers fit
        // one byte.
        if (Finalizes(function) || end >= UsableCapacity() || session == 255) {
            fState.status = DiscStatus::kComplete;
        } else {
            fState.status = DiscStatus::kAppendable;
            // The next session starts right where this one ends, with an empty open track to take
            // its writes.
            tracks.push_back({session + 1, end, 0, end, TrackState::kOpen});
        }
        Changed();
        BeginBusy();
        return Answer::Good();
    }

    // Blanking and formatting forget every sector, and the drive is busy for a while after. An erase set
    // to fail gets as far as its first failing address: what lies before it is forgotten, the tracks and
    // the status stay, and the failure (`failure`, a medium error) comes as a real drive's does, on the
    // command itself when it was not to return at once, else once the drive is no longer busy with it.
    Answer Erase(bool formatted, bool immediate, uint16_t failure)
    {
        if (!fState.eraseErrors.empty()) {
            // The lowest address counts, as the erase works from the start of the medium.
            const uint64_t at = *std::min_element(fState.eraseErrors.begin(), fState.eraseErrors.end());
            // In bytes, and held to the capacity when the failing address lies beyond the medium.
            const auto reached = off_t(std::min(at, fState.capacity) * StoredSectorSize(fState.medium));
            // fallocate() refuses a length of 0, so a failure at sector 0 skips it. The hole reads
            // as zeros, and the file keeps its size and the sectors behind it.
            if (reached > 0 &&
                ::fallocate(fMedium, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, reached) != 0)
                return Answer::Check(kMediumError, kAscWriteError);
            fTestNext.clear();
            Answer failed = Answer::CheckAt(kMediumError, failure, at);
            if (!immediate)
                return failed;
            // Dispatch() reports it after the busy polls, to the first command that is not an
            // immediate one.
            fDeferred = failed.result.sense;
            BeginBusy();
            return Answer::Good();
        }
        // Drops all sectors at once; Load() gives zeros where the file has ended.
        if (::ftruncate(fMedium, 0) != 0)
            return Answer::Check(kMediumError, kAscWriteError);
        // One default track is what an empty medium has, so the next write finds an open track
        // again.
        fState.tracks.assign(1, SimulatedState::Track{});
        fState.status = DiscStatus::kBlank;
        fState.written = 0;
        fState.formatted = formatted;
        fTestNext.clear();
        Changed();
        BeginBusy();
        return Answer::Good();
    }

    // Both accepted types do the same work. A formatted DVD-RW becomes a sequential one again,
    // since Erase() is told to leave it unformatted.
    Answer Blank(const Command& command)
    {
        const uint8_t type = command.block[1] & 0x07;
        if (!Traits().blankable)
            return Answer::Check(kIllegalRequest, kAscCannotWriteIncompatibleFormat);
        if (type != kBlankFull && type != kBlankMinimal)
            return BadField();
        return Erase(false, (command.block[1] & 0x10) != 0, kAscEraseFailure);
    }

    Answer Format(const Command& command)
    {
        // The bit says that a format descriptor comes with the command; without one the type is
        // unknown.
        if (!(command.block[1] & 0x10))
            return BadField();
        // A list header of four bytes and one descriptor of eight.
        if (command.direction != Direction::kToDevice || command.data.size() < 12)
            return Answer::Check(kIllegalRequest, kAscParameterListLengthError);
        const auto& types = Traits().formatTypes;
        if (types.empty())
            return Answer::Check(kIllegalRequest, kAscCannotWriteIncompatibleFormat);
        // The type is in the upper six bits, so a byte of 0x98 gives 0x26.
        const uint8_t type = command.data[8] >> 2;
        if (std::find(types.begin(), types.end(), type) == types.end())
            return BadParameter();
        Answer answer = Erase(true, (command.data[1] & kFormatImmediate) != 0, kAscFormatFailed);
        // The timed part is left out without a pace, after a failure, and when a failure is
        // waiting, which the busy polls then lead up to.
        if (fFormatPaceKilobytes == 0 || !answer.result.Ok() || fDeferred)
            return answer;
        // Bytes divided by kB/s give milliseconds: 2,295,104 sectors of 2,048 bytes at 100,000
        // kB/s take 47,003 ms.
        const auto length = std::chrono::milliseconds(fState.capacity * kSectorSize / fFormatPaceKilobytes);
        if (!(command.data[1] & kFormatImmediate)) {
            // As a drive does, the command itself takes the whole format.
            std::this_thread::sleep_for(length);
            return answer;
        }
        // The clock takes the place of the poll count that Erase() started; otherwise the host
        // would have to sit through both.
        fBusy = 0;
        fFormatStart = std::chrono::steady_clock::now();
        fFormatEnd = fFormatStart + length;
        return answer;
    }

    // A format that returned at once goes on in the background until its time is up or it is stopped.
    bool Formatting()
    {
        // Nothing else ends a format whose time is up, so the asking does it. That is why this
        // method is not const.
        if (fFormatEnd && std::chrono::steady_clock::now() >= *fFormatEnd)
            fFormatEnd.reset();
        return fFormatEnd.has_value();
    }
    // The one command a formatting DVD+RW takes: CLOSE TRACK/SESSION to stop the background format,
    // which leaves the medium formatted as far as a writer needs.
    bool StopsFormat(const Command& command)
    {
        if (command.Opcode() != kCloseTrackSession || (command.block[2] & 0x07) != kCloseStopFormat ||
            fState.medium != MediumKind::kDvdPlusRw)
            return false;
        // Dispatch() then lets the command through to Close(), as no format is running any more.
        fFormatEnd.reset();
        return true;
    }
    // Needs fFormatEnd to be set, so Formatting() must have returned true just before.
    Answer FormatInProgress() const
    {
        Answer answer = Answer::Check(kNotReady, kAscFormatInProgress);
        answer.result.sense.hasProgress = true;
        // At least 1, since the division below needs it when the format has no length.
        const auto whole = std::max<int64_t>((*fFormatEnd - fFormatStart).count(), 1);
        const auto done =
            std::clamp<int64_t>((std::chrono::steady_clock::now() - fFormatStart).count(), 0, whole);
        // Half the time gives 32768; the full time would give 65536 and is held to what 16 bits
        // can carry.
        answer.result.sense.progress = uint16_t(std::min<int64_t>(done * 65536 / whole, 65535));
        return answer;
    }

    // Moves the tray, or starts and stops the disc when the load bit is not set.
    Answer StartStop(const Command& command)
    {
        const bool loadEject = (command.block[4] & 0x02) != 0, start = (command.block[4] & 0x01) != 0;
        // Starting needs a medium, while stopping succeeds without one.
        if (!loadEject)
            return fState.loaded || !start ? Answer::Good()
                                           : Answer::Check(kNotReady, kAscMediumNotPresentTrayOpen);
        if (!start) {
            if (fState.locked)
                return Answer::Check(kIllegalRequest, kAscMediumRemovalPrevented);
            // The contents and tracks stay in the state, so loading later brings the same medium
            // back.
            fState.loaded = false;
        } else if (!fState.loaded) {
            fState.loaded = true;
            // The next command will be told that the medium changed. Loading when one is already
            // in raises nothing.
            fState.attention = true;
        }
        Changed();
        return Answer::Good();
    }

    // The state file; Flush() writes it.
    std::string fPath;
    SimulatedState fState;
    // The medium file, owned by the model.
    int fMedium = -1;
    // Whether fState holds changes that the state file lacks.
    bool fDirty = false;
    // The polls left until the drive is ready; 0 when it is.
    uint32_t fBusy = 0;
    // The polls of the whole busy time, the divisor for the progress.
    uint32_t fBusyPolls = 1;
    // The failure of an erase that returned at once, told at the first command after its busy time.
    std::optional<Sense> fDeferred;
    Sense fLastSense;
    // This and the next four are settings from MODE SELECT. They live as long as the model and are
    // not in the state file.
    uint8_t fWriteType = kWriteTypeSessionAtOnce;
    uint8_t fMultiSession = kMultiSessionNone;
    bool fTestWrite = false;
    uint8_t fDataBlockType = kDataBlockMode1;
    uint8_t fTrackMode = kTrackModeData;
    std::map<size_t, uint64_t> fTestNext;  // by track, while writes are only simulated
    // The largest value means that the environment added none, here and in the next field.
    uint64_t fEnvironmentRead = UINT64_MAX;
    uint64_t fEnvironmentWrite = UINT64_MAX;
    uint64_t fPaceKilobytes = 0;        // a second for this many kB read or written; 0: no pace
    uint64_t fFormatPaceKilobytes = 0;  // a second for this many kB of capacity formatted; 0: at once
    std::chrono::steady_clock::time_point fFormatStart;
    // Empty while no background format runs.
    std::optional<std::chrono::steady_clock::time_point> fFormatEnd;
    // When the medium is done with the bytes of the commands so far.
    std::chrono::steady_clock::time_point fPaceDue;
    // How far behind its medium the host may fall and still find the drive at its pace: a drive's
    // buffer lasts about this long.
    static constexpr std::chrono::milliseconds kPaceBuffer{500};

    // Takes the time the medium needs for so many bytes, counted on from when the last command's were
    // done: the drive's own work and a loaded machine's late wake-ups do not slow the medium down, as
    // a time slept for each command did. A host away for longer than the buffer lasts finds the drive
    // waiting.
    void Pace(uint64_t bytes)
    {
        if (fPaceKilobytes == 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        // In microseconds: 65,536 bytes at 10,000 kB/s take 6,553. The maximum limits how much
        // lost time can be caught up, and also turns the initial due time into a recent one. The
        // sleep happens with the drive's lock held, so other transports of the drive wait as well.
        fPaceDue =
            std::max(fPaceDue, now - kPaceBuffer) + std::chrono::microseconds(bytes * 1000 / fPaceKilobytes);
        std::this_thread::sleep_until(fPaceDue);
    }
};

// Finds the one Model of a path, so that transports opened in the same process see the same state,
// lock and settings.
class Models {
public:
    // Never destroyed: drivers held by other statics still open their drives while the program exits.
    static Models& Shared()
    {
        static Models* const models = new Models;
        return *models;
    }

    // Returns the living model of the path or makes one from its files. `model` is left alone on a
    // failure.
    int32_t Get(const std::string& path, std::shared_ptr<Model>& model)
    {
        std::lock_guard hold(fLock);
        // The map holds weak pointers, so it does not keep a drive alive: after the last transport
        // closes, the next open reads the files afresh. Paths are compared as text.
        if (auto found = fByPath[path].lock()) {
            model = found;
            return kNoErr;
        }
        SimulatedState state;
        if (const int32_t result = ReadStateFile(path, state); result != kNoErr)
            return result;
        const std::string medium = path + kMediumSuffix;
        // A missing medium file is created empty, which reads as zeros; a missing state file is
        // left to ReadStateFile() above.
        const int descriptor = ::open(medium.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return errno == EACCES ? kErrPermission : kErrIO;
        // From here on the model owns the descriptor and closes it.
        model = std::make_shared<Model>(path, std::move(state), descriptor);
        fByPath[path] = model;
        return kNoErr;
    }

private:
    // Held across the reading of the files, so that two threads opening the same path cannot make
    // two models.
    std::mutex fLock;
    std::map<std::string, std::weak_ptr<Model>> fByPath;
};

// One opening of a drive. It keeps the shared model alive and gives its place back when destroyed.
class SimulatedTransport final : public Transport {
public:
    // Expects that the opening has been counted in the model already, as the destructor takes it
    // off again.
    SimulatedTransport(std::shared_ptr<Model> model, bool exclusive, std::string path)
        : fModel(std::move(model)), fExclusive(exclusive), fPath(std::move(path))
    {
    }
    ~SimulatedTransport() override
    {
        // The guard ends with this body, before the members are destroyed, so the lock is free
        // again when the last transport destroys the model along with it.
        std::lock_guard hold(fModel->fLock);
        --fModel->fOpen;
        if (fExclusive)
            fModel->fExclusive = false;
    }
    SimulatedTransport(const SimulatedTransport&) = delete;
    SimulatedTransport& operator=(const SimulatedTransport&) = delete;

    Result Execute(const Command& command) override
    {
        // Handlers read parameter lists without checking each field, so an exception from there
        // becomes an ordinary refusal. The model's lock guard has let go by then.
        try {
            return fModel->Execute(command);
        } catch (...) {
            platform::LogCaught();
            // A field read past the end of a short parameter list.
            Result result;
            result.status = kStatusCheckCondition;
            result.sense.key = kIllegalRequest;
            result.sense.asc = uint8_t(kAscParameterListLengthError >> 8);
            result.senseBytes = MakeFixedSense(result.sense);
            return result;
        }
    }
    std::string Path() const override { return fPath; }

private:
    std::shared_ptr<Model> fModel;
    bool fExclusive = false;
    std::string fPath;
};

}  // namespace

// The same rule as in the model, for code that handles the medium file without an open drive.
size_t StoredSectorSize(MediumKind kind)
{
    return TraitsOf(kind).family == Family::kCd ? cd::kSectorLength : kSectorSize;
}

// In kB/s, fastest first, as the drive itself reports them.
std::vector<uint32_t> OfferedWriteSpeeds(MediumKind kind)
{
    return SpeedsOf(TraitsOf(kind).family, TraitsOf(kind).dual);
}

// Gets the shared model, claims a place in it under its lock and wraps it in a transport. On a
// failure `transport` is left empty.
int32_t OpenSimulatedDrive(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport)
{
    // Done first because a transport the caller still holds may be of this very drive; released
    // now, it no longer counts as open below.
    transport.reset();
    std::shared_ptr<Model> model;
    if (const int32_t result = Models::Shared().Get(path, model); result != kNoErr)
        return result;
    {
        std::lock_guard hold(model->fLock);
        // An exclusive opening shuts out all later ones and is itself refused while another is
        // open. Ordinary ones may share the drive.
        if (model->fExclusive || (exclusive && model->fOpen > 0))
            return kErrFileBusy;
        // Counted under the same lock as the check, so two exclusive openings cannot both pass it.
        ++model->fOpen;
        model->fExclusive = exclusive;
    }
    transport = std::make_unique<SimulatedTransport>(model, exclusive, path);
    return kNoErr;
}

}  // namespace platform::scsi
