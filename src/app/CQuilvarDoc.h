#pragma once

#include "app/CVeskoDoc.h"
#include "dvdcopy/ui/IQuilvarModeHost.h"
#include "export/device/IQ2ExportDocument.h"

#include <functional>
#include <vector>

class QWidget;

class CProgressIndicator;
class CQuilvarDeviceDisc;
class CQuilvarItem;
class CVUIControllerQuilvar;
class CVUIControllerVideo;

// The DVD-copy document: the main document with the copy's behaviour. It never asks to be saved, opens
// each file in the copy mode that fits it, and saves the job of the mode on show as a disc image. In
// the modes that make files for devices it exports the chosen titles, or the video files, instead.
class CQuilvarDoc : public CVeskoDoc, public IQuilvarModeHost, public IQ2ExportDocument {
public:
    CQuilvarDoc();
    ~CQuilvarDoc() override;

    // A copy job is never saved; a video disc is a project the user arranges, so its changes count.
    bool GetChanged() override;
    void UpdateWindowModified() override {}
    void UpdateMenus() override;
    // Another recorder holds another medium: the summary's fit is told again for it.
    void DoRecorderChanged() override;
    void DoCommand(int32_t command) override;
    // A folder holding a DVD, a DVD-Video image: opened in its copy mode. Anything else is refused with
    // a message and changes nothing; while writing, nothing is opened.
    void OpenFile(const TFSSpec& spec) override;
    // The copy kind that takes `spec` with kind `current` on show (0 for none on show); 0 when none
    // does.
    int16_t KindFor(const TFSSpec& spec, int16_t current);
    // A switch of kind keeps the source of a copy of one source, when the new kind can take it.
    void SetDiscType(int16_t type) override;

    // In the device modes the write is the device export.
    int32_t WriteCD(tWriteOptions* options) override;
    // Asks where, then saves the current job as an image. Nothing without a source.
    void SaveAsImageCommand(bool flag) override;
    // Saves the current job as the image `file`; throws the recorder's error, or the quiet code after a
    // stop. An existing file is replaced only by a finished image.
    void DoSaveAsImage(const TFSSpec& file, bool nested, bool flag) override;
    // Asks where, then saves the video disc on show as an image.
    void SaveVideoDiscAsImage(CVUIControllerVideo& video, bool flag);
    // The same for one job of the mode on show.
    // With `asFolder` the copy is saved as the folder `file`, holding its VIDEO_TS folder.
    void DoSaveItemAsImage(CQuilvarItem& item, const TFSSpec& file, bool nested, bool flag,
                           bool asFolder = false);
    // Saves every job of the batch on show, one after another, each as an image named after its
    // source in `folder`; an existing file there is kept and the image takes a free name. Answers the
    // images made. The first job that fails stops the batch with its error; the images made before
    // it are whole and stay.
    std::vector<TFSSpec> SaveBatchAsImages(const TFSSpec& folder, bool flag);
    // Exports the titles of the device mode on show, or its video files, after the settings sheet;
    // says so when there is nothing to export. A failure is thrown once the window is back.
    virtual void DoQuilvarDeviceExport();
    // Exports files to an export format with its defaults, into `destination` or the Desktop.
    virtual void DoQuilvarExport(uint32_t format, bool tivo, std::vector<TFSSpec>& files,
                                 const TFSSpec* destination);
    // The settings sheet of the device export, from the window's device button.
    void DoQuilvarDeviceRecorderSelectButtonClicked();
    CVUIControllerQuilvar* GetCurrentQuilvarController();

    // ---- IQ2ExportDocument
    VeskoMediaAssetList* GetAssetList() override;
    VeskoMediaAsset* GetPreviewAsset() override;
    CQuilvarDeviceDisc* GetQuilvarDeviceDisc() override;
    std::vector<IQuilvarJob*> GetQuilvarJobs() override;
    QWidget* GetExportWindow() override { return GetWindowWidget(); }
    void UpdateDeviceExportFormatSummary() override;
    void MarkDeviceSummaryCurrent() override;
    bool IsDeviceSummaryCurrent() const { return fSummaryCurrent; }
    void ClearDeviceSummaryCurrent() { fSummaryCurrent = false; }

    // ---- IQuilvarModeHost
    CDisc* GetDiscForType(int16_t type) override { return CVeskoDoc::GetDiscForType(type); }
    bool IsWriting() const override { return fWriting; }
    void CancelWriteAndThen(std::function<void()> action) override;
    // A mode left without sources no longer names the window.
    void SourcesChanged() override;
    TFSSpec GetOpenedSource() const override { return GetSource(); }

    void DoCancelQuilvarExport() override;
    void CreateWindowContents() override;
    void UpdateFillIndicator() override;
    bool HasDeviceExportData() override;

    // The command that saves a disc image.
    static constexpr int32_t cmdSaveAsImage = 25064;

protected:
    // Runs what waited for the write that just ended.
    void RunAfterWrite();
    // The document's window, where a notice of a finished job shows.
    QWidget* ShownWindow();

private:
    // Runs an export in the window's progress pane, the window closed to other work meanwhile.
    void RunExport(const std::function<void(CProgressIndicator*)>& exportWith);

    bool fExporting = false;
    bool fSummaryCurrent = false;
    bool fCarrying = false;  // a source going along to the kind just chosen
    bool fJobSeen = false;   // the window was in front as the last save ended
    std::vector<std::function<void()>> fAfterWrite;
};

// Installs the makers of the modes this version has: the copy's disc, image, folder, bin/cue, batch and
// compilation, and the video disc; the uninstall leaves those roles to the controller of a job this
// version cannot do.
void InstallQuilvarModeControllers();
void UninstallQuilvarModeControllers();
