#include "export/ui/CMediaPreviewExportLauncher.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

CMediaPreviewExportLauncher::CMediaPreviewExportLauncher(CMediaPreviewExportLauncherOwner* owner,
                                                         bool closeWhenFinished)
    : fOwner(owner), fCloseWhenFinished(closeWhenFinished)
{
}

CMediaPreviewExportLauncher::~CMediaPreviewExportLauncher()
{
    // A preview that plays on (sound only) closes with the launcher that heard about it.
    std::vector<Shown> previews;
    previews.swap(fPreviews);
    fOwner = nullptr;
    for (Shown& shown : previews)
        if (shown.preview)
            shown.preview->DoClose();
}

int32_t CMediaPreviewExportLauncher::DoLaunch(const TFSSpec& file, const TCFString&)
{
    fFile = file;
    if (!file.IsValid() || !file.Exists())
        return kNoErr;
    std::unique_ptr<CMediaPreview> preview = CMediaPreview::CreatePreviewWithOwnerForFile(this, file);
    if (!preview)
        return kNoErr;
    preview->SetCloseWhenFinished(fCloseWhenFinished);
    QRect start = kDefaultRect;
    QRect end = kDefaultRect;
    if (fOwner)
        fOwner->GetMediaPreviewExportLauncherStartEndRects(start, end);
    CMediaPreview* shown = preview.get();
    fPreviews.push_back({std::move(preview), file});
    // A preview with a window returns from its show when it has closed, and is gone by then.
    shown->DoShow(start, end);
    return kNoErr;
}

void CMediaPreviewExportLauncher::MediaPreviewDidShow(CMediaPreview*)
{
    if (fOwner)
        fOwner->MediaPreviewExportLauncherLaunched(this);
}

void CMediaPreviewExportLauncher::MediaPreviewDidClose(CMediaPreview* preview)
{
    // The preview that closed, and only that one: a later launch's preview stays.
    const auto found = std::find_if(fPreviews.begin(), fPreviews.end(),
                                    [preview](const Shown& shown) { return shown.preview.get() == preview; });
    if (found == fPreviews.end())
        return;
    const TFSSpec file = found->file;
    // The preview is still on the stack of its own close: it goes once that has returned.
    CMediaPreview* closing = found->preview.release();
    fPreviews.erase(found);
    QMetaObject::invokeMethod(
        qApp, [closing] { delete closing; }, Qt::QueuedConnection);
    if (fOwner)
        fOwner->MediaPreviewExportLauncherFinished(this, file);
}

CMediaPreviewExportLauncherWithAssetList::CMediaPreviewExportLauncherWithAssetList(
    CMediaPreviewExportLauncherOwner* owner, Q2Exporter* exporter)
    : CMediaPreviewExportLauncher(owner, false), fExporter(exporter)
{
}

CMediaPreviewExportLauncherWithAssetList::~CMediaPreviewExportLauncherWithAssetList()
{
    fList.DisposeAllAssets();
}

void CMediaPreviewExportLauncherWithAssetList::SetProgress(std::unique_ptr<QProgressDialog> progress)
{
    fProgress = std::move(progress);
}
