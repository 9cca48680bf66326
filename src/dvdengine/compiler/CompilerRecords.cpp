/*
 * Copies and frees cached titles and compilations, and removes the files they own. Two counts
 * govern a cached title: its own references decide when the object goes, and a counter shared by a
 * title and its clones decides when the storage or copied files go. A clone gets its own VOBU
 * nodes and chains but joins the family's file counter as its last step. A compilation holds one
 * reference on each of its titles and gives it back when destroyed, after its stream chain.
 */
#include "dvdengine/compiler/CompilerRecords.h"

#include "core/threads/LXThread.h"
#include "dvdengine/FileLayer.h"
#include "dvdengine/remux/VobuList.h"

#include <unordered_map>

namespace dvdengine {

std::wstring VobFileNames::Part(int part) const
{
    std::wstring name = L"VTS_";
    // Only the last two digits of the title set are used: title set 7, part 2 gives VTS_07_2.VOB.
    name += static_cast<wchar_t>(L'0' + titleSet / 10 % 10);
    name += static_cast<wchar_t>(L'0' + titleSet % 10);
    name += L'_';
    name += static_cast<wchar_t>(L'0' + part % 10);
    name += L".VOB";
    if (folder.empty())
        return name;
    std::wstring path = folder;
    if (path.back() != L'/' && path.back() != L'\\')
        path += L'/';
    return path + name;
}

CVOBUExt* CCachedTitle::AppendVOBU()
{
    // The node belongs to vobuNodes, so the list is freed with that allocator and never node by
    // node.
    CVOBUExt* node = vobuNodes->Take();
    CVOBU* tail = vobus;
    while (tail && tail->next)
        tail = tail->next;
    if (tail) {
        tail->next = node;
        node->prev = tail;
    } else {
        vobus = node;
    }
    return node;
}

CCachedTitle* CCachedTitle::Clone() const
{
    auto* copy = new CCachedTitle;
    copy->kind = kind;
    copy->processingFlags = processingFlags;
    copy->aspectCode = aspectCode;
    copy->frameDuration = frameDuration;
    copy->sourcePath = sourcePath;
    copy->vobFiles = vobFiles;
    copy->fileToDelete = fileToDelete;
    // Copied without a reference of its own: the whole family shares one, which the last owner
    // releases.
    copy->storage = storage;
    copy->attributes = attributes;
    copy->sourceTitle = sourceTitle;
    copy->sourceTitleSet = sourceTitleSet;
    copy->angleMask = angleMask;
    copy->audioMask = audioMask;
    copy->subpictureMask = subpictureMask;
    copy->audioNumbers = audioNumbers;
    copy->audioPackIds = audioPackIds;
    copy->keepStart = keepStart;
    copy->keepEnd = keepEnd;
    copy->readThrough = readThrough;
    copy->size = size;
    copy->playTime = playTime;
    copy->rate = rate;
    copy->scheduledSize = scheduledSize;
    copy->audioShare = audioShare;
    copy->videoShare = videoShare;
    copy->compressible = compressible;
    copy->written = written;
    copy->conversion.store(conversion.load());

    // The copy's nodes stand where the originals stood, so cells are re-pointed by position.
    std::unordered_map<const CVOBU*, CVOBUExt*> moved;
    CVOBU* previous = nullptr;
    for (auto* node = static_cast<const CVOBUExt*>(vobus); node; node = node->Next()) {
        CVOBUExt* to = copy->vobuNodes->Take();
        node->Clone(*to);
        to->prev = previous;
        if (previous)
            previous->next = to;
        else
            copy->vobus = to;
        previous = to;
        // Remembers which new node replaces which old one; the copied chains still point at the
        // original's nodes until the cells are changed below.
        moved[node] = to;
    }
    if (pgcs) {
        copy->pgcs = std::make_unique<CPGCI_LU>(pgcs.get());
        const auto find = [&](CVOBUExt* node) -> CVOBUExt* {
            auto found = moved.find(node);
            return found == moved.end() ? nullptr : found->second;
        };
        for (auto& srp : copy->pgcs->pgcs) {
            for (CC_PBI& cell : srp->pgc.cells) {
                CVOBUExt* first = find(cell.firstVOBU);
                CVOBUExt* last = find(cell.lastVOBU);
                // A cell whose first or last VOBU is not in the title's list cannot be re-pointed,
                // so the copy is given up.
                if (!first || !last) {
                    // The copy counts as the only owner of its files here, so its destructor would
                    // release the storage or delete the files the original still uses. Clearing
                    // the storage and both names prevents that.
                    copy->fFileOwners = std::make_shared<std::atomic<int32_t>>(1);
                    copy->storage = nullptr;
                    copy->vobFiles = {};
                    copy->fileToDelete.clear();
                    copy->Release();
                    throw 8211;
                }
                cell.firstVOBU = first;
                cell.lastVOBU = last;
                // May become null, unlike the first and last VOBU, which every cell must have.
                cell.firstIlvuEndVOBU = find(cell.firstIlvuEndVOBU);
                cell.vobId = first->vobId;
                cell.cellId = first->cellId;
            }
        }
    }
    // Done last, when nothing can fail any more: the copy drops its own counter for the shared
    // one, which goes from 1 to 2 for a first clone.
    copy->fFileOwners = fFileOwners;
    fFileOwners->fetch_add(1);
    return copy;
}

void CCachedTitle::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
    if (fReferences.fetch_sub(1) != 1)
        return;
    delete this;
}

CCachedTitle::~CCachedTitle()
{
    const bool lastOwner = fFileOwners->fetch_sub(1) == 1;
    // Holds the destruction back until the conversion pointer has been cleared from elsewhere.
    while (conversion.load())
        LXThreadSleep(100);
    // Chains go before the nodes their cells point to.
    pgcs.reset();
    vobus = nullptr;
    vobuNodes.reset();
    if (!lastOwner)
        return;
    // A title left in its source only gives the storage back; returning here keeps DeleteOwnFiles
    // away from names that lie in the source.
    if (storage) {
        storage->Release();
        storage = nullptr;
        return;
    }
    DeleteOwnFiles();
}

namespace {

// Removes the folder that holds `path`: the name up to its last separator, when one follows at least
// one other character.
void RemoveFolderOf(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"/\\");
    // A bare name, or one directly under the root, has no folder to remove.
    if (cut == std::wstring::npos || cut == 0)
        return;
    // RemoveDirectory takes only an empty folder, so one that still holds other files stays.
    RemoveDirectory(path.substr(0, cut).c_str());
}

}  // namespace

void CCachedTitle::DeleteOwnFiles()
{
    if (kind != 0) {
        if (fileToDelete.empty())
            return;
        DeleteFile(fileToDelete.c_str());
        RemoveFolderOf(fileToDelete);
        return;
    }
    if (vobFiles.Empty())
        return;
    // Parts are numbered without gaps, so the first that cannot be deleted ends the loop: with
    // three parts, the attempt on part 4 does.
    for (int part = 1; part <= 9; ++part)
        if (!DeleteFile(vobFiles.Part(part).c_str()))
            break;
    RemoveFolderOf(vobFiles.Part(1));
}

CCompiler::CCompiler() = default;

CCompiler::~CCompiler()
{
    // The chain is dropped while the titles still exist.
    ReleaseStreamChain();
    for (uint32_t i = 0; i < titleCount; ++i)
        if (titles[i])
            titles[i]->Release();
    titleCount = 0;
    if (deleteMenuFile && !menuFile.empty())
        DeleteFile(menuFile.c_str());
    // Comes after the menu file is deleted, because a folder that still holds it could not be
    // removed.
    if (!menuFolder.empty())
        RemoveDirectory(WideFromNarrow(menuFolder.c_str()).c_str());
}

void CCompiler::ReleaseStreamChain()
{
    // Works on a chain that is partly built or already released, since null entries are skipped
    // and each pointer is nulled. The re-encoder's records are dropped unread, where FinishVTS
    // first takes the sectors and times from them.
    for (IStream** stream : {&finalStream, &reencodeStream, &progressStream, &scanStream, &readAheadStream,
                             &regionStream, &sourceStream}) {
        if (*stream)
            (*stream)->Release();
        *stream = nullptr;
    }
    idList = nullptr;
    idStorage.clear();
    if (reencodedVobus)
        FreeVOBUList(reencodedVobus);
    reencodedVobus = nullptr;
}

}  // namespace dvdengine
