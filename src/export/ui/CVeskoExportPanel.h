#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "media/convert/CVeskoExporter.h"
#include "platform/windowing/Choosers.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ExportLauncher;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QWidget;
class VeskoMediaAsset;

// The export save panel: a save chooser (a folder chooser for several items) whose custom area, the
// nib "Vesko"/"CustomExport", offers the export formats, their options, a description of the output
// with an estimate of its size, and whether the finished file is opened afterwards. The panel ends
// with an exporter for the chosen format and settings, made for the first item.
class CVeskoExportPanel : public CNavEventHandler {
public:
    // Controls of the custom area.
    static constexpr uint32_t kFormatMenu = 0x466F726D;   // 'Form'
    static constexpr uint32_t kOptions = 0x4F707469;      // 'Opti'
    static constexpr uint32_t kDescription = 0x45447363;  // 'EDsc'
    static constexpr uint32_t kLaunch = 0x4C61756E;       // 'Laun'

    // Runs the panel for `asset`. Answers the exporter (the caller's) and fills `file` with the chosen
    // file (for several items the chosen folder and the default name), `destination` with the
    // exporter's description and `openWhenDone` with the check box. The chosen format and the check
    // box are kept in the preferences, also when the user cancels; a cancel throws LException 1. With
    // `devicesOnly` only the devices' formats can be chosen, and any other last choice becomes 'iPod'.
    static std::unique_ptr<CVeskoExporter> NavSelectExport(TFSSpec& file, VeskoMediaAsset& asset,
                                                           VeskoDestInfo& destination, bool several,
                                                           bool& openWhenDone, bool devicesOnly = false);

    // The exporters of the items written with the panel's choice: the first item gets `chosen`, every
    // other one an exporter of the same format and settings. Each file is written aside and put in
    // place when whole (UVeskoAssetExtract); only then does the launcher the panel chose open it.
    static UVeskoAssetExtract::ExporterFactory MakeExporterFactory(std::unique_ptr<CVeskoExporter> chosen,
                                                                   const VeskoDestInfo& destination);

    // Hands each finished file to the launcher (when it can launch), with its item's title.
    static void LaunchFinishedFiles(const std::vector<TFSSpec>& files, const std::vector<TCFString>& titles,
                                    ExportLauncher* launcher);

    // The name proposed for the asset's file: its title, else its file's name without extension, made
    // one safe file name with the format's extension.
    static TCFString DefaultNameForAsset(const VeskoMediaAsset& asset, VeskoExportFormat format);
    // `name` with its extension replaced by `extension` (which has its "."), unless it ends in it.
    static TCFString WithExtension(const TCFString& name, const TCFString& extension);
    // The three lines of the output's description, joined by carriage returns. `duration` is in 90 kHz
    // ticks; `estimate` adds the size and the bytes a second to the last line, where the data rates
    // are known.
    static TCFString DescribeExport(const VeskoDestInfo& info, int64_t duration, bool estimate);
    // "h:mm:ss" from an hour on, else "mm:ss".
    static TCFString DurationText(int64_t seconds);
    // The media played of the asset, in 90 kHz ticks.
    static int64_t AssetDuration(const VeskoMediaAsset& asset);

    CVeskoExportPanel(VeskoMediaAsset& asset, VeskoExportFormat format, const TCFString& defaultName,
                      const TCFString& pspDefaultName, bool openWhenDone, bool devicesOnly = false);
    // Puts back the device resolution the preferences had when the panel opened: a resolution chosen
    // here lasts only while the panel is open (the exporter already carries it).
    ~CVeskoExportPanel() override;
    CVeskoExportPanel(const CVeskoExportPanel&) = delete;
    CVeskoExportPanel& operator=(const CVeskoExportPanel&) = delete;

    QWidget* MakeCustomArea(QWidget* parent) override;
    // The chooser closes only while an exporter is at hand.
    bool AcceptChoice(const std::vector<std::string>& paths) override;

    // The controls' commands.
    void DoFormatChanged();
    void DoOptions();
    void DoLaunchChanged();

    VeskoExportFormat GetFormat() const { return fFormat; }
    CVeskoExporter* GetExporter() const { return fExporter.get(); }
    std::unique_ptr<CVeskoExporter> TakeExporter() { return std::move(fExporter); }
    const VeskoDestInfo& GetDestInfo() const { return fDestInfo; }
    bool GetOpenWhenDone() const { return fOpenWhenDone; }
    const TCFString& GetDefaultName() const { return fDefaultName; }
    const TCFString& GetPSPDefaultName() const { return fPSPDefaultName; }
    TCFString GetExportDescription() const;
    // Bytes a second from the description's data rates, and the size they give over the asset's
    // length.
    int64_t EstimateDestinationSize(int32_t& bytesPerSecond) const;

private:
    // The menu line of the current format (for the device formats the line of the current
    // resolution); the first line when none matches.
    int32_t CurrentFormatRow() const;
    void SelectRow(int32_t row);
    void BuildFormatsMenu();
    // Makes the format current: its name, options button, exporter, check box and description.
    void ApplyFormat(VeskoExportFormat format, int32_t iPodSubType, bool previousWasPSP);
    void UpdateLaunchBox();
    void DoDescriptionsChanged();
    QFileDialog* Chooser() const;
    TCFString TypedName() const;
    void SetTypedName(const TCFString& name);

    VeskoMediaAsset& fAsset;
    VeskoExportFormat fFormat = 0;
    std::unique_ptr<CVeskoExporter> fExporter;
    VeskoDestInfo fDestInfo;
    TCFString fDefaultName;
    TCFString fPSPDefaultName;
    bool fOptionsUsed = false;
    int32_t fSavedIPodSubType = 0;
    int32_t fSavedIPodResolution = 0;
    bool fOpenWhenDone = true;

    QPointer<QWidget> fArea;
    QPointer<QComboBox> fFormatMenu;
    QPointer<QPushButton> fOptionsButton;
    QPointer<QLabel> fDescriptionText;
    QPointer<QCheckBox> fLaunchBox;
    bool fBuildingMenu = false;
    bool fDevicesOnly = false;
};
