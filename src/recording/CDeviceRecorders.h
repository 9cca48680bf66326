#pragma once

#include "recording/CDemoRecorder.h"

#include <memory>
#include <string>

class CBigFile;

// Where the device layer finds a device's node; it installs one.
class IBlockDevices {
public:
    virtual ~IBlockDevices() = default;
    // The node of the device; false when there is no such device.
    virtual bool GetDevicePath(const DeviceRef& device, std::string& path) = 0;
    // Whether a volume of the device is mounted.
    virtual bool IsMounted(const DeviceRef& device) = 0;
};

// A recorder that writes a disc's sectors straight onto a device: a hard disk from its first block, or
// a tape from where it stands. A device with a mounted volume is never written.
class CDeviceFileRecorder : public CDemoRecorder {
public:
    // Null uninstalls; answers the one installed before.
    static IBlockDevices* SetBlockDevices(IBlockDevices* devices);
    ~CDeviceFileRecorder() override;

    bool CanRead() override { return !fSequential; }
    void ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer) override;
    int32_t VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress) override;

protected:
    CDeviceFileRecorder(bool sequential, const char* name);
    // Writes the disc on the device; kErrNoRecorder when there is no such device, kErrDeviceMounted when
    // one of its volumes is mounted.
    int32_t WriteToDevice(CRecordableDisc* disc, const DeviceRef& device, bool verify,
                          CProgressIndicator* progress);

    void BeginDiscWrite(CRecordableDisc* disc, bool simulate) override;
    void EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc) override;
    void WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize) override;
    int64_t GetCapacity() override;

private:
    void OpenDevice(int8_t permission);

    bool fSequential = false;
    std::string fPath;
    std::unique_ptr<CBigFile> fFile;
};

class CHardDiskRecorder : public CDeviceFileRecorder {
public:
    CHardDiskRecorder();
    int32_t WriteToHardDisk(CRecordableDisc* disc, const DeviceRef& device, bool verify,
                            CProgressIndicator* progress);
};

class CTapeRecorder : public CDeviceFileRecorder {
public:
    CTapeRecorder();
    int32_t WriteToTape(CRecordableDisc* disc, const DeviceRef& device, bool verify,
                        CProgressIndicator* progress);
};
