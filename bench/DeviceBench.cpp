// Exports the titles of a VIDEO_TS folder for a device, as the window's device mode does: the folder is
// a copy job's source, its titles become items over byte ranges of their VOB files, and the device
// target converts each into a file of the target folder. Before the export it prints the output the
// target's preset chose for the first title, as "key=value" lines, so that a script can ask another
// tool for the same:
//   device_bench VIDEO_TS_HOLDER TARGET TARGET_FOLDER
#include "ExportSettingsLines.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/IQuilvarJob.h"
#include "export/device/Q2Exporter.h"
#include "export/movies/CQTExporter.h"
#include "platform/MainLoop.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class Job : public IQuilvarJob {
public:
    void UpdateDiscsDetails() override { fDisc.SetQuilvarDetails(fCache, fCache.GetAnalyzer()); }
    CQuilvarBaseDisc* GetQuilvarBaseDisc() const override { return const_cast<CQuilvarDeviceDisc*>(&fDisc); }
    TCFString GetDisplayName() const override { return TCFString("Title"); }
    CQuilvarCache& Cache() { return fCache; }

private:
    CQuilvarCache fCache{true};
    CQuilvarDeviceDisc fDisc{kDiscTypeCopyFolderToDevice};
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strlen(argv[2]) != 4) {
        std::fprintf(stderr, "usage: device_bench VIDEO_TS_HOLDER TARGET TARGET_FOLDER\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        return 1;
    const auto* code = reinterpret_cast<const uint8_t*>(argv[2]);
    const Q2ExportFormat format =
        uint32_t(code[0]) << 24 | uint32_t(code[1]) << 16 | uint32_t(code[2]) << 8 | code[3];
    try {
        Job job;
        if (!job.Cache().AddSource(TFSSpec::FromPOSIXPath(argv[1]), true, 0))
            throw LException(kErrParam);
        Q2Exporter target(format, false);
        target.Init();
        target.SetShowNotifications(false);
        target.SetSaveTo(q2::kSaveToOther);
        target.SetOtherFolder(TFSSpec::FromPOSIXPath(argv[3]));

        VeskoMediaAssetList list;
        Q2Exporter::BuildAssetListForQuilvarItem(job, list);
        if (list.GetNumItems() == 0)
            throw LException(kErrParam);
        std::unique_ptr<CVeskoExporter> exporter = target.CreateExporter(list.GetNthAsset(1));
        list.DisposeAllAssets();
        const auto* movie = dynamic_cast<const CQTExporter*>(exporter.get());
        if (!movie)
            throw LException(kErrParam);
        const platform::media::ExportComponentSettings& s = movie->GetComponentSettings();
        bench::PrintExportSettings(s);
        target.DoExportQuilvarItems({&job}, nullptr);
    } catch (const LException& failure) {
        std::fprintf(stderr, "device_bench: error %d %s\n", int(failure.GetErrorCode()),
                     failure.GetErrorString().UTF8().c_str());
        return 1;
    }
    return 0;
}
