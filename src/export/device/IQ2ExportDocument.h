#pragma once

#include <vector>

class CQuilvarDeviceDisc;
class IQuilvarJob;
class QWidget;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// What a device export needs of the document it exports from: the video files of the mode that
// exports files, the jobs and disc of the copy modes, and its window for the settings sheet.
class IQ2ExportDocument {
public:
    virtual ~IQ2ExportDocument() = default;
    // The video files on show; null outside the mode that exports video files.
    virtual VeskoMediaAssetList* GetAssetList() = 0;
    // The item a preview is made of: the first video file; null when there is none.
    virtual VeskoMediaAsset* GetPreviewAsset() = 0;
    // The disc of a copy mode that exports to a device; null in the other modes.
    virtual CQuilvarDeviceDisc* GetQuilvarDeviceDisc() = 0;
    // The jobs of the copy mode on show; empty in the other modes.
    virtual std::vector<IQuilvarJob*> GetQuilvarJobs() = 0;
    // The window a sheet of the export comes down on; null without one.
    virtual QWidget* GetExportWindow() = 0;
    // The line of the window that names the target and its preset.
    virtual void UpdateDeviceExportFormatSummary() = 0;
    // The summary was just computed: the next fill update takes it as it stands.
    virtual void MarkDeviceSummaryCurrent() = 0;
};
