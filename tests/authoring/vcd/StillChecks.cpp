/*
 * Measures a decoded still against its source through ffmpeg, and strips segment sectors down to
 * the stream they carry.
 */
#include "StillChecks.h"

#include "authoring/vcd/UVCDStills.h"

#include "support/Shell.h"

#include <regex>
#include <string>

namespace fs = std::filesystem;

double Psnr(const fs::path& decoded, const fs::path& reference, int width, int height, bool letterbox)
{
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    // The engine starts the picture on a line of four, as its chroma rows pair up.
    const int top = (height - height * 3 / 4) / 2 / 4 * 4;
    const std::string fit = letterbox ? "scale=" + w + ":" + std::to_string(height * 3 / 4) +
                                            ":flags=bicubic,pad=" + w + ":" + h +
                                            ":0:" + std::to_string(top) + ":black"
                                      : "scale=" + w + ":" + h + ":flags=bicubic";
    const std::string out =
        Shell("ffmpeg -v info -nostats -i " + Quoted(decoded.string()) + " -i " + Quoted(reference.string()) +
              " -lavfi " + Quoted("[1:v]" + fit + ",format=yuv420p[r];[0:v]format=yuv420p[d];[d][r]psnr") +
              " -frames:v 1 -f null -")
            .output;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("average:([0-9.]+|inf)")))
        return 0;
    // Identical pictures give "inf"; 99 stands for it, so that a caller's lower bound still
    // passes.
    return m[1] == "inf" ? 99.0 : std::stod(m[1]);
}

std::vector<uint8_t> SegmentPayload(const std::vector<uint8_t>& item)
{
    std::vector<uint8_t> stream;
    // A last piece shorter than a whole sector is left out.
    for (size_t at = 0; at + kVCDSectorSize <= item.size(); at += kVCDSectorSize)
        stream.insert(stream.end(), item.begin() + long(at + kVCDPayloadOffset),
                      item.begin() + long(at + kVCDPayloadOffset + kVCDSectorPayload));
    return stream;
}
