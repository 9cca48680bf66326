#include "RemuxFixtures.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <string>

std::vector<uint8_t> MakeDvdStream(const std::filesystem::path& folder, double seconds)
{
    const std::filesystem::path vob = folder / "source.vob";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -t " +
                std::to_string(seconds) + " -c:v mpeg2video -b:v 4M -g 12 -c:a ac3 -f dvd " +
                Quoted(vob.string()));
    return ReadBytes(vob);
}
