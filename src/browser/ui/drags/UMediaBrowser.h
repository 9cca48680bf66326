#pragma once

#include "browser/ui/sources/CMediaBrowserSource.h"
#include "platform/windowing/DragDrop.h"
#include "views/dnd/CDropArea.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QProgressDialog;
class QWidget;

// One entry of a media-browser drag: a source by its id (never an address) and an item or list of it.
// The entries travel under the drag's token, which only this process can read; a source that has gone
// meanwhile is not found by its id, so its entries are skipped.
struct SMediaBrowserEntry {
    uint64_t sourceID = 0;
    Int64 id = -1;
    bool isList = false;
};

// The entries of the browser's drags and simulated drops, by token.
class UMediaBrowserDragData {
public:
    // A table's drag keeps its entries after the drag has ended, until its drop is handled; the oldest
    // of more than this many are forgotten.
    static constexpr size_t kKeptDrags = 16;

    static void Register(platform::DragToken token, std::vector<SMediaBrowserEntry> entries);
    static void Forget(platform::DragToken token);
    static std::vector<SMediaBrowserEntry> EntriesOfToken(platform::DragToken token);
    // The entries of a drop of the media-browser flavour; empty for any other.
    static std::vector<SMediaBrowserEntry> EntriesOf(const CDropData& drop);
    // The entry of a row of a source.
    static SMediaBrowserEntry EntryFor(CMediaBrowserSource* source, Int64 id);

    // Answers the drop targets below the browser (UMediaBrowserItems) for the browser's drags. Once;
    // the browser's window does it when it is made.
    static void InstallItemsProvider();
};

// The drop data of Add and of the destination menu: the entries under a token of their own, which goes
// with the data.
class CMediaBrowserDropData : public CDropData {
public:
    explicit CMediaBrowserDropData(std::vector<SMediaBrowserEntry> entries);
    ~CMediaBrowserDropData();
    CMediaBrowserDropData(const CMediaBrowserDropData&) = delete;
    CMediaBrowserDropData& operator=(const CMediaBrowserDropData&) = delete;

    platform::DragToken GetToken() const { return fToken; }
    const std::vector<SMediaBrowserEntry>& Entries() const { return fEntries; }

private:
    platform::DragToken fToken = 0;
    std::vector<SMediaBrowserEntry> fEntries;
};

// The progress window of the exports of one drop: the bar counts kibibytes of all items; Stop makes the
// exporting source stop (its progress call answers -1), and the source removes what it had written.
// No window when there is nothing to count.
class CImportFromMediaBrowserProgress : public CMediaBrowserSourceExportProgressClient {
public:
    static constexpr int32_t kStopRequested = -1;

    explicit CImportFromMediaBrowserProgress(Int64 total, QWidget* parent = nullptr);
    ~CImportFromMediaBrowserProgress() override;
    CImportFromMediaBrowserProgress(const CImportFromMediaBrowserProgress&) = delete;
    CImportFromMediaBrowserProgress& operator=(const CImportFromMediaBrowserProgress&) = delete;

    int32_t MediaBrowserSourceExportProgressChanged(const Int64& done, const Int64& total) override;
    virtual void SetInfoString(const TCFString& text);
    virtual void SetTotalSoFar(Int64 bytes);
    virtual void AddIncrement(Int64 bytes);
    virtual void UpdateProgress();

    // The window's range and value, in kibibytes; the window, null without one.
    int32_t GetMaximum() const;
    int32_t GetValue() const;
    QProgressDialog* GetDialog() const;
    bool UserWantsToStop() const;

private:
    QPointer<QProgressDialog> fDialog;
    Int64 fTotal = 0;
    Int64 fDone = 0;
    Int64 fItemDone = 0;
    Int64 fItemTotal = 0;
};

// What the drop targets do with the browser's drops: total their bytes, flatten lists and have each
// source make a file of each item. Main thread only.
class UMediaBrowser {
public:
    // Bytes an import of the drop brings; `count` (when given) grows by the number of items. A list
    // counts its own items, not theirs.
    static Int64 GetTotalDataInDrag(const CDropData* drop, long* count);
    // Exports every item, lists flattened at every depth, appending the files; answers the number of
    // entries.
    static long GetFlatFilesFromDrag(const CDropData* drop, std::vector<TFSSpec>& files,
                                     CImportFromMediaBrowserProgress* progress);
    static void GetFlatFilesFromList(Int64 list, CMediaBrowserSource* source, std::vector<TFSSpec>& files,
                                     CImportFromMediaBrowserProgress* progress);
    // A failed export skips the item silently.
    static void GetSingleFileFromItem(Int64 item, CMediaBrowserSource* source, std::vector<TFSSpec>& files,
                                      CImportFromMediaBrowserProgress* progress);
    // An icon among our resources ("icons/<name>"), kept in `icon`; a missing one leaves it alone.
    static void RegisterIcon(uint32_t creator, uint32_t type, const TCFString& resourceName, TIconRef* icon);
};
