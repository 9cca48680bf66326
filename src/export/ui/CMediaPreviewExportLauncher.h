#pragma once

#include "browser/ui/CMediaPreview.h"
#include "export/launch/ExportLauncher.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <QRect>

#include <memory>
#include <vector>

class CMediaPreviewExportLauncher;
class Q2Exporter;
class QProgressDialog;

// Whoever wants to hear about an export's preview.
class CMediaPreviewExportLauncherOwner {
public:
    virtual ~CMediaPreviewExportLauncherOwner() = default;
    // The preview is on screen.
    virtual void MediaPreviewExportLauncherLaunched(CMediaPreviewExportLauncher*) {}
    // The preview closed; `file` is the file it showed.
    virtual void MediaPreviewExportLauncherFinished(CMediaPreviewExportLauncher*, const TFSSpec&) {}
    // May change where the preview grows from and to (screen coordinates); both arrive set.
    virtual void GetMediaPreviewExportLauncherStartEndRects(QRect&, QRect&) {}
};

// Shows a finished export in the program's own preview window instead of handing it to another
// application. The previews it opened are its own until they close; one still up when it goes is
// closed first.
class CMediaPreviewExportLauncher : public ExportLauncher, public CMediaPreview::CMediaPreviewOwner {
public:
    CMediaPreviewExportLauncher(CMediaPreviewExportLauncherOwner* owner, bool closeWhenFinished);
    ~CMediaPreviewExportLauncher() override;

    bool CanLaunch() const override { return true; }
    TCFString GetLaunchCheckBoxTitle() const override { return TCFString("!!! SHOW PREVIEW !!!"); }
    TCFString GetLaunchAppName() const override { return TCFString("!!! SHOW PREVIEW !!!"); }
    // A missing file, or one no preview is made for, is left alone (0 all the same).
    int32_t DoLaunch(const TFSSpec& file, const TCFString& title) override;

    void MediaPreviewDidShow(CMediaPreview* preview) override;
    void MediaPreviewDidClose(CMediaPreview* preview) override;

    const TFSSpec& GetFile() const { return fFile; }
    // The previews up now, for tests.
    size_t CountPreviews() const { return fPreviews.size(); }
    CMediaPreview* GetPreview() const { return fPreviews.empty() ? nullptr : fPreviews.back().preview.get(); }

    static constexpr QRect kDefaultRect{QPoint(30, 30), QPoint(249, 249)};

private:
    struct Shown {
        std::unique_ptr<CMediaPreview> preview;
        TFSSpec file;
    };
    CMediaPreviewExportLauncherOwner* fOwner;
    bool fCloseWhenFinished;
    TFSSpec fFile;
    std::vector<Shown> fPreviews;
};

// The launcher of a preview export: it also holds the one-item list the export runs on, the target
// it runs with and the progress window.
class CMediaPreviewExportLauncherWithAssetList : public CMediaPreviewExportLauncher {
public:
    CMediaPreviewExportLauncherWithAssetList(CMediaPreviewExportLauncherOwner* owner, Q2Exporter* exporter);
    ~CMediaPreviewExportLauncherWithAssetList() override;

    VeskoMediaAssetList& GetList() { return fList; }
    Q2Exporter* GetExporter() const { return fExporter; }
    void SetProgress(std::unique_ptr<QProgressDialog> progress);
    QProgressDialog* GetProgress() const { return fProgress.get(); }

private:
    VeskoMediaAssetList fList;
    Q2Exporter* fExporter;
    std::unique_ptr<QProgressDialog> fProgress;
};
