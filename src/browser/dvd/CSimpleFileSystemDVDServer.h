#pragma once

// The file systems the DVD-Video server reads discs through: a folder that may hold a VIDEO_TS folder
// (the Movies and Desktop folders), a mounted volume, and an optical drive whose disc the server holds
// and reads itself.

#include "browser/dvd/DVDVideoLib.h"
#include "core/types/TCFString.h"
#include "platform/Files.h"
#include "platform/ImageVolume.h"
#include "platform/scsi/DeviceRef.h"

#include <memory>
#include <string>

enum eSimpleFileSystemDVDServerType : int32_t {
    kSimpleFileSystemFolder = 1,
    kSimpleFileSystemVolume = 2,
    kSimpleFileSystemDrive = 3,
};

class CSimpleFileSystemDVDServer : public CSimpleFileSystem {
public:
    explicit CSimpleFileSystemDVDServer(eSimpleFileSystemDVDServerType kind) : fKind(kind) {}

    int32_t StartAccess() override;
    void StopAccess(bool release) override;
    int64_t GetFileSize(const char*) override { return -1; }
    int32_t Read(const char*, int64_t, int32_t, void*) override { return 0; }

    void SetLocation(const std::string& path);
    // False when the file system has no place on disk (a drive's disc).
    bool GetLocation(std::string& path) const;
    // A stamp of the location's state: it changes when a VIDEO_TS folder comes, goes or changes in it.
    int64_t GetModificationTime() const;
    bool IsDirty() const;
    // Remembers the present state; with `dirty` the next IsDirty is true all the same.
    void SetDirty(bool dirty);
    eSimpleFileSystemDVDServerType GetType() const { return fKind; }
    const TCFString& GetName() const { return fName; }
    const TCFString& GetGUIDName() const { return fGUIDName; }
    virtual bool HasExclusiveAccess() const { return fHasAccess; }
    bool HasAccess() const { return fHasAccess; }
    // Gives the disc up; with `eject` the medium leaves the drive.
    virtual void Unmount(bool eject);

protected:
    eSimpleFileSystemDVDServerType fKind;
    TCFString fName;
    TCFString fGUIDName;
    bool fHasLocation = false;
    std::string fLocation;
    int64_t fLastSeen = 0;
    bool fHasAccess = false;
};

// A folder or a mounted volume. One file at a time is open; reading the same file again does not
// reopen it.
class CSimpleFileSystemBigFile : public CSimpleFileSystemDVDServer {
public:
    CSimpleFileSystemBigFile(eSimpleFileSystemDVDServerType kind, const std::string& root);

    int32_t StartAccess() override;
    void StopAccess(bool release) override;
    int64_t GetFileSize(const char* name) override;
    int32_t Read(const char* name, int64_t offset, int32_t count, void* buffer) override;
    // A volume's label; a folder has none of its own.
    std::string GetVolumeName() const override;
    void Unmount(bool eject) override;

    // Opens the file (names found without regard to case, never leaving the root); a missing one leaves
    // none open. A null or empty name closes the open one.
    void ActivateFile(const char* name);
    bool HasOpenFile() const { return fFile.IsOpen(); }

private:
    std::string fRoot;
    std::string fCurrentName;
    platform::File fFile;
    int64_t fFileSize = 0;
};

// An optical drive of the device layer. While the server holds the disc the drive is the server's
// alone (acquired exclusively) and its UDF volume is read sector by sector.
class CSimpleFileSystemQS : public CSimpleFileSystemDVDServer {
public:
    // How long a drive that is becoming ready is waited for, in milliseconds.
    static constexpr uint32_t kReadyWaitMs = 5000;
    // StartAccess without a usable medium.
    static constexpr int32_t kNoUsableMedium = 16;

    explicit CSimpleFileSystemQS(const DeviceRef& device);
    ~CSimpleFileSystemQS() override;

    int32_t StartAccess() override;
    void StopAccess(bool release) override;
    int64_t GetFileSize(const char* name) override;
    int32_t Read(const char* name, int64_t offset, int32_t count, void* buffer) override;
    std::string GetVolumeName() const override { return fVolume ? fVolume->VolumeName() : std::string(); }
    bool HasExclusiveAccess() const override { return fVolumeHeld; }
    void Unmount(bool eject) override;

    const DeviceRef& GetDeviceRef() const { return fDevice; }
    bool GetDeviceOpened() const { return fDeviceOpen; }
    bool GetDiscIsInDrive() const;
    // Where this program has mounted the drive's disc as an image (to copy it, say), else empty: the
    // disc is then read through that volume and listed once.
    std::string GetMediumMountPoint() const;
    bool GetDiscWasParsed() const { return fDiscWasParsed; }
    void SetDiscWasParsed(bool parsed) { fDiscWasParsed = parsed; }

private:
    class DriveBytes;
    void ActivateFile(const char* name);

    DeviceRef fDevice{};
    bool fDeviceOpen = false;
    bool fVolumeHeld = false;
    bool fDiscWasParsed = false;
    std::unique_ptr<DriveBytes> fBytes;
    std::unique_ptr<platform::VolumeTree> fVolume;
    std::string fCurrentName;
    std::unique_ptr<platform::VolumeFile> fFile;
    int64_t fFileSize = 0;
};
