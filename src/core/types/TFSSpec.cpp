/*
 * Names file system items by volume number, folder number and name, and converts between that
 * form, POSIX paths, colon-separated paths and URLs. An existing folder is held as itself with an
 * empty name, other items as their parent folder plus a name; the Init methods and Normalize bring
 * a spec into this form. On the way they record each folder's path in a cache shared by the whole
 * process and guarded by one mutex. FindFolder reads it back, so a bare folder number, the root's
 * aside, leads to a path only once that folder has been recorded.
 */
#include "core/types/TFSSpec.h"

#include "core/types/FilesInternal.h"
#include "core/types/TCFURL.h"
#include "core/types/UFSSpec.h"

#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace files_internal;

namespace files_internal {

namespace {

// Whether an absolute path is one that normalising leaves as it is: no empty, "." or ".." component, a
// slash at the end aside. Most paths are, and normalising costs a list of components and a copy of each.
bool IsNormal(std::string_view path)
{
    if (path.empty() || path[0] != '/')
        return false;
    for (size_t start = 1; start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        // For "/a/" this steps past the end and the loop stops, so one slash at the end is
        // accepted. In "/a//b" the second part starts on a slash, is empty and fails.
        start = end + 1;
    }
    return true;
}

}  // namespace

// Works on the text alone: the item need not exist and links are not followed, so "/a/../b"
// becomes "/b" even where "/a" is a link. A relative path is taken from the current folder.
std::string CleanPath(std::string_view path)
{
    if (IsNormal(path)) {
        std::string text(path);
        // There is at most one slash to remove, since IsNormal turns down "/a//".
        if (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
    std::filesystem::path result(path);
    if (result.is_relative()) {
        std::error_code error;
        result = std::filesystem::current_path(error) / result;
    }
    std::string text = result.lexically_normal().string();
    // Normalising can leave a slash of its own: "/a/b/.." becomes "/a/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The root is its own parent, so callers that need a real parent test for "/" themselves.
std::string ParentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Made in one allocation: every path of a file spec is joined anew.
    const bool slashed = folder.empty() || folder.back() == '/';
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(slashed ? "" : "/").append(name);
    return path;
}

// A "/" within a name is written as ":" on disk, so "a/b" becomes "a:b" and stays one component.
// GetFullPath turns it back.
std::string NameComponent(const std::string& name)
{
    std::string component = name;
    for (char& c : component)
        if (c == '/')
            c = ':';
    // Neither may step out of the folder.
    if (component == "." || component == "..")
        component.replace(0, component.size(), component.size(), '_');
    return component;
}

namespace {

// The mutex guards both maps. `byDevice` is rebuilt as a whole from the mounted volumes, while
// `folders` keeps the last path recorded for a volume and folder number. Such a path may be out of
// date, so FindFolder tests it before use.
struct VolumeCache {
    std::mutex mutex;
    std::map<uint64_t, platform::VolumeInfo> byDevice;
    std::map<std::pair<int16_t, uint32_t>, std::string> folders;
};

VolumeCache& Cache()
{
    // Made on first use, which the language keeps to one thread, so static objects elsewhere may
    // use it during start-up.
    static VolumeCache cache;
    return cache;
}

// The caller must hold the cache's mutex. If the volumes cannot be listed, the old entries stay.
void RefreshVolumes(VolumeCache& cache)
{
    std::vector<platform::VolumeInfo> volumes;
    if (platform::ListVolumes(volumes) != 0)
        return;
    cache.byDevice.clear();
    for (auto& volume : volumes)
        cache.byDevice.emplace(volume.device, volume);
}

}  // namespace

int16_t VolumeRefOf(const std::string& path, uint64_t device)
{
    VolumeCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        auto found = cache.byDevice.find(device);
        if (found == cache.byDevice.end()) {
            // An unknown device may belong to a volume mounted since the last listing, so the list
            // is read once more before the path itself is asked about.
            RefreshVolumes(cache);
            found = cache.byDevice.find(device);
        }
        if (found != cache.byDevice.end())
            return found->second.refNum;
    }
    // The first lock has ended by now. The mutex cannot be taken twice by one thread, and the
    // system is asked without holding up others. An answer of 0 at the end means that no volume
    // was found.
    platform::VolumeInfo volume;
    if (platform::GetVolumeOf(path, volume) == 0) {
        std::lock_guard lock(cache.mutex);
        cache.byDevice[volume.device] = volume;
        return volume.refNum;
    }
    return 0;
}

std::string MountPointOf(int16_t volume)
{
    platform::VolumeInfo info;
    // 0 is what VolumeRefOf gives for an unknown volume, so it has no mount point.
    if (volume == 0 || platform::GetVolume(volume, info) != 0)
        return {};
    return info.mountPoint;
}

// `path` must be clean already: it is compared as text with the cleaned mount point, and "/a/"
// would not match "/a".
bool IsMountPoint(const std::string& path)
{
    // Most paths are no mount point, and the system says so without the mount table being read.
    bool root = false;
    if (platform::IsMountRoot(path, root) == kNoErr && !root)
        return false;
    platform::VolumeInfo volume;
    return platform::GetVolumeOf(path, volume) == 0 && CleanPath(volume.mountPoint) == path;
}

uint32_t FolderIDOf(const std::string& path, const platform::ItemInfo& info)
{
    // A mount point gets the root's number whatever its inode, so a folder number means something
    // only together with its volume.
    if (path == "/" || IsMountPoint(path))
        return kRootFolderID;
    // Only the low 32 bits are kept: inode 0x112345678 gives 0x12345678.
    uint32_t id = static_cast<uint32_t>(info.inode);
    // The low numbers have fixed meanings; an inode that lands on one moves out of their way.
    if (id <= kRootFolderID)
        id |= 0x80000000u;
    return id;
}

void RememberFolder(int16_t volume, uint32_t folderID, const std::string& path)
{
    // The root needs no entry, because FindFolder takes its path from the volume's mount point.
    if (folderID == kRootFolderID)
        return;
    VolumeCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.folders[{volume, folderID}] = path;
}

std::string FindFolder(int16_t volume, uint32_t folderID)
{
    if (folderID == kRootFolderID)
        return MountPointOf(volume);
    // The path is copied out under the lock and tested after it is released, since VolumeRefOf
    // below takes the same mutex.
    std::string path;
    {
        VolumeCache& cache = Cache();
        std::lock_guard lock(cache.mutex);
        const auto found = cache.folders.find({volume, folderID});
        if (found == cache.folders.end())
            return {};
        path = found->second;
    }
    // The folder may have moved or gone since; only a path that still leads to it counts.
    platform::ItemInfo info;
    if (platform::GetItemInfo(path, info) != 0 || info.kind != platform::ItemKind::kFolder ||
        VolumeRefOf(path, info.device) != volume || FolderIDOf(path, info) != folderID)
        return {};
    return path;
}

}  // namespace files_internal

namespace {

// The item itself, a link not followed.
bool Describe(const std::string& path, platform::ItemInfo& info)
{
    // An empty path, which a spec with an unknown folder gives, counts as no item.
    return !path.empty() && platform::GetItemInfo(path, info, false) == 0;
}

bool IsURLText(std::string_view text)
{
    const size_t colon = text.find(':');
    const size_t slash = text.find('/');
    const size_t scheme = text.find("://");
    return colon != std::string_view::npos && slash != std::string_view::npos &&
           scheme != std::string_view::npos && colon < slash && colon == scheme;
}

// The local path of a file URL; empty for text that is not one.
std::string PathOfFileURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    // A file URL that names another host leads to nothing here and gives the empty string.
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return {};
    const std::string path = url.toLocalFile().toStdString();
    return path.empty() || path.front() != '/' ? std::string() : path;
}

FSRef MakeRef(const std::string& path, const platform::ItemInfo& info)
{
    return FSRef{path, info.device, info.inode};
}

}  // namespace

TFSSpec::TFSSpec() = default;

TFSSpec::TFSSpec(const TFSSpec& other) = default;

TFSSpec& TFSSpec::operator=(const TFSSpec& other) = default;

TFSSpec::TFSSpec(int16_t volume, uint32_t folderID, const TCFString& name)
    : fVolume(volume), fFolderID(folderID), fName(name)
{
    // The path must be found before Normalize, which does nothing without it. For a folder not in
    // the cache the path stays empty: the spec keeps its numbers and name but leads to no item.
    fFolderPath = FindFolder(volume, folderID);
    Normalize();
}

TFSSpec::TFSSpec(int16_t volume, uint32_t folderID) : fVolume(volume), fFolderID(folderID)
{
    fFolderPath = FindFolder(volume, folderID);
}

TFSSpec::TFSSpec(const FSRef& item)
{
    InitFromFSRef(item);
}

TFSSpec::TFSSpec(const FSRef& parent, const TCFString& name)
{
    InitFromParentRefAndName(parent, name);
}

TFSSpec::TFSSpec(const FSSpec& spec)
{
    fVolume = spec.vRefNum;
    fFolderID = static_cast<uint32_t>(spec.parID);
    fName = TCFString(spec.name.data());
    fFolderPath = FindFolder(fVolume, fFolderID);
    // GetFSSpec writes a folder as its parent and name; this turns that pair back into the folder
    // itself.
    Normalize();
}

// A URL that names no local file counts as a missing file here, whereas the constructor from text
// answers kErrParam for it.
TFSSpec::TFSSpec(const TCFURL& url)
{
    if (url.IsEmpty())
        LException::Throw(kErrFileNotFound);
    const std::string path = PathOfFileURL(url.AbsoluteURL().GetString().Ref());
    if (path.empty())
        LException::Throw(kErrFileNotFound);
    InitFromPath(CleanPath(path));
}

TFSSpec::TFSSpec(const char* pathOrURL)
{
    const std::string_view text = pathOrURL ? pathOrURL : "";
    if (text.empty())
        LException::Throw(kErrParam);
    if (IsURLText(text)) {
        const std::string path = PathOfFileURL(QString::fromUtf8(text.data(), qsizetype(text.size())));
        if (path.empty())
            LException::Throw(kErrParam);
        try {
            InitFromPath(CleanPath(path));
        } catch (const LException& failure) {
            // A URL whose item and folder are both missing is no usable URL.
            LException::Throw(failure.GetErrorCode() == kErrFileNotFound ? kErrParam
                                                                         : failure.GetErrorCode());
        }
        return;
    }
    InitFromPath(CleanPath(text));
}

TFSSpec TFSSpec::FromPOSIXPath(std::string_view path)
{
    const std::string text(path);
    if (text.empty())
        LException::Throw(kErrParam);
    TFSSpec spec;
    spec.InitFromPath(CleanPath(text));
    return spec;
}

// Answers an empty spec where FromPOSIXPath throws. Exists is still needed, because FromPOSIXPath
// also accepts a new item in an existing folder.
TFSSpec TFSSpec::FromExistingPOSIXPath(std::string_view path)
{
    try {
        TFSSpec spec = FromPOSIXPath(path);
        if (spec.Exists())
            return spec;
    } catch (const LException&) {
    }
    return {};
}

// With a volume "Disk" mounted at "/Volumes/Disk", "Disk:Folder:a/b" becomes
// "/Volumes/Disk/Folder/a:b". A path that starts with a colon names no volume and is refused. If
// two volumes share the name, the first one listed is taken.
TFSSpec TFSSpec::FromHFSPath(const TCFString& path)
{
    const std::string text = path.UTF8();
    const size_t colon = text.find(':');
    if (text.empty() || colon == 0)
        LException::Throw(kErrParam);
    // Without a colon the whole text is the volume's name, so "Disk" and "Disk:" both give the
    // mount point.
    const std::string volumeName = text.substr(0, colon);
    std::vector<platform::VolumeInfo> volumes;
    Check(platform::ListVolumes(volumes));
    std::string posix;
    for (const auto& volume : volumes)
        if (volume.name == volumeName) {
            posix = CleanPath(volume.mountPoint);
            break;
        }
    if (posix.empty())
        LException::Throw(kErrNoSuchVolume);
    if (colon != std::string::npos) {
        std::string rest = text.substr(colon + 1);
        if (!rest.empty() && rest.back() == ':')
            rest.pop_back();
        size_t start = 0;
        // `start` may equal the size so that an empty last component is seen too: "Disk:a::" loses
        // one colon above, leaving "a:", and the empty part after it is refused.
        while (!rest.empty() && start <= rest.size()) {
            const size_t end = std::min(rest.find(':', start), rest.size());
            std::string component = rest.substr(start, end - start);
            // An empty component means "the folder above" in this notation, which a stored path never needs.
            if (component.empty())
                LException::Throw(kErrParam);
            for (char& c : component)
                if (c == '/')
                    c = ':';
            posix = JoinPath(posix, component);
            start = end + 1;
        }
    }
    return FromPOSIXPath(posix);
}

// `path` must be absolute and clean, since the folder and name of a new item are split off as
// text.
void TFSSpec::InitFromPath(const std::string& path)
{
    platform::ItemInfo info;
    if (Describe(path, info)) {
        InitFromFSRef(MakeRef(path, info));
        return;
    }
    // A new item: its folder must exist.
    const std::string folder = ParentPath(path);
    platform::ItemInfo folderInfo;
    if (path == "/" || platform::GetItemInfo(folder, folderInfo) != 0)
        LException::Throw(kErrFileNotFound);
    InitFromParentRefAndName(MakeRef(folder, folderInfo),
                             TCFString(LastComponent(path), kCFStringEncodingUTF8));
}

void TFSSpec::InitFromFSRef(const FSRef& ref)
{
    // The item is looked up afresh by its path; the device and inode stored in the reference are
    // not compared.
    platform::ItemInfo info;
    if (!Describe(ref.path, info))
        LException::Throw(kErrFileNotFound);
    const std::string path = CleanPath(ref.path);
    if (info.kind == platform::ItemKind::kFolder) {
        fVolume = VolumeRefOf(path, info.device);
        fFolderID = FolderIDOf(path, info);
        fName = TCFString();
        fFolderPath = path;
        RememberFolder(fVolume, fFolderID, path);
        return;
    }
    if (path == "/")
        LException::Throw(kErrFileNotFound);
    const std::string folder = ParentPath(path);
    platform::ItemInfo folderInfo;
    Check(platform::GetItemInfo(folder, folderInfo));
    fVolume = VolumeRefOf(folder, folderInfo.device);
    fFolderID = FolderIDOf(folder, folderInfo);
    fName = TCFString(LastComponent(path), kCFStringEncodingUTF8);
    fFolderPath = folder;
    RememberFolder(fVolume, fFolderID, folder);
}

void TFSSpec::InitFromParentRefAndName(const FSRef& parent, const TCFString& name)
{
    platform::ItemInfo info;
    if (platform::GetItemInfo(parent.path, info) != 0)
        LException::Throw(kErrFileNotFound);
    if (info.kind != platform::ItemKind::kFolder)
        LException::Throw(kErrParam);
    const std::string folder = CleanPath(parent.path);
    fVolume = VolumeRefOf(folder, info.device);
    fFolderID = FolderIDOf(folder, info);
    fName = name;
    fFolderPath = folder;
    RememberFolder(fVolume, fFolderID, folder);
    // Comes last because it needs the folder path and the name. The name may belong to no item
    // yet, but if it is a folder the spec becomes that folder.
    Normalize();
}

// Gives an existing folder one form, so that operator== can compare the fields: "/a" with the name
// "b" becomes "/a/b" with an empty name. A file, a missing item or an unknown parent folder leaves
// the spec unchanged.
void TFSSpec::Normalize()
{
    if (fFolderPath.empty() || fName.IsEmpty())
        return;
    const std::string path = JoinPath(fFolderPath, NameComponent(fName.UTF8()));
    platform::ItemInfo info;
    if (!Describe(path, info) || info.kind != platform::ItemKind::kFolder)
        return;
    fVolume = VolumeRefOf(path, info.device);
    fFolderID = FolderIDOf(path, info);
    fName = TCFString();
    fFolderPath = path;
    RememberFolder(fVolume, fFolderID, path);
}

// Describes the folder that fFolderID stands for. For a spec that is itself a folder this is the
// folder, not the one above it, which GetParentFSRef gives. `ref` is changed only on success.
int32_t TFSSpec::GetParIDFSRef(FSRef& ref) const
{
    platform::ItemInfo info;
    if (fFolderPath.empty() || platform::GetItemInfo(fFolderPath, info) != 0)
        return kErrFileNotFound;
    ref = MakeRef(fFolderPath, info);
    return kNoErr;
}

std::string TFSSpec::GetPOSIXPath() const
{
    if (fFolderPath.empty())
        return {};
    return fName.IsEmpty() ? fFolderPath : JoinPath(fFolderPath, NameComponent(fName.UTF8()));
}

uint32_t TFSSpec::GetParentID() const
{
    if (!fName.IsEmpty())
        return fFolderID;
    // Above a volume's root there is only the fixed number, even when the mount point lies in a
    // folder of another volume.
    if (fFolderID == kRootFolderID)
        return kRootParentID;
    const std::string parent = ParentPath(fFolderPath);
    platform::ItemInfo info;
    if (fFolderPath.empty() || fFolderPath == "/" || platform::GetItemInfo(parent, info) != 0)
        return 0;
    return FolderIDOf(parent, info);
}

uint32_t TFSSpec::GetNodeID() const
{
    // A folder answers from its own fields without a look at the disk. A named item is looked up
    // each time, and 0 means that it does not exist.
    if (fName.IsEmpty())
        return fFolderPath.empty() ? 0 : fFolderID;
    platform::ItemInfo info;
    const std::string path = GetPOSIXPath();
    return Describe(path, info) ? FolderIDOf(path, info) : 0;
}

TCFString TFSSpec::GetName() const
{
    if (!fName.IsEmpty() || fFolderPath.empty())
        return fName;
    // The last component of "/" is empty, so the root is given its path as a name.
    if (fFolderPath == "/")
        return TCFString("/", kCFStringEncodingUTF8);
    return TCFString(LastComponent(fFolderPath), kCFStringEncodingUTF8);
}

TCFString TFSSpec::GetDisplayName() const
{
    if (IsVolume()) {
        platform::VolumeInfo volume;
        if (platform::GetVolumeOf(fFolderPath, volume) == 0 && !volume.name.empty())
            return TCFString(volume.name, kCFStringEncodingUTF8);
    }
    return GetName();
}

TCFString TFSSpec::GetFullPath(CFURLPathStyle style) const
{
    // A new item may have a path too, as long as its folder exists; GetParentFSRef is called only
    // for its throw.
    if (!Exists())
        GetParentFSRef();  // the folder must be there
    const std::string path = GetPOSIXPath();
    if (style == kCFURLPOSIXPathStyle)
        return TCFString(path, kCFStringEncodingUTF8);
    platform::VolumeInfo volume;
    Check(platform::GetVolumeOf(fFolderPath, volume));
    const std::string mount = CleanPath(volume.mountPoint);
    // With the mount point "/Volumes/Disk", "/Volumes/Disk/a:b/c" leaves "/a:b/c", and the result
    // is "Disk:a/b:c". The minimum keeps substr from throwing should the path be the shorter one.
    std::string rest = path.substr(std::min(path.size(), mount.size()));
    std::string hfs = volume.name;
    if (rest.empty())
        return TCFString(hfs + ":", kCFStringEncodingUTF8);
    // Both characters are exchanged in one pass; two replacements in turn would make them all the
    // same.
    for (char& c : rest)
        c = c == '/' ? ':' : c == ':' ? '/' : c;
    // Cutting off the mount point "/" also took the first separator: "/a/c" left "a/c", so the
    // colon after the volume's name is added here.
    if (mount == "/")
        hfs += ":";
    return TCFString(hfs + rest, kCFStringEncodingUTF8);
}

TCFString TFSSpec::GetURLText() const
{
    const std::string path = GetPOSIXPath();
    if (path.empty())
        return {};
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    QString text = url.toString(QUrl::FullyEncoded);
    if (IsFolder() && !text.endsWith('/'))
        text += '/';
    return TCFString(text);
}

bool TFSSpec::GetFSRef(FSRef& ref) const
{
    const std::string path = GetPOSIXPath();
    platform::ItemInfo info;
    if (!Describe(path, info))
        return false;
    ref = MakeRef(path, info);
    return true;
}

FSRef TFSSpec::GetFSRef() const
{
    FSRef ref;
    if (!GetFSRef(ref))
        LException::Throw(kErrFileNotFound);
    return ref;
}

// A named item's parent is the stored folder, while a folder's is one level up. The root has none
// and throws.
FSRef TFSSpec::GetParentFSRef() const
{
    FSRef folder;
    Check(GetParIDFSRef(folder));
    if (!fName.IsEmpty())
        return folder;
    if (fFolderPath == "/")
        LException::Throw(kErrFileNotFound);
    const std::string parent = ParentPath(fFolderPath);
    platform::ItemInfo info;
    Check(platform::GetItemInfo(parent, info));
    return MakeRef(parent, info);
}

FSSpec TFSSpec::GetFSSpec() const
{
    FSSpec spec;
    spec.vRefNum = fVolume;
    TCFString name = fName;
    spec.parID = static_cast<int32_t>(fFolderID);
    // The record holds a parent number and a name, so a folder is split into these two. With an
    // unknown folder path the fields go out as they are.
    if (fName.IsEmpty() && !fFolderPath.empty()) {
        spec.parID = static_cast<int32_t>(GetParentID());
        name = GetName();
    }
    // The name is cut to 31 bytes after its length byte, so a longer one does not lead back to the
    // item.
    name.PString(spec.name.data(), 31);
    return spec;
}

bool TFSSpec::Exists() const
{
    FSRef ref;
    return GetFSRef(ref);
}

bool TFSSpec::IsFolder() const
{
    platform::ItemInfo info;
    return Describe(GetPOSIXPath(), info) && info.kind == platform::ItemKind::kFolder;
}

bool TFSSpec::IsVolume() const
{
    return fName.IsEmpty() && IsFolder() && (fFolderPath == "/" || IsMountPoint(fFolderPath));
}

bool TFSSpec::IsBundle() const
{
    FSRef ref;
    return GetFSRef(ref) && UFSSpec::IsBundle(ref);
}

// A name with a dot in front is enough, even for an item that does not exist. The Finder flag is
// read only for existing items.
bool TFSSpec::IsInvisible() const
{
    const TCFString name = GetName();
    if (name.HasPrefix(TCFString(".", kCFStringEncodingUTF8)))
        return true;
    FInfo info;
    return Exists() && UFSSpec::GetFinderInfo(*this, info) == 0 && (info.fdFlags & kFinderFlagIsInvisible);
}

UTCDateTime UTCDateTimeFromUnixNanoseconds(int64_t nanoseconds)
{
    int64_t seconds = nanoseconds / 1000000000;
    int64_t rest = nanoseconds % 1000000000;
    // Division rounds toward zero, but the fraction may not be negative: -1 nanosecond gives 0
    // seconds and a rest of -1, which becomes second -1 and a rest of 999999999.
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    // Times before 1904 become 0 seconds. The count is then split into its upper 16 and lower 32
    // bits.
    const int64_t since1904 = std::max<int64_t>(0, seconds + kSecondsFrom1904To1970);
    UTCDateTime date;
    date.highSeconds = static_cast<uint16_t>(since1904 >> 32);
    date.lowSeconds = static_cast<uint32_t>(since1904);
    // The fraction counts 65536ths of a second: a rest of 500000000 gives 32768. The largest rest
    // gives 65535, so it always fits in 16 bits.
    date.fraction = static_cast<uint16_t>((rest << 16) / 1000000000);
    return date;
}

UTCDateTime TFSSpec::GetModificationDate() const
{
    platform::ItemInfo info;
    if (!Describe(GetPOSIXPath(), info))
        return {};
    return UTCDateTimeFromUnixNanoseconds(info.modifiedNanoseconds);
}

uint32_t TFSSpec::GetFileCreator() const
{
    FInfo info;
    // Folders share one fixed creator, given only while the folder still exists.
    if (fName.IsEmpty() && !fFolderPath.empty())
        return IsFolder() ? kFolderCreator : 0;
    return UFSSpec::GetFinderInfo(*this, info) == 0 ? info.fdCreator : 0;
}

uint32_t TFSSpec::GetFileType() const
{
    // Unlike GetFileCreator, this does not look at the disk, so even an empty spec answers
    // kFolderType.
    if (fName.IsEmpty())
        return kFolderType;
    FInfo info;
    return UFSSpec::GetFinderInfo(*this, info) == 0 ? info.fdType : 0;
}

bool TFSSpec::operator==(const TFSSpec& other) const
{
    // The folder path takes no part; the numbers and the exact spelling of the name decide.
    return fVolume == other.fVolume && fFolderID == other.fFolderID && fName == other.fName;
}

// Does not call Normalize: a name that belongs to an existing folder stays a name, and the spec is
// then not equal to one made from that folder's path.
void TFSSpec::SetName(const TCFString& name)
{
    fName = name;
}

bool FinderCompareNames::operator()(const TFSSpec& a, const TFSSpec& b) const
{
    // The strict comparison keeps names apart that differ only in case or leading zeros. Folders
    // play no part, so two items of the same name in different folders count as equivalent in a
    // sorted set or map.
    return a.GetName().FinderCompareTo(b.GetName(), true) < 0;
}
