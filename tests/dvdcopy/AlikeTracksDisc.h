#pragma once

// A disc whose one title has two MPEG audio tracks alike in everything a track list shows (coding,
// channels, no language), as an authoring tool makes one when the tracks carry no language: ffmpeg
// multiplexes grainy pictures with a tone of 440 Hz on the first track and one of 1000 Hz on the second,
// dvdauthor authors the folder. The tones tell which track a copy kept.

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <cmath>
#include <filesystem>
#include <fstream>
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
        const std::string title = (work / "title.mpg").string();
        ShellOutput(
            "ffmpeg -nostdin -v error -y"
            " -f lavfi -i testsrc2=size=720x576:rate=25:duration=8,noise=alls=12:allf=t+u"
            " -f lavfi -i sine=frequency=" +
            std::to_string(kFirstTrackHz) +
            ":sample_rate=48000:duration=8"
            " -f lavfi -i sine=frequency=" +
            std::to_string(kSecondTrackHz) +
            ":sample_rate=48000:duration=8"
            " -map 0:v -map 1:a -map 2:a -c:v mpeg2video -b:v 3000k -maxrate 6000k -bufsize 1835k -g 15"
            " -aspect 4:3 -c:a mp2 -b:a 192k -ac 2 -f dvd " +
            Quoted(title));
        const std::filesystem::path xml = work / "disc.xml";
        std::ofstream(xml)
            << "<dvdauthor dest=\"" << folder.string() << "\"><vmgm/><titleset><titles>"
            << "<video format=\"pal\" aspect=\"4:3\"/><audio format=\"mp2\"/><audio format=\"mp2\"/>"
            << "<pgc><vob file=\"" << title << "\" chapters=\"0,4\"/></pgc>"
            << "</titles></titleset></dvdauthor>\n";
        ShellOutput("VIDEO_FORMAT=PAL dvdauthor -x " + Quoted(xml.string()) + " >/dev/null 2>&1");
        if (!std::filesystem::exists(folder / "VIDEO_TS" / "VTS_01_1.VOB"))
            throw std::runtime_error("dvdauthor made no disc of two alike tracks");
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
