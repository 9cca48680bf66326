#pragma once

#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "recording/devices/UMMC.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

// The program's current recorder is a simulated drive for as long as the object lives, holding the
// medium last loaded; the recorder, the drive list and the drive's pace are put back as they were.
class SimulatedRecorder {
public:
    SimulatedRecorder()
    {
        StartThreadLayer();
        UMMC::SetBusyWait({5000, 1});
        ::setenv(platform::scsi::kSimulatedDrivesVariable, fState.string().c_str(), 1);
    }
    ~SimulatedRecorder()
    {
        URecorder::SetCurrentRecorder(nullptr);
        URecorder::SetDriveRecorders(fSavedDrives);
        UMMC::SetBusyWait(fSavedWait);
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }
    SimulatedRecorder(const SimulatedRecorder&) = delete;
    SimulatedRecorder& operator=(const SimulatedRecorder&) = delete;

    // A new blank of that many sectors, or the drive empty when not `loaded`; the program finds the
    // drive anew. Answers whether it became the current recorder.
    bool Load(platform::scsi::MediumKind kind, uint64_t sectors, bool loaded = true)
    {
        URecorder::SetCurrentRecorder(nullptr);
        if (platform::scsi::CreateSimulatedMedium(fState.string(), kind, sectors) != kNoErr)
            return false;
        if (!loaded)
            WriteText(fState, ReadText(fState) + "loaded=0\n");
        URecorder::Init();
        URecorder::FindDefaultRecorder();
        return gRecorder != nullptr;
    }

private:
    TempFolder fFolder;
    std::filesystem::path fState = fFolder / "drive.state";
    IDriveRecorders* fSavedDrives = URecorder::SetDriveRecorders(&MMCDriveRecorders());
    UMMC::tBusyWait fSavedWait = UMMC::GetBusyWait();
};
