#pragma once

#include "core/types/CFTypes.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCollaborator;
class CFileInfo;
class TMediaSettingsSystem;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// The list of items an asset owns (a slideshow's slides, a music folder's songs). The owner depends on
// the list from the moment it has one, whichever way it was made, so that every edit of the items is a
// change of the owner; the items go with the list.
class OwnedAssetList {
public:
    explicit OwnedAssetList(CCollaborator& owner);
    ~OwnedAssetList();
    OwnedAssetList(const OwnedAssetList&) = delete;
    OwnedAssetList& operator=(const OwnedAssetList&) = delete;

    VeskoMediaAssetList* Get() const { return fList.get(); }
    int32_t Count() const;
    VeskoMediaAsset* Nth(int32_t position) const;
    bool Is(const CCollaborator* provider) const;

    void Adopt(std::unique_ptr<VeskoMediaAssetList> list);
    // Every item, from the last to the first, without telling the owner; then no list.
    void Dispose();
    // At the end; the list is made on first use.
    void Append(std::unique_ptr<VeskoMediaAsset> item);
    // Copies of the other's items (those that can be copied), with its list's name and bit rate.
    void CopyFrom(const OwnedAssetList& other);

    // The files directly in the folder that `accepts` takes, in name order, visible ones only, up to
    // `limit`, each made an item by `make`. Answers whether any were left out for the limit; those are
    // made too, and kept aside for whoever puts them in another list. A failing item ends the walk, and
    // its failure is passed on with nothing adopted.
    using FileTest = std::function<bool(const CFileInfo& file)>;
    // A maker may give nothing for a file that turns out unusable: the folder's other items stay.
    using ItemMaker = std::function<std::unique_ptr<VeskoMediaAsset>(CFileInfo& file)>;
    bool FillFromFolder(const TFSSpec& folder, int32_t limit, const FileTest& accepts, const ItemMaker& make);
    // The items the last fill left out for its limit, in name order; they are the caller's from here.
    std::vector<std::unique_ptr<VeskoMediaAsset>> TakeBeyondLimit() { return std::move(fBeyondLimit); }

    // The list under `key`, when there is one.
    void Read(CFDictionaryRef dictionary, const char* key);
    void Write(CFMutableDictionaryRef dictionary, const char* key) const;
    void AppendMissingNames(std::vector<TCFString>& names) const;
    // The items' estimated sizes for the settings, summed.
    int64_t EstimatedSize(TMediaSettingsSystem& settings) const;

private:
    CCollaborator& fOwner;
    std::unique_ptr<VeskoMediaAssetList> fList;
    std::vector<std::unique_ptr<VeskoMediaAsset>> fBeyondLimit;
};
