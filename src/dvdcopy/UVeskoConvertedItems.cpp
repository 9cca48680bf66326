#include "dvdcopy/UVeskoConvertedItems.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXTimeStamp.h"
#include "core/types/Formatting.h"
#include "core/types/UFSSpec.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Resources.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kWriteTestName[] = "dummy.tmp";
// Held (flock) by every run of the window while it runs; hidden, so no listing takes it for an item.
constexpr char kClaimName[] = ".quilvar-in-use";
// This run's share of the folder: the descriptor its lock is held on, -1 before it is taken; and
// whether the run takes one at all (the window does; tools work in folders of their own).
int sClaim = -1;
bool sClaimWanted = false;
constexpr int32_t kMaxWalkDepth = 1000;
// Folders whose names players look for; they stay even when emptied.
constexpr const char* kKeptFolderNames[] = {"VIDEO_TS", "DIVX", "MPEG4"};

struct State {
    std::mutex mutex;
    TFSSpec folder;
    bool resolved = false;
    std::vector<std::pair<int16_t, TFSSpec>> tempFolders;  // by volume; never removed in a run
};

State& Shared()
{
    static State state;
    return state;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

TCFString FolderName()
{
    return TCFString(kConvertedItemsNamesList, kConvertedItemsFolderName);
}

void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

bool IsFolder(const std::string& path)
{
    platform::ItemInfo info;
    return platform::GetItemInfo(path, info, false) == kNoErr && info.kind == platform::ItemKind::kFolder;
}

void MakeFolder(const std::string& path)
{
    if (!IsFolder(path))
        Check(platform::MakeFolders(path, 0700));
}

bool IsTemporaryName(const TCFString& name)
{
    return name.HasSuffix(TCFString(kTemporarySuffix));
}

bool IsThisRunsTempFolder(const std::string& path)
{
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return std::any_of(state.tempFolders.begin(), state.tempFolders.end(),
                       [&](const auto& entry) { return entry.second.GetPOSIXPath() == path; });
}

int FolderDepth(const std::string& path)
{
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

// What the leftovers sweep deletes below a temporary folder: everything changed before the cutoff, and
// every temporary item. Links are listed as items, never followed.
void CollectOld(const std::string& folder, int32_t depth, int64_t cutoff, std::vector<std::string>& list)
{
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(folder, entries);
    for (const platform::FolderEntry& entry : entries) {
        const std::string path = Join(folder, entry.name);
        platform::ItemInfo info;
        if (platform::GetItemInfo(path, info, false) != kNoErr)
            continue;
        if (IsTemporaryName(TCFString(entry.name, kCFStringEncodingUTF8)) ||
            info.modifiedNanoseconds < cutoff)
            list.push_back(path);
        if (info.kind == platform::ItemKind::kFolder && depth > 0)
            CollectOld(path, depth - 1, cutoff, list);
    }
}

}  // namespace

TFSSpec UVeskoConvertedItems::GetDefaultConvertedItemsFolder(int16_t volume)
{
    // On the start-up volume the folder is the one every converter of the program falls back on: in
    // the user's videos folder.
    std::string path;
    if (volume == 0) {
        try {
            path = UMediaConvertedItems::GetDefaultFolder();
            if (platform::MakeFolders(std::filesystem::path(path).parent_path().string(), 0755) != kNoErr)
                path.clear();
        } catch (const LException&) {
            path.clear();
        }
    }
    if (path.empty()) {
        platform::VolumeInfo info;
        Check(platform::GetVolume(volume == 0 ? int16_t(1) : volume, info));
        path = Join(info.mountPoint, FolderName().UTF8());
    }
    platform::ItemInfo info;
    if (platform::GetItemInfo(path, info, false) == kNoErr && info.kind != platform::ItemKind::kFolder)
        path = UFSSpec::MakeUniqueName(TFSSpec::FromPOSIXPath(path)).GetPOSIXPath();
    MakeFolder(path);
    return TFSSpec::FromPOSIXPath(path);
}

TFSSpec UVeskoConvertedItems::GetConvertedItemsFolder(int16_t volume)
{
    {
        State& state = Shared();
        std::lock_guard lock(state.mutex);
        if (state.resolved && IsFolder(state.folder.GetPOSIXPath()))
            return state.folder;
    }
    TFSSpec folder;
    try {
        TFSSpec stored;
        if (gPrefs && gPrefs->GetConvertedItemsFolder(stored, volume)) {
            if (UFSSpec::ItemIsInTrash(stored)) {
                folder = GetDefaultConvertedItemsFolder(0);
                gPrefs->SetConvertedItemsFolder(folder);
            } else {
                MakeFolder(stored.GetPOSIXPath());
                folder = TFSSpec::FromPOSIXPath(stored.GetPOSIXPath());
            }
        } else {
            folder = GetDefaultConvertedItemsFolder(0);
        }
    } catch (const LException&) {
        folder = GetDefaultConvertedItemsFolder(0);
    }
    {
        State& state = Shared();
        std::lock_guard lock(state.mutex);
        state.folder = folder;
        state.resolved = true;
    }
    // A run that claims the folder takes its share before it writes anything there.
    if (sClaimWanted && sClaim < 0)
        Claim();
    return folder;
}

void UVeskoConvertedItems::Change()
{
    IQuilvarAlerts* alerts = GetQuilvarAlerts();
    const TCFString prompt(platform::GetSingleString(kConvertedItemsChoosePrompt).value_or(QString()));
    TFSSpec chosen;
    if (!alerts || !alerts->ChooseFolder(prompt, chosen))
        return;
    std::string path = chosen.GetPOSIXPath();
    if (chosen.GetName() == FolderName()) {
        // The folder must take files before it is taken.
        const TFSSpec test = UFSSpec::MakeUniqueName(TFSSpec::FromPOSIXPath(Join(path, kWriteTestName)));
        UFSSpec::CreateFile(test, 0, 0);
        UFSSpec::Delete(test, true, false);
    } else {
        path = Join(path, FolderName().UTF8());
        MakeFolder(path);
    }
    const TFSSpec folder = TFSSpec::FromPOSIXPath(path);
    {
        State& state = Shared();
        std::lock_guard lock(state.mutex);
        state.folder = folder;
        state.resolved = true;
    }
    if (gPrefs)
        gPrefs->SetConvertedItemsFolder(folder);
}

TFSSpec UVeskoConvertedItems::GetItemSpec(const TCFString& name, int16_t volume)
{
    const std::string safe = name.HFSName(255).ReplaceSubstring("/", "_").UTF8();
    return TFSSpec::FromPOSIXPath(Join(GetConvertedItemsFolder(volume).GetPOSIXPath(), safe));
}

TFSSpec UVeskoConvertedItems::GetUniqueItemSpec(const TCFString& name, int16_t volume)
{
    return UFSSpec::MakeUniqueName(GetItemSpec(name, volume));
}

TFSSpec UVeskoConvertedItems::GetUniqueTempFolder(int16_t volume)
{
    const int16_t key = volume == 0 ? GetConvertedItemsFolder(0).GetVolume() : volume;
    {
        State& state = Shared();
        std::lock_guard lock(state.mutex);
        // A folder of the run that was removed is forgotten, also when another folder has since been
        // made under its name: the reference names the folder it was made for.
        std::erase_if(state.tempFolders, [key](const auto& entry) {
            const auto& [folderVolume, folder] = entry;
            return folderVolume == key && !(IsFolder(folder.GetPOSIXPath()) &&
                                            TFSSpec::FromPOSIXPath(folder.GetPOSIXPath()) == folder);
        });
        for (const auto& [folderVolume, folder] : state.tempFolders)
            if (folderVolume == key)
                return folder;
    }
    const TCFString name =
        TCFString(kConvertedItemsNamesList, kConvertedItemsTempFolderName) + TCFString(kTemporarySuffix);
    const std::string path = GetUniqueItemSpec(name, volume).GetPOSIXPath();
    Check(platform::MakeFolder(path, 0700));
    const TFSSpec folder = TFSSpec::FromPOSIXPath(path);
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.tempFolders.emplace_back(key, folder);
    return folder;
}

TFSSpec UVeskoConvertedItems::GetUniqueTempItemSpec(const TCFString& name, int16_t volume)
{
    return UFSSpec::MakeUniqueName(
        TFSSpec::FromPOSIXPath(Join(GetUniqueTempFolder(volume).GetPOSIXPath(), name.UTF8())));
}

TFSSpec UVeskoConvertedItems::MakeFileTemporary(const TFSSpec& file)
{
    TFSSpec temporary = file;
    temporary.SetName(file.GetName() + TCFString(kTemporarySuffix));
    return UFSSpec::MakeUniqueName(temporary);
}

bool UVeskoConvertedItems::MakeFilePermanent(const TFSSpec& temporaryFile, TFSSpec& permanentFile)
{
    const TCFString name = temporaryFile.GetName();
    if (!IsTemporaryName(name))
        LException::Throw(kErrParam);
    // Only the number that made the temporary name unique goes: "Show [HD]" keeps its brackets.
    TCFString permanent = name.RemoveSuffix();
    const std::string text = permanent.UTF8();
    if (const size_t open = text.rfind('[');
        open != std::string::npos && text.size() > open + 2 && text.back() == ']' &&
        text.find_first_not_of("0123456789", open + 1) == text.size() - 1)
        permanent = TCFString(text.substr(0, open), kCFStringEncodingUTF8);
    permanentFile = TFSSpec::FromPOSIXPath(Join(temporaryFile.FolderPath(), permanent.UTF8()));
    if (permanentFile.Exists())
        return false;
    try {
        permanentFile = UFSSpec::Rename(temporaryFile, permanent);
        return true;
    } catch (const LException&) {
        return false;
    }
}

bool UVeskoConvertedItems::IsInConvertedItemsFolder(const TFSSpec& item)
{
    if (!item.IsValid() || !item.Exists())
        return false;
    const std::string folder = GetConvertedItemsFolder(0).GetPOSIXPath();
    const std::string path = item.GetPOSIXPath();
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

int64_t UVeskoConvertedItems::SpaceNeeded(int64_t bytes, bool ask)
{
    const int64_t needed = bytes + bytes / 10;
    platform::VolumeInfo info;
    const int64_t available = platform::GetVolumeOf(GetConvertedItemsFolder(0).GetPOSIXPath(), info) == kNoErr
                                  ? static_cast<int64_t>(info.freeBytes)
                                  : 0;
    if (available < needed && ask) {
        const QuilvarParams params = {BytesToSmartMBString(Int64(needed), true),
                                      BytesToSmartMBString(Int64(available), true)};
        if (PresentQuilvarAlert(kAlertNotEnoughSpace, 2, params) != 1)
            LException::Throw(1);
    }
    return available;
}

bool UVeskoConvertedItems::AskTheUserForFreeingSomeDiskSpace()
{
    return PresentQuilvarAlert(kAlertFreeSomeSpace, 2) == 1;
}

bool UVeskoConvertedItems::FindFile(const TCFString& name, const TCFString& folderName, TFSSpec& found)
{
    const std::string folder = GetConvertedItemsFolder(0).GetPOSIXPath();
    const std::string top = Join(folder, name.UTF8());
    if (platform::ItemExists(top)) {
        found = TFSSpec::FromPOSIXPath(top);
        return true;
    }
    if (folderName.IsEmpty())
        return false;
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(folder, entries);
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::ItemKind::kFolder)
            continue;
        const std::string inside = Join(Join(folder, entry.name), name.UTF8());
        if (platform::ItemExists(inside)) {
            found = TFSSpec::FromPOSIXPath(inside);
            return true;
        }
    }
    return false;
}

void UVeskoConvertedItems::RemoveAllTempFilesAndFolders()
{
    try {
        const std::string folder = GetConvertedItemsFolder(0).GetPOSIXPath();
        const int64_t cutoff = LXTimeStamp::Now().Value();
        std::vector<std::string> list;
        std::vector<platform::FolderEntry> entries;
        platform::ListFolder(folder, entries);
        for (const platform::FolderEntry& entry : entries) {
            const std::string path = Join(folder, entry.name);
            if (!IsTemporaryName(TCFString(entry.name, kCFStringEncodingUTF8)) || IsThisRunsTempFolder(path))
                continue;
            list.push_back(path);
            if (entry.kind == platform::ItemKind::kFolder)
                CollectOld(path, kMaxWalkDepth, cutoff, list);
        }
        std::vector<std::string> folders;
        for (const std::string& path : list) {
            if (IsFolder(path))
                folders.push_back(path);
            else
                platform::DeleteFile(path);
        }
        std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
            return FolderDepth(a) > FolderDepth(b);
        });
        for (const std::string& path : folders) {
            const std::string name = path.substr(path.rfind('/') + 1);
            const bool kept = std::any_of(std::begin(kKeptFolderNames), std::end(kKeptFolderNames),
                                          [&](const char* keptName) { return name == keptName; });
            if (!kept && !IsThisRunsTempFolder(path))
                platform::DeleteFolder(path);  // only when empty
        }
    } catch (...) {
        LogCaught();
        // Leftovers that cannot go now go another time.
    }
}

void UVeskoConvertedItems::ClaimFolderAndRemoveLeftovers()
{
    sClaimWanted = true;
    // A folder not made yet holds nothing to remove, and is claimed when this run makes it: a new
    // user's home gets no folder from a start alone. (Asking the settings for the user's folder would
    // make the default one.) A folder chosen elsewhere is claimed when it is first used, before this
    // run writes there.
    try {
        if (IsFolder(UMediaConvertedItems::GetDefaultFolder()))
            Claim();
    } catch (const LException&) {
        LogCaught();
    }
}

void UVeskoConvertedItems::Claim()
{
    // Resolving the folder below claims it again when it had not been resolved yet.
    static bool claiming = false;
    if (sClaim >= 0 || claiming)
        return;
    claiming = true;
    const ScopeExit done([] { claiming = false; });
    try {
        const std::string folder = GetConvertedItemsFolder(0).GetPOSIXPath();
        sClaim = ::open(Join(folder, kClaimName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (sClaim < 0)
            return;
        // A run that holds the folder alone is the only one: what its temporary names hold now is what
        // killed runs left. The share is taken after the sweep, so that a run starting meanwhile waits.
        if (::flock(sClaim, LOCK_EX | LOCK_NB) == 0)
            RemoveAllTempFilesAndFolders();
        ::flock(sClaim, LOCK_SH);
    } catch (...) {
        LogCaught();
    }
}

void UVeskoConvertedItems::ResetForNewRun()
{
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.folder = TFSSpec();
    state.resolved = false;
    state.tempFolders.clear();
    if (sClaim >= 0)
        ::close(sClaim);
    sClaim = -1;
    sClaimWanted = false;
}
