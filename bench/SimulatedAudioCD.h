#pragma once

#include "platform/scsi/SimulatedDrive.h"

#include <cstdint>
#include <filesystem>
#include <string>

// A simulated drive holding an audio CD of one track: the whole file of CD audio (little-endian,
// 44.1 kHz stereo), padded to whole sectors. `state` is the drive's state file; its medium lies beside it.
inline int32_t MakeAudioCDOfOneTrack(const std::string& audio, const std::string& state)
{
    using namespace platform::scsi;
    const uint64_t bytes = std::filesystem::file_size(audio);
    const uint64_t sectors = (bytes + 2351) / 2352;
    SimulatedState disc = BlankState(MediumKind::kCdR, 359'849);
    disc.tracks = {{1, 0, sectors, sectors, SimulatedState::TrackState::kClosed, true}};
    disc.status = DiscStatus::kComplete;
    disc.written = sectors;
    if (const int32_t error = WriteStateFile(state, disc))
        return error;
    const std::string medium = state + kMediumSuffix;
    std::filesystem::copy_file(audio, medium, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(medium, sectors * 2352);
    return 0;
}
