#pragma once

#include "audio/player/CASoundPlayer.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

constexpr size_t kSectorBytes = 2352;

// Grainy music as a user's files hold it: pink noise under a tone, the channels mixed differently.
inline std::string MusicSynth(double seconds)
{
    return "synth " + std::to_string(seconds) + " pinknoise sine 220 remix 1,2v0.5 1v0.3,2v0.6 norm -3";
}

// Each test's files, and the wave file that the players write what they play into.
class PlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        UseSoundFile("heard.wav");
    }
    void TearDown() override { ::unsetenv("QUILVAR_SOUND_FILE"); }

    // Players made from now on write into this file.
    std::filesystem::path UseSoundFile(const std::string& name)
    {
        fHeard = fFolder / name;
        ::setenv("QUILVAR_SOUND_FILE", fHeard.c_str(), 1);
        return fHeard;
    }

    // `sox -n` with the effects, as CD audio: 44.1 kHz stereo big-endian 16-bit.
    std::filesystem::path MakeCDAudio(const std::string& name, const std::string& effects)
    {
        const std::filesystem::path wave = fFolder / (name + ".wav");
        const std::filesystem::path raw = fFolder / (name + ".cd");
        // Without dither, so that silence is silence.
        ShellOutput("sox -D -R -n -r 44100 -c 2 -b 16 " + Quoted(wave.string()) + " " + effects);
        ShellOutput("sox " + Quoted(wave.string()) + " -t raw -e signed -b 16 -c 2 -B " +
                    Quoted(raw.string()));
        return raw;
    }

    // What sox reads from a wave file the player wrote, as CD audio.
    std::vector<uint8_t> Heard(const std::filesystem::path& wave)
    {
        const std::filesystem::path raw = fFolder / (wave.filename().string() + ".cd");
        ShellOutput("sox " + Quoted(wave.string()) + " -t raw -e signed -b 16 -c 2 -B " +
                    Quoted(raw.string()));
        return ReadBytes(raw);
    }
    std::vector<uint8_t> Heard() { return Heard(fHeard); }

    // Polls the player as the application's idle time does, until it has played to the end.
    static void PlayToEnd(CASoundPlayer& player)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!player.DonePlaying() && std::chrono::steady_clock::now() < giveUp) {
            player.PlayerTime();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(player.DonePlaying());
    }
    static void PlayFor(CASoundPlayer& player, std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            player.PlayerTime();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    TempFolder fFolder;
    std::filesystem::path fHeard;
};

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    from = std::min(from, bytes.size());
    to = std::min(std::max(to, from), bytes.size());
    return {bytes.begin() + ptrdiff_t(from), bytes.begin() + ptrdiff_t(to)};
}

// The bytes before the silence that follows the end, while the player noticed it.
inline std::vector<uint8_t> WithoutTrailingSilence(std::vector<uint8_t> bytes)
{
    while (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

// Where two byte strings first differ, for a failure message; -1 when they are equal.
inline int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return int64_t(i);
    return a.size() == b.size() ? -1 : int64_t(n);
}
