#pragma once

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The picture ffmpeg decodes at `seconds` of `file`, scaled to `size`, as BGRA bytes; the raw file is
// left beside the movie.
inline std::vector<uint8_t> FFmpegFrameBGRA(const std::filesystem::path& file, double seconds, QSize size)
{
    const std::filesystem::path raw = file.string() + ".bgra";
    ShellOutput("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + Quoted(file.string()) +
                " -frames:v 1 -vf scale=" + std::to_string(size.width()) + ":" +
                std::to_string(size.height()) + ":flags=bicubic -f rawvideo -pix_fmt bgra " +
                Quoted(raw.string()));
    return ReadBytes(raw);
}

// The display aspect ffprobe gives the first video stream of `file`.
inline double DisplayAspect(const std::filesystem::path& file)
{
    const std::string ratio = ShellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=display_aspect_ratio -of csv=p=0 " +
                                          Quoted(file.string()));
    const size_t colon = ratio.find(':');
    return std::stod(ratio.substr(0, colon)) / std::stod(ratio.substr(colon + 1));
}

// The PSNR of a 32-bit RGB picture against BGRA bytes of the same size, over the colour channels.
inline double PSNR(const QImage& ours, const std::vector<uint8_t>& bgra)
{
    double squares = 0;
    int64_t count = 0;
    for (int y = 0; y < ours.height(); ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(ours.constScanLine(y));
        for (int x = 0; x < ours.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(row[4 * x + c]) - bgra[size_t(4 * (y * ours.width() + x) + c)];
                squares += d * d;
                ++count;
            }
    }
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(count) / squares);
}
