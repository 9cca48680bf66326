/*
 * Ties the divided subview to the recorder's archive: the shared factory makes the source, with
 * SourceChangedCB and this view registered for its changes, and the columns follow the table's
 * role. Recordings and playlists both show an icon with text, and the list of all playlists adds a
 * text column with the number of recordings.
 */
#include "browser/ui/kavri/KavriMediaBrowserSubView.h"

#include "browser/ui/folders/MediaBrowserColumns.h"
#include "browser/ui/sources/MediaBrowserTexts.h"

CMediaBrowserSource* KavriMediaBrowserSubView::CreateMediaSource()
{
    return CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceKavri, SourceChangedCB, this);
}

void KavriMediaBrowserSubView::AddColumnsToTable(TMediaBrowserTable* table, tTableType type)
{
    using namespace mediabrowsertexts;
    constexpr uint32_t kTitle = CMediaBrowserStorage::kColumnTitle;
    constexpr uint32_t kIconAndText = CColumnDescriptor::kKindIconAndText;
    switch (type) {
    // The column added here is kColumnTitle2, and the last argument names that same column; the
    // two playlist tables name kTitle instead.
    case kItemTable:
        AddMediaBrowserColumns(
            table, {{CMediaBrowserStorage::kColumnTitle2, kIconAndText, 200, kColumnRecording, 80}}, false,
            CMediaBrowserStorage::kColumnTitle2);
        break;
    case kListOfListsTable:
        AddMediaBrowserColumns(table,
                               {{kTitle, kIconAndText, 200, kColumnPlaylist, 40},
                                {CMediaBrowserStorage::kColumnCount, CColumnDescriptor::kKindText, 75,
                                 kColumnRecordingCount, 40}},
                               true, kTitle);
        break;
    case kListTable:
        AddMediaBrowserColumns(table, {{kTitle, kIconAndText, 200, kColumnPlaylist, 80}}, false, kTitle);
    }
}
