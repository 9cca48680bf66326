// Writes a television recording as the recorder leaves it (transport stream, private table, captions
// and the ".kavrii" index) for the benches:
//   make_recording FOLDER NAME SIZE RATE SECONDS VIDEO_OPTIONS AUDIO_OPTIONS VIDEO_TYPE AUDIO_TYPE
// and prints the recording's path.
#include "support/streams/RecordingWriter.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 10) {
        std::fprintf(
            stderr,
            "usage: make_recording FOLDER NAME SIZE RATE SECONDS VIDEO AUDIO VIDEO_TYPE AUDIO_TYPE\n");
        return 2;
    }
    try {
        RecordingSpec spec;
        spec.size = argv[3];
        spec.rate = argv[4];
        spec.seconds = std::stod(argv[5]);
        spec.video = argv[6];
        spec.audio = argv[7];
        spec.videoType = uint32_t(std::stoul(argv[8]));
        spec.audioType = uint32_t(std::stoul(argv[9]));
        const Recording recording = WriteRecording(argv[1], argv[2], spec);
        std::printf("%s\n", recording.ts.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_recording: %s\n", e.what());
        return 1;
    }
}
