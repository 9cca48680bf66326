#pragma once

// The one place that knows which DVD-Video discs can be read now: discs in the optical drives, mounted
// volumes that hold DVD-Video, and VIDEO_TS folders in the user's Movies and Desktop folders and in the
// folders of the Movies folder (a disc kept as ~/Videos/NAME/VIDEO_TS). It polls
// once a second on the main thread and counts every change in a seed that its clients compare.

#include "browser/dvd/CSimpleFileSystemDVDServer.h"
#include "core/threads/LPeriodical.h"
#include "core/types/TCFString.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDVDServerDrive {
public:
    CDVDServerDrive();
    virtual ~CDVDServerDrive() = default;
    CDVDServerDrive(const CDVDServerDrive&) = delete;
    CDVDServerDrive& operator=(const CDVDServerDrive&) = delete;

    // The UTF-8 forms (at most 256 bytes) of `id` and of the path or GUID are the same.
    virtual bool IsMe(const TCFString& id) const;
    virtual CDVDVideoDisc* GetDisc() const { return fDisc.get(); }
    virtual const TCFString& GetPathOrGUID() const { return fPathOrGUID; }
    virtual CSimpleFileSystemDVDServer* GetFileSystem() const { return fFileSystem.get(); }
    virtual const TCFString& GetDisplayName() const { return fDisplayName; }
    virtual int32_t GetCreationIndex() const { return fCreationIndex; }
    virtual void SetPathOrGUID(const TCFString& id) { fPathOrGUID = id; }
    virtual void SetDisc(std::unique_ptr<CDVDVideoDisc> disc);
    virtual void SetFileSystem(std::unique_ptr<CSimpleFileSystemDVDServer> fs);
    virtual void SetDisplayName(const TCFString& name) { fDisplayName = name; }

private:
    TCFString fPathOrGUID;
    std::unique_ptr<CSimpleFileSystemDVDServer> fFileSystem;
    std::unique_ptr<CDVDVideoDisc> fDisc;
    TCFString fDisplayName;
    int32_t fCreationIndex = 0;
};

class CDVDVideoServer : public LPeriodical {
public:
    // The server, made on first use (on the main thread).
    static CDVDVideoServer* GetDVDServer();
    // The server if one was made; never makes one.
    static CDVDVideoServer* ExistingServer();
    // Ends the server; drives that clients still point at go with it. For the end of the program and
    // for tests.
    static void DeleteDVDServer();

    // Lets go of the drive of that path or GUID before someone else uses it; with `unmount` the disc is
    // also ejected. Does nothing when there is no server: it never makes one.
    static void ReleaseDrive(const TCFString& id, bool unmount);
    // The device list changed (the application hears of drives that come and go and says so): the drives
    // are looked at again unless a disc is being written.
    static void DeviceListChanged();
    // How the server learns of the keyboard's eject key: whether it was pressed since `lastCount` was
    // taken, storing the count now in it. The window layer installs it; without one the key is not read.
    using EjectKeyReader = bool (*)(int32_t& lastCount);
    static void SetEjectKeyReader(EjectKeyReader reader);
    // Which mounted volumes are looked at for DVD-Video, by mount point; all without a filter. Tests keep
    // the machine's other volumes out this way.
    using VolumeFilter = bool (*)(const std::string& mountPoint);
    static void SetVolumeFilter(VolumeFilter filter);
    // The text of a disc's name; empty for an unknown type. Trailing blanks are removed.
    static TCFString GetTCFStringFromDVDVideoName(const DVDVideoName& name);
    // The places last looked at that hold DVD-Video files but no disc that could be read, each with why
    // (an information file that cannot be read, a VOB cut short, a file missing), in the order of their
    // paths. From any thread.
    static std::vector<std::pair<std::string, std::string>> UnreadDiscs();

    ~CDVDVideoServer() override;

    // Keeps the drives, their file systems and discs as they are while a title is read, even when the
    // read runs the event loop: the periodic checks and device-list changes wait until it ends.
    class StReadingDisc {
    public:
        StReadingDisc() { ++sReaders; }
        ~StReadingDisc() { --sReaders; }
        StReadingDisc(const StReadingDisc&) = delete;
        StReadingDisc& operator=(const StReadingDisc&) = delete;
    };
    static bool DiscsAreBeingRead() { return sReaders > 0; }

    int32_t GetChangedSeed() const { return fChangedSeed; }
    const std::vector<CDVDServerDrive*>& GetDrives() const { return fDrives; }
    CDVDServerDrive* GetDrive(const TCFString& id) const;

    void SpendTime(const EventRecord& event) override;
    // One pass of the periodic work, as the timer runs it.
    void CheckNow();

    virtual void ReleaseDriveV(const TCFString& id, bool unmount);
    virtual void DeviceListChangedV();

protected:
    CDVDVideoServer();

    CDVDServerDrive* AddDriveFromPath(const std::string& path, eSimpleFileSystemDVDServerType kind,
                                      std::unique_ptr<CSimpleFileSystemDVDServer> fs);
    bool CheckVirtualDiscsFromVolumes();
    bool CheckVirtualDiscsFromFolders();
    // Each folder of the Movies folder that holds a VIDEO_TS folder gets a drive of its own, once.
    void AddMovieSubfolders();
    bool CheckQSStorage();
    void UpdateQSStorageDevices();

private:
    // The current recorder's drive gives its disc back when the eject key was pressed and nothing reads it.
    void EjectOnKey(bool pressed);
    // Takes a drive out of the list; it lives on until the server ends, for the clients that hold it.
    void Unlist(CDVDServerDrive* drive);
    static std::unique_ptr<CDVDVideoDisc> ParseDisc(CSimpleFileSystemDVDServer& fs);
    static void NoteUnread(const std::string& location, const std::string& why);

    static inline int32_t sReaders = 0;
    std::vector<CDVDServerDrive*> fDrives;
    std::vector<std::unique_ptr<CDVDServerDrive>> fOwned;
    int32_t fChangedSeed = 0;
    bool fDeviceListChangePending = false;
    int32_t fEjectKeyState = 0;
    std::vector<std::string> fKnownVolumes;
    std::string fMoviesPath;
    std::vector<std::string> fMovieSubfolders;  // those with a drive, made as they turned up
};
