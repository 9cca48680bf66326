#pragma once

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// An audio CD image of three tracks of grainy sound that sox makes, stored as a CD holds it: raw
// little-endian 16-bit stereo, whole sectors, track 2 behind a second of other noise kept as its pregap.
// The cue sheet is ours; bchunk, which splits the image by it, must give back what sox made.
class SoxCDImage {
public:
    static constexpr int kTracks = 3;
    static constexpr uint32_t kSectorBytes = 2352;
    static constexpr uint32_t kFramesPerSector = 588;
    static constexpr uint32_t kPregapSectors = 75;

    explicit SoxCDImage(const std::filesystem::path& folder) : fFolder(folder)
    {
        Sox("t1.raw", kSectors[0], "pinknoise sine 330 vol 0.5");
        Sox("gap.raw", kPregapSectors, "brownnoise vol 0.5");
        Sox("t2.raw", kSectors[1], "whitenoise square 220 vol 0.4");
        Sox("t3.raw", kSectors[2], "pinknoise sine 660 vol 0.6");
        ShellOutput("cat " + Q("t1.raw") + " " + Q("gap.raw") + " " + Q("t2.raw") + " " + Q("t3.raw") +
                    " > " + Q("disc.bin"));
        const uint32_t second = kSectors[0] + kPregapSectors;
        const uint32_t third = second + kSectors[1];
        std::string sheet = "FILE \"disc.bin\" BINARY\n";
        sheet += "  TRACK 01 AUDIO\n    TITLE \"Grain One\"\n    INDEX 01 00:00:00\n";
        sheet +=
            "  TRACK 02 AUDIO\n    INDEX 00 " + Time(kSectors[0]) + "\n    INDEX 01 " + Time(second) + "\n";
        sheet += "  TRACK 03 AUDIO\n    INDEX 01 " + Time(third) + "\n";
        WriteText(Cue(), sheet);
        // The tracks as an outside reader of cue sheets cuts them: the sheet says what we think it says.
        ShellOutput("cd " + Quoted(fFolder.string()) + " && bchunk -w disc.bin disc.cue cut >/dev/null");
        for (int t = 1; t <= kTracks; ++t) {
            const std::string cut = "cut0" + std::to_string(t);
            ShellOutput("sox " + Q(cut + ".wav") + " -t raw " + Q(cut + ".raw"));
            EXPECT_EQ(ReadBytes(fFolder / (cut + ".raw")), ReadBytes(Track(t))) << "bchunk's track " << t;
        }
    }

    std::filesystem::path Cue() const { return fFolder / "disc.cue"; }
    std::filesystem::path Bin() const { return fFolder / "disc.bin"; }
    // Track t's samples as sox made them: little-endian, as the image holds them.
    std::filesystem::path Track(int t) const { return fFolder / ("t" + std::to_string(t) + ".raw"); }
    std::filesystem::path Pregap() const { return fFolder / "gap.raw"; }
    // Track t as CD audio is delivered: the same samples, big-endian, converted by sox.
    std::filesystem::path TrackAsCDAudio(int t) const
    {
        const std::filesystem::path out = fFolder / ("t" + std::to_string(t) + ".be.raw");
        if (!std::filesystem::exists(out))
            ShellOutput("sox -t raw -r 44100 -c 2 -b 16 -e signed -L " + Quoted(Track(t).string()) +
                        " -t raw -B " + Quoted(out.string()));
        return out;
    }
    static uint32_t Sectors(int t) { return kSectors[size_t(t - 1)]; }
    // The same samples with 96 bytes of subchannel after each sector's 2352, as a Nero image keeps them.
    std::vector<uint8_t> WithSubchannel(const std::vector<uint8_t>& raw) const
    {
        std::vector<uint8_t> out;
        for (size_t at = 0; at < raw.size(); at += kSectorBytes) {
            out.insert(out.end(), raw.begin() + int64_t(at), raw.begin() + int64_t(at + kSectorBytes));
            out.insert(out.end(), 96, uint8_t(0xA0 + (at / kSectorBytes) % 16));
        }
        return out;
    }

    // `bytes` written beside the image and compared with `expected` by cmp.
    void ExpectSameAs(std::span<const uint8_t> bytes, const std::filesystem::path& expected,
                      const std::string& what) const
    {
        const std::filesystem::path got = fFolder / "got.raw";
        WriteBytes(got, bytes);
        const ShellResult same = Shell("cmp " + Quoted(got.string()) + " " + Quoted(expected.string()));
        EXPECT_EQ(same.status, 0) << what << ": " << same.output;
    }

private:
    // Tracks 2 and 3 are each long enough to be an image on their own.
    static constexpr uint32_t kSectors[kTracks] = {100, 150, 140};

    std::string Q(const std::string& name) const { return Quoted((fFolder / name).string()); }
    void Sox(const std::string& name, uint32_t sectors, const std::string& synth) const
    {
        ShellOutput("sox -r 44100 -c 2 -n -b 16 -e signed -L -t raw " + Q(name) + " synth " +
                    std::to_string(sectors * kFramesPerSector) + "s " + synth);
    }
    static std::string Time(uint32_t sector)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", sector / 4500, sector / 75 % 60, sector % 75);
        return text;
    }

    std::filesystem::path fFolder;
};
