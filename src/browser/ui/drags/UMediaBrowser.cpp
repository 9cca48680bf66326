/*
 * Carries media-browser items from a drag to the files a drop target receives. A drag's entries
 * are registered under its token; at the drop they are looked up by that token, their sources are
 * found again by id, and each source found exports its items to files. The registry is one shared
 * static, reached through UMediaBrowserDragData. A progress window can follow the exports, and
 * because it runs the event loop, a source may vanish between two steps, so the code holds ids and
 * looks them up anew.
 */
#include "browser/ui/drags/UMediaBrowser.h"

#include "platform/Errors.h"
#include "platform/windowing/EventHandlers.h"
#include "views/images/UMediaBrowserItems.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <deque>
#include <map>

namespace {

constexpr int16_t kStrings = 8192;
constexpr int16_t kStrImportTitle = 1;
constexpr int16_t kStrStop = 2;

// The two members hold the same tokens: `entries` finds a drag's items, `order` keeps its token
// once, oldest first, to tell which drag to drop next. Change them together, or entries stay
// behind that nothing evicts.
struct Registrations {
    std::map<platform::DragToken, std::vector<SMediaBrowserEntry>> entries;
    std::deque<platform::DragToken> order;
};

Registrations& Drags()
{
    static Registrations registrations;
    return registrations;
}

// Qt's progress bar counts in int, so byte counts are scaled down and held within 32 bits. The
// division drops the remainder: 1536 bytes give 1, 1000 bytes give 0.
int32_t Kibibytes(Int64 bytes)
{
    return int32_t(std::clamp<int64_t>(bytes / 1024, INT32_MIN, INT32_MAX));
}

// Answers the drop targets below the browser for the browser's tokens.
class CMediaBrowserItemsProvider : public IMediaBrowserItems {
public:
    std::vector<MediaBrowserItem> ItemsOfDrag(platform::DragToken token) override
    {
        std::vector<MediaBrowserItem> items;
        for (const SMediaBrowserEntry& entry : UMediaBrowserDragData::EntriesOfToken(token)) {
            CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(entry.sourceID);
            if (source == nullptr)
                continue;
            MediaBrowserItem item;
            item.sourceType = source->SourceType();
            // The cast through a signed 64-bit value keeps the bits of a negative id, and
            // GetSingleFileFromItem turns them back: -1 travels as 0xFFFFFFFFFFFFFFFF.
            item.itemID = uint64_t(int64_t(entry.id));
            item.container = entry.isList;
            item.sourceID = entry.sourceID;
            if (entry.isList) {
                const long count = source->GetNumItems(entry.id);
                for (long i = 0; i < count; ++i)
                    item.bytes += source->GetExportedFileSize(source->GetItemID(entry.id, STableIndex(i)));
            } else {
                item.bytes = source->GetExportedFileSize(entry.id);
            }
            items.push_back(item);
        }
        return items;
    }

    // Between BeginImport and EndImport the shared window follows the export; otherwise a window
    // made here for the one item lasts until the return.
    int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files) override
    {
        CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(item.sourceID);
        if (source == nullptr)
            return kErrFileNotFound;
        const Int64 id = int64_t(item.itemID);
        if (fImport) {
            if (fImport->UserWantsToStop())
                return kErrUserCanceled;
            return Export(item, source, files, *fImport);
        }
        // A list stands for all its items, at every depth.
        CImportFromMediaBrowserProgress progress(item.container ? Int64(item.bytes)
                                                                : source->GetExportedFileSize(id),
                                                 QApplication::activeWindow());
        return Export(item, source, files, progress);
    }

    void BeginImport(const CDropData& drop) override
    {
        // Calls may nest: the outermost one makes the window with its own drop's total, inner ones
        // just count. Begin, Begin, End, End takes the depth through 1, 2, 1, 0, and the window
        // goes with the last End.
        if (fImportDepth++ == 0)
            fImport = std::make_unique<CImportFromMediaBrowserProgress>(
                UMediaBrowser::GetTotalDataInDrag(&drop, nullptr), QApplication::activeWindow());
    }

    void EndImport() override
    {
        if (fImportDepth > 0 && --fImportDepth == 0)
            fImport.reset();
    }

private:
    // The item's files, or those of all a list's items, under the progress window given.
    static int32_t Export(const MediaBrowserItem& item, CMediaBrowserSource* source,
                          std::vector<TFSSpec>& files, CImportFromMediaBrowserProgress& progress)
    {
        const Int64 id = int64_t(item.itemID);
        // The helpers called below return nothing, so success is read from the growth of `files`.
        // A list of three items of which one was exported still answers noErr; an error code is
        // given when nothing was added.
        const size_t before = files.size();
        if (item.container)
            UMediaBrowser::GetFlatFilesFromList(id, source, files, &progress);
        else
            UMediaBrowser::GetSingleFileFromItem(id, source, files, &progress);
        if (files.size() > before)
            return noErr;
        return progress.UserWantsToStop() ? kErrUserCanceled : kErrFileNotFound;
    }

    std::unique_ptr<CImportFromMediaBrowserProgress> fImport;
    int fImportDepth = 0;
};

}  // namespace

// ---- the registry

void UMediaBrowserDragData::Register(platform::DragToken token, std::vector<SMediaBrowserEntry> entries)
{
    if (token == 0)
        return;
    Registrations& drags = Drags();
    // A token registered again gets new entries but keeps its old place in the order; pushing it
    // twice would evict it early.
    if (drags.entries.count(token) == 0)
        drags.order.push_back(token);
    drags.entries[token] = std::move(entries);
    // With 16 drags kept, a 17th token pushes out the first one, and a later lookup of that one
    // answers an empty list.
    while (drags.order.size() > kKeptDrags) {
        drags.entries.erase(drags.order.front());
        drags.order.pop_front();
    }
}

void UMediaBrowserDragData::Forget(platform::DragToken token)
{
    Registrations& drags = Drags();
    drags.entries.erase(token);
    std::erase(drags.order, token);
}

std::vector<SMediaBrowserEntry> UMediaBrowserDragData::EntriesOfToken(platform::DragToken token)
{
    // A copy is returned because callers run exports while walking it: an export may run the event
    // loop, and there Register or Forget could change the map.
    const auto found = Drags().entries.find(token);
    return found == Drags().entries.end() ? std::vector<SMediaBrowserEntry>() : found->second;
}

std::vector<SMediaBrowserEntry> UMediaBrowserDragData::EntriesOf(const CDropData& drop)
{
    std::vector<SMediaBrowserEntry> entries;
    if (drop.kind != flavors::kMediaBrowserItems)
        return entries;
    for (const platform::DragToken token : drop.tokens)
        for (const SMediaBrowserEntry& entry : EntriesOfToken(token))
            entries.push_back(entry);
    return entries;
}

SMediaBrowserEntry UMediaBrowserDragData::EntryFor(CMediaBrowserSource* source, Int64 id)
{
    SMediaBrowserEntry entry;
    if (source == nullptr)
        return entry;
    entry.sourceID = source->GetSourceID();
    entry.id = id;
    entry.isList = source->ItemIsList(id);
    return entry;
}

void UMediaBrowserDragData::InstallItemsProvider()
{
    static CMediaBrowserItemsProvider provider;
    UMediaBrowserItems::SetBrowser(&provider);
}

// ---- simulated drops

CMediaBrowserDropData::CMediaBrowserDropData(std::vector<SMediaBrowserEntry> entries)
    : fToken(platform::IssueDragToken()), fEntries(std::move(entries))
{
    kind = flavors::kMediaBrowserItems;
    insertionIndex = 0;
    tokens.push_back(fToken);
    // The registry gets a copy, so Entries() keeps its list even after the registry has evicted
    // the token.
    UMediaBrowserDragData::Register(fToken, fEntries);
}

CMediaBrowserDropData::~CMediaBrowserDropData()
{
    UMediaBrowserDragData::Forget(fToken);
    platform::RevokeDragToken(fToken);
}

// ---- import progress

CImportFromMediaBrowserProgress::CImportFromMediaBrowserProgress(Int64 total, QWidget* parent) : fTotal(total)
{
    // Without a dialog the counts are still kept, nothing is drawn, and UserWantsToStop answers
    // false.
    if (total <= 0)
        return;
    fDialog = new QProgressDialog(parent);
    fDialog->setWindowTitle(TCFString(kStrings, kStrImportTitle).Ref());
    fDialog->setCancelButtonText(TCFString(kStrings, kStrStop).Ref());
    fDialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // By default a QProgressDialog resets and hides itself on reaching its maximum; here it has to
    // stay until the destructor, as more items may follow.
    fDialog->setAutoClose(false);
    fDialog->setAutoReset(false);
    fDialog->setMinimumDuration(0);
    // A range of 0 to 0 would show Qt's busy indicator, so a total below 1024 bytes gets a maximum
    // of 1.
    fDialog->setRange(0, std::max(1, Kibibytes(total)));
    fDialog->setValue(0);
    fDialog->show();
}

CImportFromMediaBrowserProgress::~CImportFromMediaBrowserProgress()
{
    delete fDialog.data();
}

int32_t CImportFromMediaBrowserProgress::MediaBrowserSourceExportProgressChanged(const Int64& done,
                                                                                 const Int64& total)
{
    // `done` counts within the current item. It is added to fDone for display but not stored
    // there; AddIncrement books the finished item.
    fItemDone = done;
    fItemTotal = total;
    UpdateProgress();
    // Asked after UpdateProgress has run the event loop, so a click on Stop handled there counts
    // at once.
    return UserWantsToStop() ? kStopRequested : 0;
}

void CImportFromMediaBrowserProgress::SetInfoString(const TCFString& text)
{
    if (fDialog)
        fDialog->setLabelText(text.Ref());
}

void CImportFromMediaBrowserProgress::SetTotalSoFar(Int64 bytes)
{
    fDone = bytes;
    fItemDone = 0;
    fItemTotal = 0;
    UpdateProgress();
}

void CImportFromMediaBrowserProgress::AddIncrement(Int64 bytes)
{
    // The item's running count is cleared as its full size is added, or the bar would count it
    // twice: 2048 bytes done and an item of 1024 show 3 both before and after.
    fDone += bytes;
    fItemDone = 0;
    fItemTotal = 0;
    UpdateProgress();
}

void CImportFromMediaBrowserProgress::UpdateProgress()
{
    if (!fDialog)
        return;
    // The clamp matters for nested lists: they are exported in full but were totalled one level
    // deep, so the bytes done can pass the maximum.
    fDialog->setValue(std::clamp(Kibibytes(fDone + fItemDone), 0, fDialog->maximum()));
    // The window stays answerable, its Stop button above all, while the export runs on this thread.
    QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

int32_t CImportFromMediaBrowserProgress::GetMaximum() const
{
    return fDialog ? fDialog->maximum() : 0;
}

int32_t CImportFromMediaBrowserProgress::GetValue() const
{
    return fDialog ? fDialog->value() : 0;
}

QProgressDialog* CImportFromMediaBrowserProgress::GetDialog() const
{
    return fDialog.data();
}

bool CImportFromMediaBrowserProgress::UserWantsToStop() const
{
    return fDialog && fDialog->wasCanceled();
}

// ---- the drop targets' operations

Int64 UMediaBrowser::GetTotalDataInDrag(const CDropData* drop, long* count)
{
    if (drop == nullptr)
        return 0;
    Int64 total = 0;
    // `count` is added to and not reset, so the caller sets its start. Entries whose source is
    // gone add neither bytes nor items.
    for (const SMediaBrowserEntry& entry : UMediaBrowserDragData::EntriesOf(*drop)) {
        CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(entry.sourceID);
        if (source == nullptr)
            continue;
        if (entry.isList) {
            const long items = source->GetNumItems(entry.id);
            for (long j = 0; j < items; ++j) {
                total += source->GetExportedFileSize(source->GetItemID(entry.id, STableIndex(j)));
                if (count != nullptr)
                    ++*count;
            }
        } else {
            total += source->GetExportedFileSize(entry.id);
            if (count != nullptr)
                ++*count;
        }
    }
    return total;
}

long UMediaBrowser::GetFlatFilesFromDrag(const CDropData* drop, std::vector<TFSSpec>& files,
                                         CImportFromMediaBrowserProgress* progress)
{
    if (drop == nullptr)
        return 0;
    const std::vector<SMediaBrowserEntry> entries = UMediaBrowserDragData::EntriesOf(*drop);
    for (const SMediaBrowserEntry& entry : entries) {
        // Looked up afresh for each entry: an export may run the event loop, and a source may go.
        CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(entry.sourceID);
        if (source == nullptr)
            continue;
        if (entry.isList)
            GetFlatFilesFromList(entry.id, source, files, progress);
        else
            GetSingleFileFromItem(entry.id, source, files, progress);
    }
    // Entries whose source had gone are counted too, so this number can be larger than that of the
    // files added.
    return long(entries.size());
}

void UMediaBrowser::GetFlatFilesFromList(Int64 list, CMediaBrowserSource* source, std::vector<TFSSpec>& files,
                                         CImportFromMediaBrowserProgress* progress)
{
    if (source == nullptr)
        return;
    // The id is noted first, because after an export `source` may dangle; the loop checks that the
    // id still leads to the same pointer before using it again.
    const uint64_t sourceID = source->GetSourceID();
    const long count = source->GetNumItems(list);
    for (long j = 0; j < count && CMediaBrowserSource::FindLiveSource(sourceID) == source; ++j) {
        const Int64 item = source->GetItemID(list, STableIndex(j));
        if (source->ItemIsList(item))
            GetFlatFilesFromList(item, source, files, progress);
        else
            GetSingleFileFromItem(item, source, files, progress);
    }
}

void UMediaBrowser::GetSingleFileFromItem(Int64 item, CMediaBrowserSource* source,
                                          std::vector<TFSSpec>& files,
                                          CImportFromMediaBrowserProgress* progress)
{
    if (source == nullptr)
        return;
    const uint64_t sourceID = source->GetSourceID();
    // Read before the export, while the source is known to be there. The size is booked even if
    // the export failed, so the bar moves on past a skipped item.
    const Int64 size = source->GetExportedFileSize(item);
    if (progress != nullptr)
        progress->SetInfoString(source->GetItemTitle(item));
    TFSSpec file;
    if (source->ExportToFile(item, file, progress) == noErr)
        files.push_back(file);
    if (progress != nullptr && CMediaBrowserSource::FindLiveSource(sourceID) == source)
        progress->AddIncrement(size);
}

void UMediaBrowser::RegisterIcon(uint32_t, uint32_t, const TCFString& resourceName, TIconRef* icon)
{
    if (icon == nullptr)
        return;
    TIconRef loaded(resourceName, TCFString("icons"));
    if (!loaded.IsNull())
        *icon = loaded;
}
