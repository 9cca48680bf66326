/*
 * Links the preferences window to the device exporters. One object looks up the name of the
 * selected exporter for recordings and runs the settings sheet, against the main document or an
 * empty substitute; installing it hands its address to the dialog class.
 */
#include "app/RecordingsExporterChoice.h"

#include "app/CQuilvarDoc.h"
#include "dvdcopy/ui/CQuilvarPrefsDialog.h"
#include "export/device/IQ2ExportDocument.h"
#include "export/device/UQ2Exporter.h"
#include "platform/Errors.h"

namespace {

// The recordings' summary is an hour of television whatever the document shows: a document of no
// source stands in when no main window is open.
class NoSource : public IQ2ExportDocument {
public:
    VeskoMediaAsset* GetPreviewAsset() override { return nullptr; }
    VeskoMediaAssetList* GetAssetList() override { return nullptr; }
    CQuilvarDeviceDisc* GetQuilvarDeviceDisc() override { return nullptr; }
    std::vector<IQuilvarJob*> GetQuilvarJobs() override { return {}; }
    QWidget* GetExportWindow() override { return nullptr; }
    void UpdateDeviceExportFormatSummary() override {}
    void MarkDeviceSummaryCurrent() override {}
};

class RecordingsExporters : public CQuilvarPrefsDialog::Exporters {
public:
    TCFString SelectedRecordingExporterName() override
    {
        UQ2Exporter::Initialize();
        Q2Exporter* exporter = UQ2Exporter::GetSelectedExporter(true);
        return exporter ? exporter->GetName(true) : TCFString();
    }
    int32_t ChooseRecordingExporter(QWidget* window, bool& chosen) override
    {
        NoSource none;
        // The cast yields null both without a main document and for one of another class; the
        // sheet then gets `none`.
        IQ2ExportDocument* document = dynamic_cast<CQuilvarDoc*>(CZivaCommonDoc::GetMain(false));
        chosen = UQ2Exporter::RunSettingsSheet(document ? *document : none, window, false, true);
        // The error code says nothing of the user's answer; only `chosen` carries that.
        return kNoErr;
    }
};

}  // namespace

void InstallRecordingsExporterChoice()
{
    // Static because the dialog class receives just the address, which must outlive this call.
    static RecordingsExporters exporters;
    CQuilvarPrefsDialog::SetExporters(&exporters);
}
