/*
 * Makes test movies by running ffmpeg on generated pictures and sound, and reads movies back
 * through outside tools such as ffprobe and AtomicParsley or through the project's own atom
 * loader. Walk lists the top-level atoms straight from the bytes, and WithRoomInFront builds on it
 * to turn plain ffmpeg output into a file with free space at the start.
 */
#include "MovieFixtures.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "support/Shell.h"

#include <algorithm>
#include <stdexcept>

#include <sstream>

void MakeMovie(const std::filesystem::path& file, const MovieRecipe& recipe)
{
    std::ostringstream command;
    const std::string seconds = std::to_string(recipe.seconds);
    command << "ffmpeg -v error -nostdin -y";
    // ffmpeg applies options to the next file named, so both inputs come first and the codec
    // options, then extra, stand before the output. An empty video or audio leaves out its input
    // and its codec together.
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
    // Drops a UTF-8 byte order mark, which would hide the first atom from the prefix test below.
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

std::string TopLevelTypes(const std::filesystem::path& file)
{
    std::string joined;
    for (const auto& type : TopLevelAtoms(file))
        joined += (joined.empty() ? "" : " ") + type;
    return joined;
}

CQTContainer MovieAtomOf(const std::filesystem::path& file)
{
    int64_t length = 0;
    const auto loaded = UQTUtilsAtoms::LoadMovieData(SpecOf(file), length);
    if (length <= 0)
        throw std::runtime_error("no movie atom in " + file.string());
    return CQTContainer(std::span<const uint8_t>(loaded).first(size_t(length)));
}

std::string Probe(const std::filesystem::path& file, const std::string& entries)
{
    return ShellOutput("ffprobe -v error -of default=nw=1 " + entries + " " + Quoted(file.string()));
}

bool DecodesCleanly(const std::filesystem::path& file)
{
    // Error output is merged in because ffmpeg can report broken frames and still exit with 0; any
    // message counts as a failure.
    const ShellResult result =
        Shell("ffmpeg -nostdin -v error -i " + Quoted(file.string()) + " -f null - 2>&1");
    return result.status == 0 && result.output.empty();
}

int64_t CountVideoFrames(const std::filesystem::path& file)
{
    return DecodedPictures(file.string());
}

std::vector<TopAtom> Walk(std::span<const uint8_t> bytes)
{
    std::vector<TopAtom> found;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const size_t size = atoms::U32(bytes, at);
        // Sizes 0 and 1, which have special meanings in an atom header, end the walk too; stepping
        // by 0 would never finish.
        if (size < 8)
            break;
        found.push_back({at, size, atoms::U32(bytes, at + 4)});
        at += size;
    }
    return found;
}

std::vector<uint8_t> WithRoomInFront(std::vector<uint8_t> bytes, uint32_t reserved)
{
    const auto top = Walk(bytes);
    const auto moovAt = std::find_if(top.begin(), top.end(), [](auto& a) { return a.type == atoms::kMovie; });
    CQTContainer moov(std::span<const uint8_t>(bytes).subspan(moovAt->at, moovAt->size));
    for (int32_t t = 0; moov.GetIndTrack(t) >= 0; ++t) {
        // The chunk offset atom has its count at 12 and 32-bit entries from 16 on. Offsets count
        // from the start of the file, so with 65536 reserved a chunk at 48 has to be listed at
        // 65584.
        const int64_t stco = moov.FindPath(moov.GetIndTrack(t), {atoms::kMedia, atoms::kMediaInfo,
                                                                 atoms::kSampleTable, atoms::kChunkOffsets});
        const uint32_t count = moov.U32At(stco + 12);
        for (uint32_t i = 0; i < count; ++i)
            moov.SetU32At(stco + 16 + i * 4, moov.U32At(stco + 16 + i * 4) + reserved);
    }
    // The edits replaced values without changing the length, so the atom goes back exactly over
    // its old place.
    std::copy(moov.Bytes().begin(), moov.Bytes().end(), bytes.begin() + moovAt->at);
    std::vector<uint8_t> out(reserved, 0);
    // The free atom's 8-byte header is part of reserved, which therefore has to be at least 8.
    atoms::PutU32(out, 0, reserved);
    atoms::PutU32(out, 4, atoms::kFree);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
