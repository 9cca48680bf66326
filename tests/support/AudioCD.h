#pragma once

#include "audio/sources/UAudioCDTitles.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/AudioCDState.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A data folder of the test's own, with the title and drive pools empty before and after.
class TitlesHome {
public:
    TitlesHome()
    {
        ::setenv("XDG_DATA_HOME", fFolder.Path().c_str(), 1);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, "", 1);
        Reset();
    }
    ~TitlesHome()
    {
        Reset();
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }
    static void Reset()
    {
        UTitlePool::Dispose();
        UCDDriverPool::DisposePool();
        UAudioCDTitles::ForgetLastDisc();
    }
    std::filesystem::path Data() const { return fFolder / "quilvar"; }
    std::filesystem::path Database() const { return Data() / "CD Info.cidb"; }

private:
    TempFolder fFolder;
};

// A finished audio CD in a simulated drive: tracks of the given sizes in blocks, one after the other.
inline void MakeAudioCD(const std::filesystem::path& state, const std::vector<uint64_t>& sizes,
                        const std::string& extra = "")
{
    using namespace platform::scsi;
    const SimulatedState disc = AudioCDState(sizes);
    SimulatedState parsed;
    if (ParseState(FormatState(disc) + extra, parsed) != 0)
        throw std::runtime_error("not a state: " + extra);
    WriteText(state, FormatState(parsed));
    WriteBytes(state.string() + kMediumSuffix, {});
}

// An audio CD in a simulated drive, its tracks made by sox. The medium holds CD audio as a disc does:
// little-endian samples, 2,352 bytes a block; each track is padded with silence to whole blocks.
class AudioCD {
public:
    static constexpr size_t kBlock = 2352;

    // Each track is the sox effects that make it from nothing ("synth 2 pinknoise ...").
    explicit AudioCD(const std::vector<std::string>& tracks, const std::string& extra = "")
    {
        std::vector<uint8_t> medium;
        std::vector<uint64_t> sizes;
        for (size_t i = 0; i < tracks.size(); ++i) {
            const std::filesystem::path raw = fFolder / ("track" + std::to_string(i + 1) + ".raw");
            // Made at the disc's rate, so that no resampling smears the edges of the sound, and undithered:
            // the silence between the sounds is digital silence, as on most discs.
            ShellOutput("sox -D -r 44100 -n -r 44100 -c 2 -b 16 -e signed -L -t raw " + Quoted(raw.string()) +
                        " " + tracks[i]);
            std::vector<uint8_t> bytes = ReadBytes(raw);
            bytes.resize((bytes.size() + kBlock - 1) / kBlock * kBlock, 0);
            fStarts.push_back(int32_t(medium.size() / kBlock));
            sizes.push_back(bytes.size() / kBlock);
            medium.insert(medium.end(), bytes.begin(), bytes.end());
        }
        fSizes.assign(sizes.begin(), sizes.end());
        MakeAudioCD(State(), sizes, extra);
        WriteBytes(Medium(), medium);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, State().c_str(), 1);
        UCDDriverPool::DisposePool();
        UCDDriverPool::InitPool(true);
    }

    std::filesystem::path State() const { return fFolder / "cd.state"; }
    std::filesystem::path Medium() const { return State().string() + platform::scsi::kMediumSuffix; }
    const std::filesystem::path& Folder() const { return fFolder.Path(); }
    TDriver Driver() const { return UCDDriverPool::NthDriver(0)->GetDriver(); }
    uint32_t DiscID() const { return UCDDriverPool::DiscIDFromDriver(Driver()); }
    int32_t Start(int n) const { return fStarts[size_t(n - 1)]; }
    int32_t Size(int n) const { return fSizes[size_t(n - 1)]; }
    int32_t End(int n) const { return Start(n) + Size(n); }

    // Blocks of the medium as the drive delivers them: big-endian.
    std::vector<uint8_t> BigEndianBlocks(int32_t first, int32_t count) const
    {
        const std::vector<uint8_t> medium = ReadBytes(Medium());
        std::vector<uint8_t> blocks(medium.begin() + ptrdiff_t(first * kBlock),
                                    medium.begin() + ptrdiff_t((first + count) * kBlock));
        for (size_t i = 0; i + 1 < blocks.size(); i += 2)
            std::swap(blocks[i], blocks[i + 1]);
        return blocks;
    }

private:
    TitlesHome fHome;
    TempFolder fFolder;
    std::vector<int32_t> fStarts;
    std::vector<int32_t> fSizes;
};
