#pragma once

#include "core/types/TCFString.h"
#include "platform/scsi/TDriver.h"

#include <array>
#include <cstdint>
#include <vector>

// What the questions about audio CDs that are in no drive need of windows: the window library
// implements it and installs it at start-up. Without one nobody is asked, and a missing disc stays
// missing.
class IOfflineDiscWindows {
public:
    virtual ~IOfflineDiscWindows() = default;
    // Message `index` of string list `list`, with "^0" to "^3" replaced by the texts.
    virtual void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) = 0;
    // The same for a refusal, which shows as an error rather than as a notice.
    virtual void PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
    {
        PostMessage(list, index, params);
    }
    // Asks the user to insert disc `id` and waits until it is in a drive or the user gives up. Runs on
    // the main thread.
    virtual void AskForDisc(uint32_t id, const TCFString& name) = 0;
    // Lists the discs a write needs that are in no drive; true when the user goes on.
    virtual bool ShowOfflineDiscs(const std::vector<uint32_t>& ids) = 0;
};

// What those questions need of the write in progress; the application answers. Without an answer
// nothing is being written and no recorder is chosen.
class IWriteInProgress {
public:
    virtual ~IWriteInProgress() = default;
    // The main document is writing a disc.
    virtual bool MainIsWriting() = 0;
    // A write is running on a real drive, not simulated.
    virtual bool ReallyWriting() = 0;
    // The drive of the current recorder when it is a physical drive; else the empty handle.
    virtual TDriver GetRecorderDriver() = 0;
    // Asks whether to stop the running write; true when the user confirms.
    virtual bool ConfirmCancelWrite() = 0;
};

// Audio CDs that a project reads but that are in no drive.
namespace UGreatestHits {

constexpr int16_t kStrings = 247;
constexpr int16_t kStrDataCD = 17;      // ^1 the drive
constexpr int16_t kStrReadsAudio = 18;  // ^1 the drive
constexpr int16_t kStrNoAudio = 19;     // ^1 the drive
constexpr int16_t kStrNoDrive = 20;
constexpr int16_t kStrOnlyDrive = 21;
// Who waits for a disc, as the question names it.
constexpr const char* kRequester = "Metallgeschaft";

// Refuses (1, after a message) when no drive could read the audio: none at all, or only the one that
// writes.
void FailIfNotEnoughDAEHardware();
bool ReallyWriting();
bool MainIsWriting();
TDriver GetRecorderDriver();
bool ConfirmCancelWrite();

// The discs the project needs that are in no drive, in track order: shown to the user, who may go on
// or stop the write (1).
void ReportOfflineItems(const std::vector<uint32_t>& offline);
void RunOfflineItemsDLOG(const std::vector<uint32_t>& ids);
// Returns once disc `id` is in a drive, with its tray locked while a write runs; throws 1 when the user
// gave up. On the main thread.
void AskForDisc(uint32_t id, const TCFString& name);
// The same from any thread: a worker waits while the main thread asks.
void AskForDiscFromAnyThread(uint32_t id, const TCFString& name);
// Whether the n-th drive of the pool reads digital audio; tells the user.
void TestDriver(int16_t n);
// The first drive of the pool that is not the recorder's: the one to put the disc in.
TDriver DriveForTheDisc();

IOfflineDiscWindows* SetWindows(IOfflineDiscWindows* windows);
IWriteInProgress* SetWriteInProgress(IWriteInProgress* write);

}  // namespace UGreatestHits
