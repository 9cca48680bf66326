// Copies track 1 of an audio CD into an AIFF file, as adding a CD track to a video disc does. The disc is
// a simulated drive made for the run from a file of CD audio (little-endian, 44.1 kHz stereo):
//   extract_bench AUDIO.raw FOLDER OUT.aiff
#include "SimulatedAudioCD.h"
#include "audio/sources/UAudioExtractor.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/LException.h"
#include "platform/scsi/SimulatedDrive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: extract_bench AUDIO.raw FOLDER OUT.aiff\n");
        return 2;
    }
    try {
        const std::string state = std::string(argv[2]) + "/bench.state";
        if (MakeAudioCDOfOneTrack(argv[1], state) != 0)
            return 1;
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        UCDDriverPool::InitPool(true);
        const uint32_t id = UCDDriverPool::DiscIDFromDriver(UCDDriverPool::NthDriver(0)->GetDriver());
        CAudioCDTrack track(id, 1);
        UAudioExtractor::ExtractTrack(track, TFSSpec::FromPOSIXPath(argv[3]), nullptr, true);
    } catch (const LException& failure) {
        std::fprintf(stderr, "extract_bench: error %d\n", int(failure.GetErrorCode()));
        return 1;
    }
    return 0;
}
