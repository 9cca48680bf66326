#pragma once

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Sound files made by sox from three seconds of grainy music: pink noise under a chord, slightly
// different in each channel. Made once per test program, in a folder of its own.
class SoxFiles {
public:
    static SoxFiles& Shared()
    {
        static SoxFiles files;
        return files;
    }

    // The source converted by `sox SOURCE OPTIONS NAME`; made on first use.
    std::filesystem::path Make(const std::string& name, const std::string& options)
    {
        const std::filesystem::path file = fFolder / name;
        if (!std::filesystem::exists(file))
            ShellOutput("sox " + Quoted(fSource.string()) + " " + options + " " + Quoted(file.string()));
        return file;
    }
    // The source's 16-bit form converted by `ffmpeg -i SOURCE OPTIONS NAME`; made on first use.
    std::filesystem::path Encoded(const std::string& name, const std::string& options)
    {
        const std::filesystem::path file = fFolder / name;
        if (!std::filesystem::exists(file))
            ShellOutput("ffmpeg -v error -y -i " + Quoted(Make("s16.wav", "-b 16 -e signed").string()) + " " +
                        options + " " + Quoted(file.string()));
        return file;
    }
    // What sox makes of a file as CD audio: 44.1 kHz stereo big-endian 16-bit, without dither.
    std::vector<uint8_t> AsCDAudio(const std::filesystem::path& file)
    {
        const std::filesystem::path raw = fFolder / (file.filename().string() + ".cd.raw");
        ShellOutput("sox -D " + Quoted(file.string()) + " -t raw -e signed -b 16 -c 2 -B -r 44100 " +
                    Quoted(raw.string()));
        return ReadBytes(raw);
    }
    int64_t Frames(const std::filesystem::path& file)
    {
        return std::stoll(ShellOutput("soxi -s " + Quoted(file.string())));
    }
    const std::filesystem::path& Folder() const { return fFolder.Path(); }

private:
    SoxFiles()
    {
        fSource = fFolder / "source.wav";
        ShellOutput("sox -n -r 44100 -c 2 -b 24 " + Quoted(fSource.string()) +
                    " synth 3 pinknoise sine 220 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
    }
    TempFolder fFolder;
    std::filesystem::path fSource;
};

// The level of the difference of two streams of big-endian 16-bit samples, in dB of full scale.
inline double DifferenceLevel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    const size_t samples = std::min(a.size(), b.size()) / 2;
    for (size_t i = 0; i < samples; ++i) {
        const auto x = int16_t(a[2 * i] << 8 | a[2 * i + 1]);
        const auto y = int16_t(b[2 * i] << 8 | b[2 * i + 1]);
        sum += double(x - y) * double(x - y);
    }
    const double rms = std::sqrt(sum / double(std::max<size_t>(samples, 1))) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

#include "audio/files/CSoundFile.h"

inline TFSSpec Spec(const std::filesystem::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

// The whole sound of a reader, read straight through in pieces of `piece` bytes.
inline std::vector<uint8_t> ReadWhole(CSoundFile& reader, int32_t piece = 65536)
{
    std::vector<uint8_t> bytes(size_t(reader.GetSoundDataLength()));
    for (int64_t at = 0; at < int64_t(bytes.size()); at += piece)
        reader.ReadCDBytes(reinterpret_cast<char*>(bytes.data() + at),
                           int32_t(std::min<int64_t>(piece, int64_t(bytes.size()) - at)), at);
    return bytes;
}

// The largest difference of two streams of big-endian 16-bit samples; beyond any when their lengths differ.
inline int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int largest = a.size() == b.size() ? 0 : 65536;
    for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2)
        largest = std::max(largest,
                           std::abs(int(int16_t(a[i] << 8 | a[i + 1])) - int(int16_t(b[i] << 8 | b[i + 1]))));
    return largest;
}
