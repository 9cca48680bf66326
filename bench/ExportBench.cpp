// Exports one movie in one of the movie formats, as the save panel's export does: the conversion job
// decodes the item and the exporter's thread writes the file. Before the export it prints the output
// the preset chose, as "key=value" lines, so that a script can ask another tool for the same:
//   export_bench ITEM FORMAT TARGET
#include "ExportSettingsLines.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/MainLoop.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4 || std::strlen(argv[2]) != 4) {
        std::fprintf(stderr, "usage: export_bench ITEM FORMAT TARGET\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        return 1;
    UVeskoExportJob::InstallExporters();
    const auto* code = reinterpret_cast<const uint8_t*>(argv[2]);
    const VeskoExportFormat format =
        uint32_t(code[0]) << 24 | uint32_t(code[1]) << 16 | uint32_t(code[2]) << 8 | code[3];
    try {
        CFileInfo info(TFSSpec::FromPOSIXPath(argv[1]));
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        if (!asset)
            throw LException(kErrParam);
        std::unique_ptr<CVeskoExporter> exporter =
            CVeskoExporter::CreateExporter(asset.get(), format, nullptr);
        const auto* movie = dynamic_cast<const CQTExporter*>(exporter.get());
        if (!movie)
            throw LException(kErrParam);
        const platform::media::ExportComponentSettings& s = movie->GetComponentSettings();
        bench::PrintExportSettings(s);
        UVeskoExportJob::Run(*asset, std::move(exporter), TFSSpec::FromPOSIXPath(argv[3]), nullptr);
    } catch (const LException& failure) {
        std::fprintf(stderr, "export_bench: error %d %s\n", int(failure.GetErrorCode()),
                     failure.GetErrorString().UTF8().c_str());
        return 1;
    }
    return 0;
}
