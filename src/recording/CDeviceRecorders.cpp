/*
 * Sends a disc's sectors to a device node through the write thread. WriteToDevice resolves the
 * node's path, refuses a mounted device and hands the disc to CDiscWriteThread with this object as
 * the current recorder. The write then comes back through BeginDiscWrite, WriteSectors and
 * EndDiscWrite, which share one open file; a null file marks a simulated write. Verification reads
 * the same path through a separate read-back file that the base keeps.
 */
#include "recording/CDeviceRecorders.h"
#include "core/Log.h"
#include "recording/Installed.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"
#include "recording/CDiscWriteThread.h"
#include "recording/RecordableDisc.h"

namespace {

IBlockDevices* sDevices = nullptr;

}  // namespace

IBlockDevices* CDeviceFileRecorder::SetBlockDevices(IBlockDevices* devices)
{
    return ExchangeInstalled(sDevices, devices);
}

CDeviceFileRecorder::CDeviceFileRecorder(bool sequential, const char* name) : fSequential(sequential)
{
    fName = TCFString(name);
}

CDeviceFileRecorder::~CDeviceFileRecorder()
{
    // A file is still here when a write began and EndDiscWrite did not run. An exception leaving a
    // destructor would end the program, so a failed close is logged instead.
    if (fFile) {
        try {
            fFile->Close();
        } catch (...) {
            LogCaught();
        }
    }
}

int32_t CDeviceFileRecorder::WriteToDevice(CRecordableDisc* disc, const DeviceRef& device, bool verify,
                                           CProgressIndicator* progress)
{
    // Fills fPath, which opening, measuring and reading back all use later, so this must come
    // first.
    if (!sDevices || !sDevices->GetDevicePath(device, fPath))
        return kErrNoRecorder;
    if (sDevices->IsMounted(device))
        return kErrDeviceMounted;
    fDevice = device;
    BeginJob();
    StCurrentRecorder current(this);
    tWriteOptions options;
    options.fProgress = progress;
    // A tape answers CanRead false, so a verify asked for on it is dropped here and the write goes
    // ahead without one.
    options.fVerify = verify && CanRead();
    return CDiscWriteThread::WriteDisc(disc, options);
}

void CDeviceFileRecorder::OpenDevice(int8_t permission)
{
    fFile = std::make_unique<CBigFile>(TFSSpec::FromPOSIXPath(fPath), false);
    fFile->Open(permission);
}

int64_t CDeviceFileRecorder::GetCapacity()
{
    // A tape has no length to measure, so -1 stands for an unknown capacity.
    if (fSequential)
        return -1;
    CBigFile device(TFSSpec::FromPOSIXPath(fPath), false);
    device.Open(kFileReadPermission);
    // Whole sectors count and a remainder is dropped: 1,000,000 bytes give 488 sectors.
    const int64_t sectors = device.GetLength() / 2048;
    device.Close();
    return sectors;
}

void CDeviceFileRecorder::BeginDiscWrite(CRecordableDisc* /*disc*/, bool simulate)
{
    // Checked again here: a volume may have been mounted since the write was asked for.
    if (sDevices && sDevices->IsMounted(fDevice))
        LException::Throw(kErrDeviceMounted);
    CloseReadBack();
    if (!simulate)
        OpenDevice(kFileWritePermission);
}

void CDeviceFileRecorder::WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize)
{
    if (!fFile)
        return;  // simulated
    // A tape takes each buffer where the last one ended. A disk is written by offset: address 16
    // with 2,048-byte sectors starts at byte 32,768.
    if (fSequential)
        fFile->WriteSome(data, count * sectorSize);
    else
        fFile->Write(data, count * sectorSize, fNextAddress * sectorSize);
}

void CDeviceFileRecorder::EndDiscWrite(CRecordableDisc* /*disc*/, bool /*succeeded*/, bool /*closeDisc*/)
{
    if (!fFile)
        return;
    // Moved out first, so that fFile is null even when Close throws and the destructor does not
    // close the file a second time.
    const std::unique_ptr<CBigFile> file = std::move(fFile);
    file->Close();
}

void CDeviceFileRecorder::ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer)
{
    // A tape is read from where it stands, never at an address; it answers CanRead false.
    if (fSequential)
        LException::Throw(kErrPosition, TCFString("A tape cannot be read back at a sector's address."));
    ReadBackSectors(fPath, address, count, sectorSize, buffer);
}

int32_t CDeviceFileRecorder::VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress)
{
    return VerifyReadingBack(disc, progress);
}

CHardDiskRecorder::CHardDiskRecorder() : CDeviceFileRecorder(false, "Hard Disk") {}

int32_t CHardDiskRecorder::WriteToHardDisk(CRecordableDisc* disc, const DeviceRef& device, bool verify,
                                           CProgressIndicator* progress)
{
    return WriteToDevice(disc, device, verify, progress);
}

CTapeRecorder::CTapeRecorder() : CDeviceFileRecorder(true, "Tape") {}

int32_t CTapeRecorder::WriteToTape(CRecordableDisc* disc, const DeviceRef& device, bool verify,
                                   CProgressIndicator* progress)
{
    return WriteToDevice(disc, device, verify, progress);
}
