/*
 * Holds one list of items for an owner and keeps the owner's dependency in step with it. Copying,
 * reading and filling from a folder build the new list aside in a guard and hand it to Adopt only
 * when complete, so an exception on the way leaves the present list as it was. Adopt disposes of
 * the old list before it links the new one. Positions count from 1 throughout.
 */
#include "videodisc/OwnedAssetList.h"

#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "media/convert/probe/CFileInfo.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <exception>

namespace {

// A list that disposes of its items when it goes unless it was handed on.
struct ListGuard {
    std::unique_ptr<VeskoMediaAssetList> list = std::make_unique<VeskoMediaAssetList>();
    ~ListGuard()
    {
        if (list)
            list->DisposeAllAssets();
    }
    // The item is released only after the insertion, so it is still freed if the insertion throws;
    // from then on the list has charge of it.
    void Append(std::unique_ptr<VeskoMediaAsset> item)
    {
        list->InsertAsset(item.get(), list->GetNumItems() + 1);
        item.release();
    }
};

}  // namespace

OwnedAssetList::OwnedAssetList(CCollaborator& owner) : fOwner(owner) {}

OwnedAssetList::~OwnedAssetList()
{
    Dispose();
}

int32_t OwnedAssetList::Count() const
{
    return fList ? fList->GetNumItems() : 0;
}

VeskoMediaAsset* OwnedAssetList::Nth(int32_t position) const
{
    return fList ? fList->GetNthAsset(position) : nullptr;
}

bool OwnedAssetList::Is(const CCollaborator* provider) const
{
    return fList && provider == fList.get();
}

// A null list is allowed and leaves the owner with none.
void OwnedAssetList::Adopt(std::unique_ptr<VeskoMediaAssetList> list)
{
    Dispose();
    fList = std::move(list);
    if (fList)
        fOwner.DependUpon(fList.get());
}

// The dependency is cancelled first, so the owner hears nothing of the items going. The items are
// disposed of explicitly before the list object itself is freed.
void OwnedAssetList::Dispose()
{
    if (!fList)
        return;
    fOwner.CancelDependency(fList.get());
    fList->DisposeAllAssets();
    fList.reset();
}

void OwnedAssetList::Append(std::unique_ptr<VeskoMediaAsset> item)
{
    if (!fList)
        Adopt(std::make_unique<VeskoMediaAssetList>());
    fList->InsertAsset(item.get(), fList->GetNumItems() + 1);
    item.release();
}

// An absent list is copied as absent, not as an empty one. Items set aside beyond a folder's limit
// are not copied.
void OwnedAssetList::CopyFrom(const OwnedAssetList& other)
{
    if (!other.fList) {
        Dispose();
        return;
    }
    ListGuard copy;
    copy.list->SetMaxVideoBitRate(other.fList->GetMaxVideoBitRate());
    copy.list->SetAssetListName(other.fList->GetAssetListName());
    for (int32_t i = 1; i <= other.Count(); ++i)
        if (std::unique_ptr<VeskoMediaAsset> item = other.Nth(i)->Duplicate())
            copy.Append(std::move(item));
    // Moving the list out leaves the guard's pointer null, so its destructor does not dispose of
    // the items just adopted.
    Adopt(std::move(copy.list));
}

bool OwnedAssetList::FillFromFolder(const TFSSpec& folder, int32_t limit, const FileTest& accepts,
                                    const ItemMaker& make)
{
    std::vector<TFSSpec> files;
    UFSSpec::GetFolderContents(folder, files, true);  // a listing cut short gives what it found
    UFSSpec::SortTFSSpecs(files);
    ListGuard items;
    std::vector<std::unique_ptr<VeskoMediaAsset>> beyond;
    for (const TFSSpec& file : files) {
        if (file.IsInvisible())
            continue;
        // Only the probing is inside the try: a failure there skips the file, while one from
        // `accepts` or `make` leaves the function and the guard disposes of the items made so far.
        std::unique_ptr<CFileInfo> probed;
        try {
            probed = std::make_unique<CFileInfo>(file);
        } catch (const std::exception&) {
            continue;  // an unreadable file is no item
        }
        if (!accepts(*probed))
            continue;
        std::unique_ptr<VeskoMediaAsset> item = make(*probed);
        if (!item)
            continue;
        // The limit counts items made, not files seen: with a limit of 2 and files of which the
        // second gives no item, the first and third go in the list and the fourth is kept aside.
        if (items.list->GetNumItems() >= limit)
            beyond.push_back(std::move(item));
        else
            items.Append(std::move(item));
    }
    Adopt(std::move(items.list));
    // Replaces what an earlier fill kept aside, even when nothing is left over this time.
    fBeyondLimit = std::move(beyond);
    return !fBeyondLimit.empty();
}

// Without a dictionary under the key the present list stays; it is not emptied.
void OwnedAssetList::Read(CFDictionaryRef dictionary, const char* key)
{
    CFDictionaryRef saved = nullptr;
    if (!CCFDictionary(dictionary).GetDictionary(key, saved))
        return;
    ListGuard read;
    read.list->InitializeWithDictionary(saved);
    Adopt(std::move(read.list));
}

// No list writes no key, whereas an empty list is still saved as a dictionary.
void OwnedAssetList::Write(CFMutableDictionaryRef dictionary, const char* key) const
{
    if (!fList)
        return;
    CCFDictionary list;
    fList->Save(list.GetMutableDictionaryRef(true));
    CCFDictionary(dictionary).SetDictionary(key, list.GetDictionaryRef());
}

int64_t OwnedAssetList::EstimatedSize(TMediaSettingsSystem& settings) const
{
    return fList ? fList->GetEstimatedSize(settings) : 0;
}

// Adds to what `names` already holds, so a caller can gather from several lists.
void OwnedAssetList::AppendMissingNames(std::vector<TCFString>& names) const
{
    if (fList)
        for (const TCFString& name : fList->GetMissingAssetNames())
            names.push_back(name);
}
