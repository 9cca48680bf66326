// Makes the AIFF copy of a file that only the media libraries read, as adding it to an audio disc does, and
// prints where the copy is:
//   convert_bench FILE
#include "audio/files/UQTAudioConverter.h"
#include "core/LException.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert_bench FILE\n");
        return 2;
    }
    try {
        TFSSpec target;
        bool handled = false;
        if (!UQTAudioConverter::ConvertFileToFile(TFSSpec::FromPOSIXPath(argv[1]), target, &handled)) {
            std::fprintf(stderr, "convert_bench: %s\n",
                         handled ? "the conversion failed" : "no sound in the file");
            return 1;
        }
        std::printf("%s\n", target.GetPOSIXPath().c_str());
    } catch (const LException& failure) {
        std::fprintf(stderr, "convert_bench: error %d\n", int(failure.GetErrorCode()));
        return 1;
    }
    return 0;
}
