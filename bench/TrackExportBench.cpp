// Exports track 1 of an audio CD into a sound file, as the export-track command does. The disc is a
// simulated drive made for the run from a file of CD audio (little-endian, 44.1 kHz stereo):
//   track_export_bench AUDIO.raw FOLDER OUT.flac
// The extension picks the format: .flac, .ogg, .wav or .aif.
#include "SimulatedAudioCD.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "disc/CDataAudioDiscSegment.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrack.h"
#include "export/tracks/CTrackExporter.h"
#include "platform/MainLoop.h"
#include "platform/scsi/SimulatedDrive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

TrackExportFormat FormatOf(const std::filesystem::path& file)
{
    const std::map<std::string, TrackExportFormat> formats = {{".flac", trackformats::kFLAC},
                                                              {".ogg", trackformats::kOggVorbis},
                                                              {".wav", trackformats::kWAVE},
                                                              {".aif", trackformats::kAIFF}};
    const auto found = formats.find(file.extension().string());
    return found != formats.end() ? found->second : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || FormatOf(argv[3]) == 0) {
        std::fprintf(stderr, "usage: track_export_bench AUDIO.raw FOLDER OUT.flac|.ogg|.wav|.aif\n");
        return 2;
    }
    try {
        const std::string state = std::string(argv[2]) + "/bench.state";
        if (MakeAudioCDOfOneTrack(argv[1], state) != 0)
            return 1;
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        // The export runs its threads as the application does, the main thread serving them.
        platform::InitializeMainLoop(argc, argv);
        if (LXThread::Init() != 0)
            return 1;
        UCDDriverPool::InitPool(true);
        const uint32_t id = UCDDriverPool::DiscIDFromDriver(UCDDriverPool::NthDriver(0)->GetDriver());
        CAudioDisc disc;
        disc.AddTrack(new CCDDATrack(new CDataAudioDiscSegment(id, 1)), 1);
        std::unique_ptr<CTrackExporter> exporter =
            CTrackExporter::CreateExporter(FormatOf(argv[3]), TFSSpec::FromPOSIXPath(argv[3]));
        CProgressIndicator progress;
        exporter->ExtractTrack(&disc, disc.NthTrack(1), &progress);
    } catch (const LException& failure) {
        std::fprintf(stderr, "track_export_bench: error %d\n", int(failure.GetErrorCode()));
        return 1;
    }
    return 0;
}
