/*
 * Answers a media browser's queries from a map of items and a vector of lists that a test fills
 * through AddItem and AddList. Both draw ids from one counter, so an id handed out names either an
 * item or a list, and Find tells which. The public fields can be changed directly between calls,
 * and the next query sees the change. Exports, ejections, picture requests and update checks are
 * recorded in public fields for the test to inspect.
 */
#pragma once

#include "browser/ui/sources/CMediaBrowserSource.h"

#include <map>
#include <string>
#include <vector>

// A library held in memory: lists of items, each item with the texts the columns show, a size and a
// file. Lists may hold lists. Tests change it and announce the change as a real source does.
class FakeMediaSource : public CMediaBrowserSource {
public:
    struct Item {
        std::string title;
        std::string artist;
        std::string album;
        long track = 0;
        long seconds = 0;
        int64_t bytes = 0;
        std::string file;  // what ExportToFile and GetItemFSSpec give; empty for none
        bool picture = false;
    };
    struct List {
        Int64 id = 0;
        std::string title;
        std::vector<Int64> members;  // items or, for a list of lists, lists
        bool ejectable = false;
        long indent = 0;
    };

    EMediaSourceApplication SourceType() const override { return kind; }
    TIconRef GetSourceIcon() override { return {}; }
    TCFString GetSourceName() override { return TCFString("Fake"); }
    uint32_t GetThumbnailCreatorKey() override { return key; }
    TCFString GetItemTitle(Int64 id) override
    {
        // Lists are asked first, because items[id] adds a blank item for an id it does not hold,
        // and a list's id would then gain an item as well.
        const List* list = Find(id);
        return list != nullptr ? Text(list->title) : Text(items[id].title);
    }
    TCFString GetItemArtist(Int64 id) override { return Text(items[id].artist); }
    TCFString GetItemAlbum(Int64 id) override { return Text(items[id].album); }
    long GetTrackNr(Int64 id) override { return items[id].track; }
    long GetItemDurationInt(Int64 id) override { return items[id].seconds; }
    TCFString GetItemDuration(Int64 id) override { return TCFString::CFPrintf("%ld s", items[id].seconds); }
    bool ItemHasThumbnail(Int64 id) override { return items[id].picture; }
    TCGImage GetItemImage(Int64 id) override
    {
        // Counts requests, so one for an item without a picture counts too.
        ++imagesMade;
        return items[id].picture ? TCGImage(QImage(64, 48, QImage::Format_RGB32)) : TCGImage();
    }
    long GetNumItems(Int64 list) override
    {
        const List* found = Find(list);
        return found != nullptr ? long(found->members.size()) : 0;
    }
    Int64 GetItemID(Int64 list, STableIndex index) override
    {
        const List* found = Find(list);
        // The sign is tested before the cast, which would turn a negative index into a huge one. A
        // list of three members answers indexes 0 to 2 and gives -1 for 3.
        if (found == nullptr || index < 0 || size_t(index) >= found->members.size())
            return -1;
        return found->members[size_t(index)];
    }
    bool ItemIsList(Int64 id) override { return Find(id) != nullptr; }
    TFSSpec GetItemFSSpec(Int64 id) override
    {
        const std::string& file = items[id].file;
        return file.empty() ? TFSSpec() : TFSSpec::FromPOSIXPath(file);
    }
    Int64 GetExportedFileSize(Int64 id) const override
    {
        // Looks the id up with find, since this method is const and operator[] could insert; an
        // unknown id has size 0.
        const auto found = items.find(id);
        return found != items.end() ? Int64(found->second.bytes) : Int64(0);
    }
    int32_t ExportToFile(Int64 id, TFSSpec& file, CMediaBrowserSourceExportProgressClient* progress) override
    {
        // Recorded before anything can stop the export, so cancelled and failed attempts are
        // listed too.
        exported.push_back(id);
        const Item& item = items[id];
        // Progress is reported once, at half: 500 of 1000 for an item of 1000 bytes. A nonzero
        // answer ends the export with -128, and `file` is left as it was.
        if (progress != nullptr &&
            progress->MediaBrowserSourceExportProgressChanged(Int64(item.bytes / 2), Int64(item.bytes)) != 0)
            return -128;
        if (item.file.empty())
            return -50;
        file = TFSSpec::FromPOSIXPath(item.file);
        return 0;
    }
    long GetNumLists(bool includeListsOfLists) override { return long(Visible(includeListsOfLists).size()); }
    Int64 GetListID(long index, bool includeListsOfLists) override
    {
        // The index counts only the lists shown for this flag, so a caller must pass GetNumLists
        // the same one. With lists A, B and C, where B holds lists, index 1 is C without lists of
        // lists and B with them.
        const std::vector<const List*> shown = Visible(includeListsOfLists);
        return index >= 0 && size_t(index) < shown.size() ? shown[size_t(index)]->id : Int64(-1);
    }
    TCFString GetListTitle(Int64 list) override
    {
        const List* found = Find(list);
        return found != nullptr ? Text(found->title) : TCFString();
    }
    bool IsListList(Int64 list) override
    {
        const List* found = Find(list);
        // The first member decides for the whole list, and an empty list counts as one of items.
        return found != nullptr && !found->members.empty() && Find(found->members.front()) != nullptr;
    }
    bool ListCanBeEjected(Int64 list, bool) override
    {
        const List* found = Find(list);
        return found != nullptr && found->ejectable;
    }
    long GetListIndent(Int64 list, bool) override
    {
        const List* found = Find(list);
        return found != nullptr ? found->indent : 0;
    }
    // Only notes the request; the list stays until the test removes it.
    void DoEjectList(Int64 list) override { ejected.push_back(list); }
    void CheckForUpdate() override { ++checks; }

    Int64 AddItem(Item item)
    {
        const Int64 id = nextID++;
        items[id] = std::move(item);
        return id;
    }
    List& AddList(std::string title)
    {
        // The reference returned lasts until `lists` next grows, as the vector may then move its
        // elements.
        lists.push_back(List{nextID++, std::move(title), {}, false, 0});
        return lists.back();
    }
    const List* Find(Int64 id) const
    {
        for (const List& list : lists)
            if (list.id == id)
                return &list;
        return nullptr;
    }
    List* Find(Int64 id) { return const_cast<List*>(static_cast<const FakeMediaSource*>(this)->Find(id)); }

    EMediaSourceApplication kind = kMediaSourceMovieFolders;
    uint32_t key = uint32_t(platform::FourCharCode("fake"));
    std::map<Int64, Item> items;
    std::vector<List> lists;
    std::vector<Int64> exported;
    std::vector<Int64> ejected;
    int imagesMade = 0;
    int checks = 0;

private:
    static TCFString Text(const std::string& text) { return TCFString(QString::fromStdString(text)); }
    // Without lists of lists, only the lists that hold items.
    std::vector<const List*> Visible(bool includeListsOfLists) const
    {
        // These pointers lead into `lists`, so they are used at once and not kept across a change
        // to it.
        std::vector<const List*> shown;
        for (const List& list : lists)
            if (includeListsOfLists || list.members.empty() || Find(list.members.front()) == nullptr)
                shown.push_back(&list);
        return shown;
    }
    // Starts at 1, so the -1 that the lookups return for a bad index is never an id given out
    // here.
    Int64 nextID = 1;
};
