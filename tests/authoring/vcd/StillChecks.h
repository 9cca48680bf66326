#pragma once
// What the still tests ask of the outside tools and of segment items.
#include <cstdint>
#include <filesystem>
#include <vector>

// ffmpeg's PSNR of a decoded still against the picture it was made from, scaled to the still's size;
// a wide picture is compared letterboxed in the 4:3 frame, as the engine shows it. 0 when ffmpeg says
// nothing.
double Psnr(const std::filesystem::path& decoded, const std::filesystem::path& reference, int width,
            int height, bool letterbox);

// The MPEG stream a segment item carries: the payload of each of its sectors.
std::vector<uint8_t> SegmentPayload(const std::vector<uint8_t>& item);
