#pragma once

#include "core/types/TFSSpec.h"
#include "export/atoms/CQTContainer.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Movie files made by ffmpeg the way a user's footage looks: grainy pictures, B-frames, real sound.
struct MovieRecipe {
    std::string size = "352x240";
    std::string rate = "30000/1001";
    double seconds = 2;
    std::string video = "libx264 -bf 2";  // empty for none
    std::string audio = "aac";            // empty for none
    std::string format = "mp4";
    std::string extra;  // more output options, such as -movflags
};

void MakeMovie(const std::filesystem::path& file, const MovieRecipe& recipe = {});
TFSSpec SpecOf(const std::filesystem::path& file);

// The top-level atom types of a file, in order, as AtomicParsley -T lists them.
std::vector<std::string> TopLevelAtoms(const std::filesystem::path& file);
// The same joined by blanks: "ftyp moov free mdat".
std::string TopLevelTypes(const std::filesystem::path& file);
// The movie atom of a file, as the editors load it.
CQTContainer MovieAtomOf(const std::filesystem::path& file);
// What ffprobe says of a file: `-show_entries` text with default writer, no wrappers.
std::string Probe(const std::filesystem::path& file, const std::string& entries);
// ffmpeg decodes every frame without a complaint.
bool DecodesCleanly(const std::filesystem::path& file);
// The frames of the first video stream, counted by decoding.
int64_t CountVideoFrames(const std::filesystem::path& file);

inline MovieRecipe Recipe(std::string size, double seconds, std::string video = "libx264 -bf 2",
                          std::string audio = "aac", std::string format = "mp4")
{
    MovieRecipe recipe;
    recipe.size = std::move(size);
    recipe.seconds = seconds;
    recipe.video = std::move(video);
    recipe.audio = std::move(audio);
    recipe.format = std::move(format);
    return recipe;
}

struct TopAtom {
    size_t at;
    size_t size;
    uint32_t type;
};
// The top-level atoms of a file's bytes, up to the first that cannot be one.
std::vector<TopAtom> Walk(std::span<const uint8_t> bytes);
// A muxer's output as the exporters leave it: `reserved` bytes of free space in front, then what ffmpeg
// wrote, its chunk offsets moved along.
std::vector<uint8_t> WithRoomInFront(std::vector<uint8_t> bytes, uint32_t reserved);
