#pragma once

#include "core/prefs/PrefRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRecorder;

// The drives that can record, as the device layer finds them; the drive code installs it.
class IDriveRecorders {
public:
    virtual ~IDriveRecorders() = default;
    // Rescans the buses; the devices found.
    virtual std::vector<DeviceRef> ScanDevices() = 0;
    // Whether the device is a recorder, and the kind of drive code that drives it.
    virtual bool GetDriveID(const DeviceRef& device, int32_t& id) = 0;
    virtual std::unique_ptr<CRecorder> CreateRecorder(const DeviceRef& device, int32_t id) = 0;
};

// The list of recorders and the current one (gRecorder), which it owns.
class URecorder {
public:
    // Null uninstalls; answers the one installed before.
    static IDriveRecorders* SetDriveRecorders(IDriveRecorders* drives);

    // Builds the list of recorders from the drives found; the machine's drives unless other drive
    // recorders are installed.
    static void Init();
    // Makes the stored default writer current, else the first recorder; none when there is none.
    static void FindDefaultRecorder();
    // Rescans and keeps the current recorder when it is still there, else picks as FindDefaultRecorder.
    static void FindRecorder();
    // False when the device is no recorder or no drive code is installed.
    static bool GetDriveID(const DeviceRef& device, void* reserved, int32_t* id);
    // Null when the device is no recorder.
    static std::unique_ptr<CRecorder> CreateRecorder(const DeviceRef& device, int32_t id);
    // Makes the recorder current and deletes the one before; null leaves none.
    static void SetCurrentRecorder(std::unique_ptr<CRecorder> recorder);
    static const std::vector<DeviceRef>& GetRecorderDevices();
};
