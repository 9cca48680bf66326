// Copies a TV recording with MPEG-4 or H.264 video into an MP4 file without re-encoding the picture,
// as the device export does, and prints the seconds it took:
//   recording_copy_bench RECORDING.ts OUT.mp4
// The recording's ".kavrii" index lies beside it. OUT is replaced only by a finished copy.
#include "core/LException.h"
#include "core/types/TFSSpec.h"
#include "export/recordings/CMPEG4Exporter.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: recording_copy_bench RECORDING.ts OUT.mp4\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        CMPEG4Exporter exporter(TFSSpec::FromPOSIXPath(argv[1]), TCFString("Recording"), nullptr,
                                CMPEG4Exporter::Settings{});
        exporter.DoExport(TFSSpec::FromPOSIXPath(argv[2]));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", took.count());
        return 0;
    } catch (const LException& failure) {
        std::fprintf(stderr, "recording_copy_bench: error %d %s\n", failure.GetErrorCode(),
                     failure.GetErrorString().UTF8().c_str());
        return 1;
    }
}
