#pragma once

#include "browser/ui/search/CFolderSearch.h"
#include "browser/ui/sources/CMediaBrowserSource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A search of the user's folders by name as a media-browser source: the search text, a place (the
// home folder, the computer, the network's volumes, one mounted volume or a chosen folder) and a kind of
// content choose what it finds; the results are its items, ordered by name. Its lists are the places of
// the place pop-up. The search runs as the user types and tells its results as they come (list id 0)
// and a change of the mounted volumes (list id 1).
class CMBSpotlightSource : public CMediaBrowserSource {
public:
    using tMBSpotlightKind = int32_t;
    static constexpr int32_t kPlaceHome = 0x1000000;
    static constexpr int32_t kPlaceComputer = 0x1000001;
    static constexpr int32_t kPlaceNetwork = 0x1000002;
    static constexpr int32_t kPlaceFolder = 0x2000000;
    static constexpr int64_t kSeparator1 = 0x90000001LL;
    static constexpr int64_t kSeparator2 = 0x90000002LL;
    static constexpr Int64 kResultsChanged = 0;
    static constexpr Int64 kVolumesChanged = 1;
    static constexpr int16_t kTextList = 8148;
    enum : int16_t {
        kTextHome = 1,
        kTextComputer = 2,
        kTextNetwork = 3,
        kTextFolderFormat = 4,
        kTextChooseFolder = 5,
        kTextNoResult = 6,
        kTextOneResult = 7,
        kTextResultsFormat = 8
    };

    CMBSpotlightSource();
    ~CMBSpotlightSource() override;

    EMediaSourceApplication SourceType() const override { return kMediaSourceSpotlight; }
    TCFString GetSourceName() override;
    TIconRef GetSourceIcon() override;
    static TIconRef GetSourceIconS();
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeySpotlight; }
    long GetNumLists(bool includeListsOfLists) override;
    Int64 GetListID(long index, bool includeListsOfLists) override;
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    TCFString GetItemTitle(Int64 item) override;
    TFSSpec GetItemFSSpec(Int64 item) override;
    TIconRef GetItemIcon(Int64 item) override;
    TCFString GetTooltipForItem(Int64 item) override;
    bool ItemIsList(Int64) override { return false; }
    void SetFilter(const TCFString& text) override;
    long GetIndexForItem(Int64 list, Int64 item) override;
    // The search follows the disc by itself.
    void CheckForUpdate() override {}
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;

    virtual void SetAll(int32_t place, const TFSSpec& folder, tMBSpotlightKind kind, const TCFString& text);
    virtual void SetWhere(int32_t place, const TFSSpec& folder);
    virtual void SetKind(tMBSpotlightKind kind);
    virtual int32_t GetWhere() const { return fPlace; }
    virtual bool IsSeparator(Int64 list) const;
    virtual long GetIndexOfListID(Int64 list);
    virtual bool IsInProgress() const { return fInProgress; }
    void RescanVolumes();

    tMBSpotlightKind GetKind() const { return fKind; }
    const TCFString& GetText() const { return fText; }
    const TFSSpec& GetChosenFolder() const { return fFolder; }
    // The folders a search of the place walks.
    std::vector<std::string> RootsOf(int32_t place) const;

private:
    struct Result {
        std::string path;
        QString name;
        Int64 id = 0;
    };
    void RestartSearch();
    void Found(const std::vector<std::string>& paths, bool finished);
    const Result* ResultFor(Int64 id) const;

    TFSSpec fFolder;
    int32_t fPlace = kPlaceHome;
    tMBSpotlightKind fKind = CFolderSearch::kEverything;
    TCFString fText;
    bool fInProgress = false;
    std::vector<TFSSpec> fVolumes;
    std::map<int64_t, Result> fResults;
    std::vector<int64_t> fOrder;  // the results' ids in name order
    int64_t fLastID = 0;
    CFolderSearch fSearch;
    int32_t fVolumeListener = 0;
};
