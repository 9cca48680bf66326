/*
 * Lists folders and reports each entry to a functor, and resolves symbolic links and alias files
 * to the items they lead to. WalkDirectory handles a single level; DirectorySizeFunctor gets the
 * whole tree by calling it again for every folder it is given, adding to the same totals.
 * ResolveAliasFileMountOption alternates MyIsAliasFile, which classifies the current item, with
 * FollowLink, which moves one step on.
 */
#include "core/types/UDirectoryWalker.h"

#include "core/types/AliasRecord.h"
#include "core/types/FilesInternal.h"
#include "core/types/UResource.h"

#include <cerrno>
#include <unistd.h>

using namespace files_internal;

namespace {

// Also what ends a circle: two links that point at each other are given up after ten steps.
constexpr int kMaxAliasLinks = 10;

FSCatalogInfo CatalogInfo(const std::string& path, const platform::ItemInfo& info, uint32_t which)
{
    FSCatalogInfo catalog;
    catalog.isFolder = info.kind == platform::ItemKind::kFolder;
    catalog.nodeID = FolderIDOf(path, info);
    catalog.permissions = info.mode;
    catalog.owner = info.owner;
    catalog.contentModDate = UTCDateTimeFromUnixNanoseconds(info.modifiedNanoseconds);
    if (!catalog.isFolder) {
        catalog.dataLogicalSize = info.size;
        catalog.dataPhysicalSize = info.allocatedBytes;
        // The fork length takes a further call for each file, so it is fetched only when the
        // functor's WhichInfo asks for it. When that call fails, the resource sizes keep their
        // initial values.
        uint64_t fork = 0;
        if ((which & kFSCatInfoRsrcSizes) && platform::GetResourceForkLength(path, fork) == 0)
            catalog.rsrcLogicalSize = catalog.rsrcPhysicalSize = int64_t(fork);
    }
    return catalog;
}

// The item one link leads to: 0 and the new reference, or the code why not.
int32_t FollowLink(TFSSpec& spec, bool isLink)
{
    const std::string path = spec.GetPOSIXPath();
    std::string target;
    if (isLink) {
        std::vector<char> buffer(4096);
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return platform::ErrorFromErrno(errno);
        target.assign(buffer.data(), size_t(length));
        if (target.empty())
            return kErrFileNotFound;
        // A relative target counts from the link's own folder, not the working directory: "../c"
        // in /a/b/link becomes /a/b/../c before CleanPath.
        if (target.front() != '/')
            target = ParentPath(path) + "/" + target;
        target = CleanPath(target);
        // A TFSSpec may name an item that does not exist, so a dangling link has to be caught
        // here. A target that is itself a link passes, and is left to the caller's next round.
        platform::ItemInfo info;
        if (platform::GetItemInfo(target, info, false) != 0)
            return kErrFileNotFound;
        try {
            spec = TFSSpec::FromPOSIXPath(target);
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
        return kNoErr;
    }
    // An alias file: the record is the first 'alis' resource of its resource fork.
    std::vector<uint8_t> fork;
    int32_t result = platform::ReadResourceFork(path, fork);
    if (result != kNoErr)
        return result;
    platform::ResourceMap map;
    result = platform::ResourceMap::Parse(fork, map);
    if (result != kNoErr)
        return result;
    const platform::Resource* alias = map.GetIndexed(kAliasResourceType, 1);
    if (!alias)
        return kErrResourceNotFound;
    AliasRecord record;
    result = AliasRecord::Parse(alias->data, record);
    if (result != kNoErr)
        return result;
    // Resolve fills a local, so `spec` keeps its value when the record cannot be resolved.
    TFSSpec resolved;
    try {
        result = record.Resolve(nullptr, resolved);
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
    }
    if (result == kNoErr)
        spec = resolved;
    return result;
}

}  // namespace

// Returns false throughout so that the walk goes on. A subfolder that cannot be listed does not
// stop the count: the first such error is kept in fError and the totals cover the rest. A link to
// a folder is not entered but counted as a file.
bool DirectorySizeFunctor::ObjectFound(const FSRef& item, const FSCatalogInfo* info)
{
    if (info && info->isFolder) {
        ++folderCount;
        const int32_t result = UDirectoryWalker::WalkDirectory(item, this);
        if (result != kNoErr && fError == kNoErr)
            fError = result;
        return false;
    }
    if (info) {
        totalBytes += info->dataLogicalSize + info->rsrcLogicalSize;
        ++fileCount;
    }
    return false;
}

// A null functor or an item that is not an existing folder gives kNoErr with nothing visited, so
// success does not prove that a walk took place.
int32_t UDirectoryWalker::Walk(const TFSSpec& item, FSObjectFunctor* functor)
{
    FSRef ref;
    if (!functor || !item.IsFolder() || !item.GetFSRef(ref))
        return kNoErr;
    return WalkDirectory(ref, functor);
}

int32_t UDirectoryWalker::WalkDirectory(const FSRef& folder, FSObjectFunctor* functor)
{
    std::vector<platform::FolderEntry> entries;
    const int32_t result = platform::ListFolder(folder.path, entries);
    if (result != kNoErr || !functor)
        return result;
    const uint32_t which = functor->WhichInfo();
    for (const auto& entry : entries) {
        if (entry.name.rfind("._", 0) == 0)
            continue;  // side files belong to their items
        const std::string path = JoinPath(folder.path, entry.name);
        platform::ItemInfo info;
        if (platform::GetItemInfo(path, info, false) != 0)
            continue;  // gone since the listing
        const FSCatalogInfo catalog = CatalogInfo(path, info, which);
        // True from the functor ends this folder's loop only, and the result is still kNoErr.
        // `catalog` lives for one turn, so the functor must not keep the pointer.
        if (functor->ObjectFound(FSRef{path, info.device, info.inode}, &catalog))
            break;
    }
    return kNoErr;
}

int32_t MyIsAliasFile(const TFSSpec* spec, bool* isAlias, bool* isFolder)
{
    if (!spec || !isAlias || !isFolder)
        return kErrParam;
    *isAlias = false;
    *isFolder = false;
    platform::ItemInfo info;
    const std::string path = spec->GetPOSIXPath();
    if (path.empty() || platform::GetItemInfo(path, info, false) != 0)
        return kErrFileNotFound;
    if (info.kind == platform::ItemKind::kFolder) {
        *isFolder = true;
        return kNoErr;
    }
    if (info.kind == platform::ItemKind::kLink) {
        *isAlias = true;
        return kNoErr;
    }
    // The item is known to exist: its Finder information straight from the side file.
    platform::FinderInfo finder{};
    // The flags follow the type and creator, big-endian.
    if (platform::ReadFinderInfo(path, finder) == kNoErr &&
        ((finder[8] << 8 | finder[9]) & kFinderFlagIsAlias))
        *isAlias = true;
    // Finder information that cannot be read leaves the item a plain file and is no error.
    return kNoErr;
}

int32_t ResolveAliasFileMountOption(TFSSpec* spec, bool resolveChains, bool* targetIsFolder, bool* wasAliased,
                                    bool)
{
    if (!spec || !targetIsFolder || !wasAliased)
        return kErrParam;
    const TFSSpec original = *spec;
    *targetIsFolder = false;
    *wasAliased = false;
    for (int followed = 0; followed <= kMaxAliasLinks; ++followed) {
        bool isAlias = false;
        bool isFolder = false;
        int32_t result = MyIsAliasFile(spec, &isAlias, &isFolder);
        if (followed == 0)
            *wasAliased = isAlias;
        *targetIsFolder = isFolder;
        if (result != kNoErr || !isAlias) {
            // On the first round nothing has been followed, so `spec` still equals `original`.
            if (result != kNoErr && followed > 0)
                *spec = original;
            return result;
        }
        // The last round only classifies: ten links ending in a file succeed, while an eleventh
        // restores the original and gives kErrFileNotFound, with wasAliased still true.
        if (followed == kMaxAliasLinks)
            break;
        platform::ItemInfo info;
        platform::GetItemInfo(spec->GetPOSIXPath(), info, false);
        result = FollowLink(*spec, info.kind == platform::ItemKind::kLink);
        if (result != kNoErr) {
            *spec = original;
            return result;
        }
        // With one step wanted, no further round classifies the target, so its folder state is
        // asked for here. The target may itself be an alias.
        if (!resolveChains) {
            *targetIsFolder = spec->IsFolder();
            return kNoErr;
        }
    }
    *spec = original;
    *targetIsFolder = false;
    return kErrFileNotFound;
}
