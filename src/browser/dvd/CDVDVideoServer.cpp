/*
 * Keeps a list of the drives, folders and mounted volumes that may hold DVD-Video, with the disc
 * parsed from each. GetDVDServer makes the server on first request; the constructor fills the list
 * and starts the repeating check. CheckNow then looks at devices, volumes and folders in turn and
 * raises fChangedSeed when something differs, so that clients can notice. fDrives is the list in
 * use, while fOwned keeps the drive objects alive. The checks stand still while UGreatestHits
 * reports writing or discs are being read, and a device change announced in that time stays
 * pending.
 */
#include "browser/dvd/CDVDVideoServer.h"

#include "audio/sources/UGreatestHits.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "recording/CRecorder.h"
#include "recording/devices/DriveAccess.h"
#include "recording/devices/DriveHolders.h"
#include "recording/devices/UDevices.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>

namespace {

CDVDVideoServer* gDVDVideoServer = nullptr;
// Users of these two hooks load the pointer once into a local, so the null test and the call see
// the same function even if it is replaced in between.
std::atomic<CDVDVideoServer::EjectKeyReader> sEjectKeyReader{nullptr};
std::atomic<CDVDVideoServer::VolumeFilter> sVolumeFilter{nullptr};
// Counts on across servers and is not set back, so a creation index is not given out twice; the
// first drive gets 1.
int32_t sDrivesMade = 0;
constexpr double kPollSeconds = 1.0;
constexpr size_t kIdBytes = 256;

// Cuts an id to its first 256 bytes. Both sides of a comparison go through here, so a longer id
// still matches itself, and ids that differ only beyond that point count as equal.
std::string IdBytes(const TCFString& text)
{
    std::string bytes = text.UTF8();
    if (bytes.size() > kIdBytes)
        bytes.resize(kIdBytes);
    return bytes;
}

// The file systems that mounted volumes are read through: local ones that are not pseudo file
// systems and not the program's own image mounts of other kinds.
bool MayHoldDVDVideo(const platform::VolumeInfo& volume)
{
    const CDVDVideoServer::VolumeFilter filter = sVolumeFilter.load();
    return !volume.remote && !volume.mountPoint.empty() && (filter == nullptr || filter(volume.mountPoint));
}

// Only the candidate's letters are raised, since the constant is upper case already. The cast to
// unsigned char is needed because toupper is undefined for negative char values.
bool HasVideoTSName(const std::string& name)
{
    static constexpr std::string_view kVideoTS = "VIDEO_TS";
    return name.size() == kVideoTS.size() &&
           std::equal(name.begin(), name.end(), kVideoTS.begin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

// A folder that holds a VIDEO_TS folder, its name in whatever case.
bool HoldsVideoTS(const std::string& folder)
{
    // With an error code, a folder that cannot be opened yields an empty listing and so the answer
    // false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (HasVideoTSName(entry.path().filename().string()) && entry.is_directory(error))
            return true;
    return false;
}

// A plain function with the signature that DriveHolders::Install takes; the static call behind it
// does nothing when no server exists.
void ReleaseFromRecorder(const TCFString& guid, bool unmount)
{
    CDVDVideoServer::ReleaseDrive(guid, unmount);
}

}  // namespace

// ---- drives

CDVDServerDrive::CDVDServerDrive() : fCreationIndex(++sDrivesMade) {}

bool CDVDServerDrive::IsMe(const TCFString& id) const
{
    return IdBytes(id) == IdBytes(fPathOrGUID);
}

void CDVDServerDrive::SetDisc(std::unique_ptr<CDVDVideoDisc> disc)
{
    if (disc.get() != fDisc.get())
        fDisc = std::move(disc);
}

// Replacing a drive's file system drops its disc first, while the file system it was read through
// still exists. Folder and volume file systems leave the disc as it is.
void CDVDServerDrive::SetFileSystem(std::unique_ptr<CSimpleFileSystemDVDServer> fs)
{
    if (fs.get() == fFileSystem.get())
        return;
    // A drive's disc belongs to the file system it was read through.
    if (fFileSystem && fFileSystem->GetType() == kSimpleFileSystemDrive)
        fDisc.reset();
    fFileSystem = std::move(fs);
}

// ---- the server

CDVDVideoServer* CDVDVideoServer::GetDVDServer()
{
    if (gDVDVideoServer == nullptr)
        new CDVDVideoServer();  // sets gDVDVideoServer
    return gDVDVideoServer;
}

CDVDVideoServer* CDVDVideoServer::ExistingServer()
{
    return gDVDVideoServer;
}

namespace {

// Guards sUnread, which lives outside the server object so that UnreadDiscs can answer without a
// server.
std::mutex sUnreadLock;
std::map<std::string, std::string> sUnread;  // the location's reason

}  // namespace

// Deleting a null server is harmless, and the destructor itself resets the global pointer. The
// reasons are cleared afterwards, so the next server starts with none.
void CDVDVideoServer::DeleteDVDServer()
{
    delete gDVDVideoServer;
    const std::lock_guard hold(sUnreadLock);
    sUnread.clear();
}

// Devices are listed first, then the Movies and Desktop folders, then the Movies subfolders, which
// fixes their order in fDrives. The global pointer, the recorder hook and the repeating check come
// last, when the list is complete.
CDVDVideoServer::CDVDVideoServer()
{
    UpdateQSStorageDevices();
    // Without a valid Movies folder the path stays empty, which turns AddMovieSubfolders off.
    const TFSSpec movies = UFSSpec::GetMoviesFolder(false);
    if (movies.IsValid())
        fMoviesPath = movies.GetPOSIXPath();
    for (const TFSSpec& folder : {movies, UFSSpec::GetDesktopFolder(false)})
        if (folder.IsValid() && folder.Exists() && folder.IsFolder())
            AddDriveFromPath(folder.GetPOSIXPath(), kSimpleFileSystemFolder, nullptr);
    AddMovieSubfolders();
    // The drives made at the start are no change for the clients, nor is a press of the key before.
    fChangedSeed = 0;
    fEjectKeyState = 0;
    if (const EjectKeyReader read = sEjectKeyReader.load())
        read(fEjectKeyState);
    gDVDVideoServer = this;
    DriveHolders::Install(ReleaseFromRecorder);
    StartRepeating(kPollSeconds);
}

// The repeating check stops before anything is torn down. The hook and the global pointer are
// withdrawn only if they belong to this server.
CDVDVideoServer::~CDVDVideoServer()
{
    StopRepeating();
    if (gDVDVideoServer == this) {
        DriveHolders::Install(nullptr);
        gDVDVideoServer = nullptr;
    }
}

CDVDServerDrive* CDVDVideoServer::GetDrive(const TCFString& id) const
{
    const auto found =
        std::find_if(fDrives.begin(), fDrives.end(), [&id](CDVDServerDrive* d) { return d->IsMe(id); });
    return found != fDrives.end() ? *found : nullptr;
}

void CDVDVideoServer::ReleaseDrive(const TCFString& id, bool unmount)
{
    if (gDVDVideoServer != nullptr)
        gDVDVideoServer->ReleaseDriveV(id, unmount);
}

// Lets go of the drive with this id so that another user can have it: access ends first, then the
// medium is unmounted if asked.
void CDVDVideoServer::ReleaseDriveV(const TCFString& id, bool unmount)
{
    for (CDVDServerDrive* drive : fDrives) {
        CSimpleFileSystemDVDServer* fs = drive->GetFileSystem();
        if (!drive->IsMe(id) || fs == nullptr)
            continue;
        if (fs->HasExclusiveAccess() || fs->HasAccess())
            fs->StopAccess(true);
        if (unmount)
            fs->Unmount(true);
        // A drive let go of is looked at afresh once it is free again.
        if (auto* qs = dynamic_cast<CSimpleFileSystemQS*>(fs)) {
            // Counted as a change only when a disc really disappears from the list.
            if (drive->GetDisc() != nullptr)
                ++fChangedSeed;
            drive->SetDisc(nullptr);
            // With the flag down, a disc still in the drive no longer matches it, and
            // CheckQSStorage reads that disc again.
            qs->SetDiscWasParsed(false);
        }
    }
}

void CDVDVideoServer::DeviceListChanged()
{
    GetDVDServer()->DeviceListChangedV();
}

// The flag is raised before the busy test, so a change that cannot be handled now is picked up by
// a later CheckNow; UpdateQSStorageDevices lowers it.
void CDVDVideoServer::DeviceListChangedV()
{
    fDeviceListChangePending = true;
    if (!UGreatestHits::MainIsWriting() && !DiscsAreBeingRead())
        UpdateQSStorageDevices();
}

TCFString CDVDVideoServer::GetTCFStringFromDVDVideoName(const DVDVideoName& name)
{
    CFStringEncoding encoding = kCFStringEncodingMacRoman;
    switch (name.type) {
    case DVDVideoName::kMacRoman: encoding = kCFStringEncodingMacRoman; break;
    case DVDVideoName::kLatin1: encoding = kCFStringEncodingISOLatin1; break;
    case DVDVideoName::kShiftJIS: encoding = 2561; break;
    case DVDVideoName::kJohab:
    case DVDVideoName::kJohab2: encoding = 1601; break;
    // A name of another type is not guessed at but comes back empty.
    default: return {};
    }
    std::string bytes = name.bytes;
    // The text ends at the first null byte, and only then are trailing spaces dropped: "FILM", two
    // spaces, a null byte and leftovers become "FILM".
    bytes.erase(std::find(bytes.begin(), bytes.end(), '\0'), bytes.end());
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    if (bytes.empty())
        return {};
    return TCFString::WithBytes(reinterpret_cast<const unsigned char*>(bytes.data()), int64_t(bytes.size()),
                                encoding, false);
}

// Adds a drive without looking for a duplicate, so callers must make sure the path is new. When no
// file system is passed, one of the given kind is made for the path.
CDVDServerDrive* CDVDVideoServer::AddDriveFromPath(const std::string& path,
                                                   eSimpleFileSystemDVDServerType kind,
                                                   std::unique_ptr<CSimpleFileSystemDVDServer> fs)
{
    if (!fs)
        fs = std::make_unique<CSimpleFileSystemBigFile>(kind, path);
    auto drive = std::make_unique<CDVDServerDrive>();
    drive->SetFileSystem(std::move(fs));
    drive->SetPathOrGUID(TCFString(path));
    drive->SetDisplayName(TFSSpec::FromPOSIXPath(path).GetDisplayName());
    // The bare pointer is listed before ownership moves to fOwned, because the local pointer is
    // null after the move.
    fDrives.push_back(drive.get());
    fOwned.push_back(std::move(drive));
    return fDrives.back();
}

// Takes the drive off the list only. The object stays in fOwned, so pointers to it remain valid,
// but GetDrive no longer finds it, and a device that returns later gets a new object.
void CDVDVideoServer::Unlist(CDVDServerDrive* drive)
{
    std::erase(fDrives, drive);
}

// Reads the disc behind a file system whose access the caller manages. A disc without titles
// counts as no disc.
std::unique_ptr<CDVDVideoDisc> CDVDVideoServer::ParseDisc(CSimpleFileSystemDVDServer& fs)
{
    std::string why;
    std::unique_ptr<CDVDVideoDisc> disc = CDVDVideoDisc::CreateFromFileSystem(&fs, &why);
    if (disc && (disc->GetTitles() == nullptr || disc->GetTitles()->empty()))
        disc.reset();
    std::string location;
    // The location is the key for the unread reasons; the name stands in where the file system has
    // none.
    if (!fs.GetLocation(location))
        location = fs.GetName().UTF8();
    if (!why.empty())
        platform::Log("DVD-Video in " + location + (disc ? " read in part: " : " not read: ") + why);
    // A disc read even in part clears an earlier reason for its location, since an empty reason
    // erases the entry.
    NoteUnread(location, disc ? std::string() : why);
    return disc;
}

void CDVDVideoServer::NoteUnread(const std::string& location, const std::string& why)
{
    const std::lock_guard hold(sUnreadLock);
    if (why.empty())
        sUnread.erase(location);
    else
        sUnread[location] = why;
}

std::vector<std::pair<std::string, std::string>> CDVDVideoServer::UnreadDiscs()
{
    const std::lock_guard hold(sUnreadLock);
    return {sUnread.begin(), sUnread.end()};
}

void CDVDVideoServer::SpendTime(const EventRecord&)
{
    CheckNow();
}

void CDVDVideoServer::SetVolumeFilter(VolumeFilter filter)
{
    sVolumeFilter.store(filter);
}

void CDVDVideoServer::SetEjectKeyReader(EjectKeyReader reader)
{
    sEjectKeyReader.store(reader);
}

// Unmounts the recorder's disc only when the server holds it exclusively and has no access open,
// so a disc in use is not pulled away.
void CDVDVideoServer::EjectOnKey(bool pressed)
{
    if (!pressed || gRecorder == nullptr || gRecorder->IsVirtual())
        return;
    CDVDServerDrive* drive = GetDrive(gRecorder->GetGUIDString());
    CSimpleFileSystemDVDServer* fs = drive ? drive->GetFileSystem() : nullptr;
    if (fs && fs->HasExclusiveAccess() && !fs->HasAccess())
        fs->Unmount(true);
}

void CDVDVideoServer::CheckNow()
{
    // The key is read before the busy test: a press during writing or reading is used up here and
    // does not eject the disc later.
    const EjectKeyReader read = sEjectKeyReader.load();
    const bool pressed = read && read(fEjectKeyState);
    if (UGreatestHits::MainIsWriting() || DiscsAreBeingRead())
        return;
    EjectOnKey(pressed);
    if (fDeviceListChangePending)
        UpdateQSStorageDevices();
    AddMovieSubfolders();
    // The three results are stored before they are combined; calling the checks inside the
    // condition would skip the later ones after the first true. However many report a change, the
    // seed rises by one here.
    const bool drives = CheckQSStorage();
    const bool volumes = CheckVirtualDiscsFromVolumes();
    const bool folders = CheckVirtualDiscsFromFolders();
    if (drives || volumes || folders)
        ++fChangedSeed;
}

// Matches the present devices to the listed drives by GUID. Each drive loses its file system
// first, and whichever has none at the end is no longer connected and leaves the list.
void CDVDVideoServer::UpdateQSStorageDevices()
{
    // The old file systems give their drives back; the drives keep their place and creation index.
    for (CDVDServerDrive* drive : fDrives)
        if (drive->GetFileSystem() != nullptr && drive->GetFileSystem()->GetType() == kSimpleFileSystemDrive)
            drive->SetFileSystem(nullptr);
    std::vector<tDriveRecord> records;
    // If the listing fails, no drive gets a file system back, and the device drives are all
    // unlisted below.
    if (DriveAccess::List(records) == kNoErr) {
        for (const tDriveRecord& record : records) {
            auto fs = std::make_unique<CSimpleFileSystemQS>(UDevices::MakeDeviceRef(record.fRef));
            // A device that did not open or has no GUID cannot be matched and is left out.
            if (!fs->GetDeviceOpened() || fs->GetGUIDName().IsEmpty())
                continue;
            CDVDServerDrive* drive = GetDrive(fs->GetGUIDName());
            if (drive == nullptr) {
                auto made = std::make_unique<CDVDServerDrive>();
                made->SetPathOrGUID(fs->GetGUIDName());
                made->SetDisplayName(fs->GetName());
                drive = made.get();
                fDrives.push_back(drive);
                fOwned.push_back(std::move(made));
                ++fChangedSeed;
            }
            drive->SetFileSystem(std::move(fs));
        }
    }
    // Walks a copy, because Unlist erases from fDrives.
    const std::vector<CDVDServerDrive*> listed = fDrives;
    for (CDVDServerDrive* drive : listed)
        if (drive->GetFileSystem() == nullptr) {
            Unlist(drive);
            ++fChangedSeed;
        }
    fDeviceListChangePending = false;
}

// Compares disc presence with the parsed flag: a disc present but not parsed is read, one parsed
// but gone is dropped, and equal values mean nothing to do.
bool CDVDVideoServer::CheckQSStorage()
{
    for (CDVDServerDrive* drive : fDrives) {
        auto* fs = dynamic_cast<CSimpleFileSystemQS*>(drive->GetFileSystem());
        if (fs == nullptr)
            continue;
        const bool inDrive = fs->GetDiscIsInDrive();
        if (inDrive == fs->GetDiscWasParsed())
            continue;
        const bool hadDisc = drive->GetDisc() != nullptr;
        drive->SetDisc(nullptr);
        fs->StopAccess(true);
        const int32_t access = inDrive ? fs->StartAccess() : kNoErr;
        if (inDrive && access == kNoErr) {
            std::unique_ptr<CDVDVideoDisc> disc = ParseDisc(*fs);
            // Noted before the move, which leaves disc empty whatever was read.
            const bool none = !disc;
            drive->SetDisc(std::move(disc));
            // A DVD-Video disc stays held by the server; any other disc is given back at once.
            fs->StopAccess(none);
        }
        // A drive that someone else holds (a recorder writing) is asked again later.
        if (access != kErrFileBusy)
            fs->SetDiscWasParsed(inDrive);
        // Stops at the first drive whose disc came, went or was replaced; the drives after it wait
        // for the next check. A disc that is not DVD-Video changes nothing for clients, so the
        // loop goes on.
        if (hadDisc || drive->GetDisc() != nullptr)
            return true;
    }
    return false;
}

bool CDVDVideoServer::CheckVirtualDiscsFromVolumes()
{
    std::vector<platform::VolumeInfo> volumes;
    // A failed listing says nothing about the volumes, so the drives stay as they are.
    if (platform::ListVolumes(volumes) != kNoErr)
        return false;
    // A disc that a listed drive holds and that this program has also mounted is the drive's.
    std::vector<std::string> drivesMedia;
    for (CDVDServerDrive* drive : fDrives)
        if (auto* fs = dynamic_cast<CSimpleFileSystemQS*>(drive->GetFileSystem()); fs && drive->GetDisc())
            if (std::string point = fs->GetMediumMountPoint(); !point.empty())
                drivesMedia.push_back(std::move(point));
    std::vector<std::string> current;
    for (const platform::VolumeInfo& volume : volumes)
        if (MayHoldDVDVideo(volume) &&
            std::find(drivesMedia.begin(), drivesMedia.end(), volume.mountPoint) == drivesMedia.end())
            current.push_back(volume.mountPoint);
    // Only the sorted copy is compared and remembered, so a mere change of order is no change;
    // current keeps the system's order for the drives added below.
    std::vector<std::string> sorted = current;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == fKnownVolumes)
        return false;
    // Remembered before the volumes are read, so one without DVD-Video is not tried again until
    // the set of volumes changes.
    fKnownVolumes = sorted;

    bool changed = false;
    const std::vector<CDVDServerDrive*> listed = fDrives;
    for (CDVDServerDrive* drive : listed) {
        CSimpleFileSystemDVDServer* fs = drive->GetFileSystem();
        std::string location;
        if (fs == nullptr || fs->GetType() != kSimpleFileSystemVolume || !fs->GetLocation(location))
            continue;
        // Listed volumes are struck from current, so only new ones remain. If A and B were listed
        // and B and C are mounted now, A is unlisted, B stays untouched and C is read.
        if (const auto found = std::find(current.begin(), current.end(), location); found != current.end()) {
            current.erase(found);
        } else {
            Unlist(drive);
            changed = true;
        }
    }
    for (const std::string& mountPoint : current) {
        auto fs = std::make_unique<CSimpleFileSystemBigFile>(kSimpleFileSystemVolume, mountPoint);
        if (fs->StartAccess() != kNoErr)
            continue;
        std::unique_ptr<CDVDVideoDisc> disc = ParseDisc(*fs);
        // Access ends whether or not a disc was found, before the file system is handed to a drive
        // or discarded.
        fs->StopAccess(false);
        if (!disc)
            continue;
        CDVDServerDrive* drive = AddDriveFromPath(mountPoint, kSimpleFileSystemVolume, std::move(fs));
        drive->SetDisc(std::move(disc));
        changed = true;
    }
    return changed;
}

void CDVDVideoServer::AddMovieSubfolders()
{
    if (fMoviesPath.empty())
        return;
    std::error_code error;
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(fMoviesPath, error)) {
        const std::string name = entry.path().filename().string();
        // Hidden folders are nobody's discs; a VIDEO_TS folder right in the Movies folder is its drive's.
        if (!name.starts_with('.') && !HasVideoTSName(name) && entry.is_directory(error))
            folders.push_back(entry.path().string());
    }
    // In name order, as the folders show elsewhere.
    std::sort(folders.begin(), folders.end());
    for (const std::string& path : folders) {
        // A folder is remembered only once it holds a VIDEO_TS folder, so one that is still being
        // filled is looked at again on the next pass, while a remembered one gets no second drive.
        if (std::find(fMovieSubfolders.begin(), fMovieSubfolders.end(), path) != fMovieSubfolders.end() ||
            !HoldsVideoTS(path))
            continue;
        fMovieSubfolders.push_back(path);
        // Its disc is read by the folder check that follows, which tells the clients.
        AddDriveFromPath(path, kSimpleFileSystemFolder, nullptr);
    }
}

// Reads again only folders marked dirty and compares discs by unique id, with 0 standing for no
// disc.
bool CDVDVideoServer::CheckVirtualDiscsFromFolders()
{
    bool changed = false;
    for (CDVDServerDrive* drive : fDrives) {
        CSimpleFileSystemDVDServer* fs = drive->GetFileSystem();
        if (fs == nullptr || fs->GetType() != kSimpleFileSystemFolder || !fs->IsDirty())
            continue;
        std::unique_ptr<CDVDVideoDisc> disc = ParseDisc(*fs);
        fs->StopAccess(false);
        const int64_t newID = disc ? int64_t(disc->GetUniqueID()) : 0;
        const int64_t oldID = drive->GetDisc() ? int64_t(drive->GetDisc()->GetUniqueID()) : 0;
        // With an equal id the new parse is thrown away and the old disc object stays, so pointers
        // to it keep working.
        if (newID != oldID) {
            drive->SetDisc(std::move(disc));
            changed = true;
        }
        fs->SetDirty(false);
    }
    return changed;
}
