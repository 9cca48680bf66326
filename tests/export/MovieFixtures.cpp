#include "MovieFixtures.h"

#include "support/Shell.h"

#include <sstream>

void MakeMovie(const std::filesystem::path& file, const MovieRecipe& recipe)
{
    std::ostringstream command;
    const std::string seconds = std::to_string(recipe.seconds);
    command << "ffmpeg -v error -nostdin -y";
    if (!recipe.video.empty())
        command << " -f lavfi -i testsrc=size=" << recipe.size << ":rate=" << recipe.rate
                << ":duration=" << seconds;
    if (!recipe.audio.empty())
        command << " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" << seconds;
    if (!recipe.video.empty())
        command << " -vf noise=alls=24:allf=t+u -pix_fmt yuv420p -c:v " << recipe.video;
    if (!recipe.audio.empty())
        command << " -ac 2 -c:a " << recipe.audio;
    command << " " << recipe.extra << " -f " << recipe.format << " " << Quoted(file.string());
    ShellOutput(command.str());
}

TFSSpec SpecOf(const std::filesystem::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

std::vector<std::string> TopLevelAtoms(const std::filesystem::path& file)
{
    // Top-level lines of the tree start with "Atom " right after the line start.
    std::string text = ShellOutput("AtomicParsley " + Quoted(file.string()) + " -T 1");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::istringstream lines(text);
    std::vector<std::string> types;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Atom ", 0) == 0 && line.size() >= 9)
            types.push_back(line.substr(5, 4));
    }
    return types;
}

std::string Probe(const std::filesystem::path& file, const std::string& entries)
{
    return ShellOutput("ffprobe -v error -of default=nw=1 " + entries + " " + Quoted(file.string()));
}

bool DecodesCleanly(const std::filesystem::path& file)
{
    const ShellResult result =
        Shell("ffmpeg -nostdin -v error -i " + Quoted(file.string()) + " -f null - 2>&1");
    return result.status == 0 && result.output.empty();
}

int64_t CountVideoFrames(const std::filesystem::path& file)
{
    const std::string text = ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 " +
                                         Quoted(file.string()));
    return std::stoll(text);
}
