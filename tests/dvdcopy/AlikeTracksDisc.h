#pragma once

// A disc whose one title has two MPEG audio tracks alike in everything a track list shows (coding,
// channels, no language), made by the make-alike-tracks-disc script beside make-test-disc: a tone of
// 440 Hz on the first track and one of 1000 Hz on the second tell which track a copy kept.

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

constexpr int kFirstTrackHz = 440;
constexpr int kSecondTrackHz = 1000;

// The folder that holds VIDEO_TS; made once a test process.
inline const std::filesystem::path& AlikeTracksDisc()
{
    static TempFolder work;
    static const std::filesystem::path disc = [] {
        const std::filesystem::path folder = work / "Alike";
        ShellOutput(Quoted((TestDiscScript().parent_path() / "make-alike-tracks-disc").string()) + " " +
                    Quoted(folder.string()));
        if (!std::filesystem::exists(folder / "VIDEO_TS" / "VTS_01_1.VOB"))
            throw std::runtime_error("no disc of two alike tracks was made");
        return folder;
    }();
    return disc;
}

// How strongly the first seconds of the first audio stream of a VOB hold a tone, by a single-bin
// Fourier sum over the decoded samples that ffmpeg writes as 16-bit mono.
inline double ToneStrength(const std::filesystem::path& vob, int hertz)
{
    const std::string samples = ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(vob.string()) +
                                            " -map 0:a:0 -t 2 -ac 1 -ar 48000 -f s16le -");
    double sine = 0;
    double cosine = 0;
    const size_t count = samples.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        const auto low = static_cast<unsigned char>(samples[2 * i]);
        const auto high = static_cast<unsigned char>(samples[2 * i + 1]);
        const double value = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
        const double phase = 2 * M_PI * hertz * static_cast<double>(i) / 48000;
        sine += value * std::sin(phase);
        cosine += value * std::cos(phase);
    }
    return count == 0 ? 0 : std::hypot(sine, cosine) / static_cast<double>(count);
}
