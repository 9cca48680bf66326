#pragma once

#include "platform/scsi/Transport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A drive made of two files, for running and testing the recording code without hardware.
//
// Switched on by the environment variable QUILVAR_SIMULATED_DRIVES: a list of state files separated by
// commas, each one drive, listed before the real drives in that order:
//
//     QUILVAR_SIMULATED_DRIVES=/home/me/drive1.state,/home/me/drive2.state
//
// The state file is text, one `key=value` per line (lines starting with # are comments):
//
//     medium=dvd+r          cd-r dvd-r dvd-rw dvd+r dvd+rw dvd+r-dl dvd-r-dl dvd-ram bd-r bd-re
//     loaded=1              0 while the tray is open (no medium)
//     capacity=2295104      sectors of 2,048 bytes the medium holds
//     status=blank          blank, appendable or complete
//     formatted=0           1 once a rewritable medium is formatted (readable everywhere)
//     written=0             for random-access media: the end of the highest write
//     layer0=2086912        sectors in layer 0 of a dual-layer medium
//     layer0-fixed=0        1 once writing has begun and the layer break can no longer move
//     track=1:0:0:0:open    session:start:size:next-writable:state[:audio], one line per track in
//                           order; state is open (the invisible track, size 0), reserved or closed;
//                           a CD track written as audio ends in ":audio"
//     locked=0              1 while removal is prevented
//     read-error=LBA,...    addresses that fail to read (03/11/00)
//     write-error=LBA,...   addresses that fail to write (03/0C/00)
//     erase-error=LBA,...   addresses at which a blank (03/51/00) or a format (03/31/01) fails: the
//                           command is taken, and the drive, busy with it for a while, reports the
//                           failure at the first listed address when it is done; the sectors before
//                           it are forgotten, the tracks and the status stay as they were
//     busy-polls=2          commands answered "long write in progress" after sync, close, blank, format
//     attention=0           1 after a load: the next command reports "medium may have changed" (06/28/00)
//     write-speed=0         kB/s: the write speed the drive chose at the last SET STREAMING or SET CD
//                           SPEED (0: never set, the fastest)
//     catalogue=0123456789012          a CD's media catalogue number (13 digits), read with READ SUB-CHANNEL
//     isrc=2:QVAB12600042              a CD track's ISRC (12 characters), one line per track
//     cd-text-title=0:Night Songs      a CD's CD-Text: the title (and below, the performer) of the disc
//     cd-text-performer=3:The Quartet  (track 0) or of a track, one line each, read with READ TOC format 5
//
// The medium's bytes are in the file of the same name with ".medium" added, sector n at 2,048 x n; it is
// sparse, so a blank 50 GB disc costs nothing. A CD keeps its sectors whole, 2,352 bytes at 2,352 x n: a
// Mode 1 sector written as 2,048 bytes is stored with the sync, header, error-detection code and parity
// the drive adds, a sector written raw (audio, or data with its own header) as it was sent. READ (10) and
// (12) give the user data of data sectors and refuse audio ones (05/64/00); READ CD gives whole sectors
// (0xF8) or the user data (0x10), checking the expected sector type. The variables
// QUILVAR_SIMULATED_READ_ERROR and QUILVAR_SIMULATED_WRITE_ERROR add one failing address to every simulated
// drive.
//
// The drive is strict: what a real drive refuses (writing a closed disc, writing anywhere but the next
// writable address of sequential media, writing past the capacity, reading unwritten sectors, blanking a
// write-once medium, moving the layer break after writing began, the full table of contents of a DVD or
// BD, any medium command with the tray open)
// it refuses with the sense key and code a real drive gives.
namespace platform::scsi {

constexpr const char* kSimulatedDrivesVariable = "QUILVAR_SIMULATED_DRIVES";
constexpr const char* kSimulatedReadErrorVariable = "QUILVAR_SIMULATED_READ_ERROR";
constexpr const char* kSimulatedWriteErrorVariable = "QUILVAR_SIMULATED_WRITE_ERROR";
// The pace, in kB/s, at which the drives read and write their media, as a real drive takes its time;
// unset, they go as fast as their files allow.
constexpr const char* kSimulatedPaceVariable = "QUILVAR_SIMULATED_PACE";
// The pace, in kB/s of the medium's capacity, at which a drive formats a medium, in the background after
// a format asked to return at once, reporting its progress while it is not ready; a format not asked to
// return at once holds its command that long. Unset, a format ends at once.
constexpr const char* kSimulatedFormatPaceVariable = "QUILVAR_SIMULATED_FORMAT_PACE";
constexpr const char* kMediumSuffix = ".medium";

enum class MediumKind : uint8_t {
    kCdR,
    kDvdMinusR,
    kDvdMinusRw,
    kDvdPlusR,
    kDvdPlusRw,
    kDvdPlusRDualLayer,
    kDvdMinusRDualLayer,
    kDvdRam,
    kBdR,
    kBdRe,
};

// "dvd+r" and the like, as the state file and the tool write them.
std::optional<MediumKind> MediumKindNamed(const std::string& name);
const char* MediumKindName(MediumKind kind);
std::vector<MediumKind> AllMediumKinds();
// The capacity of a new medium of the kind, in sectors.
uint64_t NominalCapacity(MediumKind kind);

enum class DiscStatus : uint8_t { kBlank, kAppendable, kComplete };

// The state file's contents.
struct SimulatedState {
    MediumKind medium = MediumKind::kDvdPlusR;
    bool loaded = true;
    uint64_t capacity = 0;
    DiscStatus status = DiscStatus::kBlank;
    bool formatted = false;
    uint64_t written = 0;
    uint64_t layer0 = 0;
    bool layer0Fixed = false;
    enum class TrackState : uint8_t { kOpen, kReserved, kClosed };
    struct Track {
        uint32_t session = 1;
        uint64_t start = 0;
        uint64_t size = 0;  // 0 for the open, invisible track
        uint64_t next = 0;  // the next writable address
        TrackState state = TrackState::kOpen;
        bool audio = false;  // a CD track whose sectors are audio
    };
    std::vector<Track> tracks;
    bool locked = false;
    std::vector<uint64_t> readErrors;
    std::vector<uint64_t> writeErrors;
    std::vector<uint64_t> eraseErrors;
    uint32_t busyPolls = 2;
    bool attention = false;
    uint32_t writeSpeed = 0;  // kB/s
    // What a DVD's lead-in tells: the book type (-1 the medium's own; 0 makes a written disc read as a
    // DVD-ROM, as discs set so for players do), the copy protection system and the regions it bars
    // (bit n-1 set: region n may not play).
    int16_t bookType = -1;
    // A CD's media catalogue number (13 digits) and its tracks' ISRCs (12 characters), by track number;
    // empty when the disc has none.
    std::string catalogue;
    std::map<uint32_t, std::string> isrcs;
    // A CD's CD-Text in UTF-8, by track number (0 the disc); the drive serves it as Latin-1 packs.
    std::map<uint32_t, std::string> cdTextTitles;
    std::map<uint32_t, std::string> cdTextPerformers;
    uint8_t protection = 0;
    uint8_t regionMask = 0;
};

// A blank medium of the kind; `capacity` 0 takes the nominal capacity.
SimulatedState BlankState(MediumKind kind, uint64_t capacity = 0);
std::string FormatState(const SimulatedState& state);
// kErrParam for text that is not a valid state (the message names the line in `error`).
int32_t ParseState(const std::string& text, SimulatedState& state, std::string* error = nullptr);
// Reads and writes a state file; writing goes to a file aside that is then renamed over the old one.
int32_t ReadStateFile(const std::string& path, SimulatedState& state);
int32_t WriteStateFile(const std::string& path, const SimulatedState& state);
// Makes a new blank medium: the state file and an empty medium file beside it (replacing both).
int32_t CreateSimulatedMedium(const std::string& path, MediumKind kind, uint64_t capacity = 0);

// The CD-Text packs of the state's texts, as READ TOC format 5 gives them after its header: title and
// performer packs in one block of Latin-1 text, then the three size packs; none when there is no text.
std::vector<uint8_t> CdTextPacks(const SimulatedState& state);
// The most packs one block of CD-Text holds.
constexpr size_t kMaxCdTextPacks = 256;

// The bytes a sector takes in the medium file: 2,352 for CD media, else 2,048.
size_t StoredSectorSize(MediumKind kind);
// The write speeds (kB/s) the drive offers for a medium kind, fastest first.
std::vector<uint32_t> OfferedWriteSpeeds(MediumKind kind);

// The state files listed in QUILVAR_SIMULATED_DRIVES, in order.
std::vector<std::string> SimulatedDrivePaths();
bool IsSimulatedDrive(const std::string& path);

// Opens a simulated drive. Every transport of one state file in this process shares one model, so a
// handle that reads sees what another wrote; the files are read when the first transport opens and
// written after every command that changes them (after writes, at the next other command), so a
// change made to the files while a transport is open is not seen. An exclusive open fails with
// kErrFileBusy while any other transport of the drive is open, and a shared one while an exclusive one
// is: stricter than a real drive, whose shared opens succeed during a burn.
int32_t OpenSimulatedDrive(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport);

}  // namespace platform::scsi
