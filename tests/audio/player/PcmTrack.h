#pragma once

#include "audio/player/IPlayerTrack.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

// An audio track whose data is a file of raw CD audio (big-endian 16-bit stereo), sectors counted from
// its start; the file may hold the pause before the track. Sectors listed as damaged cannot be read.
class PcmTrack : public IPlayerTrack, public IPlayerAudioData {
public:
    static constexpr int32_t kSectorSize = 2352;

    PcmTrack(const std::filesystem::path& file, bool hasPregap, int32_t pause)
        : fFile(file, std::ios::binary), fHasPregap(hasPregap), fPause(pause)
    {
        fSectors = int32_t(std::filesystem::file_size(file) / kSectorSize);
    }

    IPlayerAudioData* GetPlayerAudioData() override { return this; }
    bool HasPregapData() override { return fHasPregap; }
    int32_t GetTrackPause() override { return fPause; }
    void SeekTo(int32_t sector) override { fSector = sector; }
    void ReadSectors(char* buffer, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i, ++fSector) {
            if (fSector < 0 || fSector >= fSectors || fDamaged.count(fSector))
                LException::Throw(kErrIO);
            fFile.seekg(int64_t(fSector) * kSectorSize);
            fFile.read(buffer + size_t(i) * kSectorSize, kSectorSize);
            if (!fFile)
                LException::Throw(kErrIO);
        }
    }
    int32_t GetNumSectors() override { return fSectors - (fHasPregap ? fPause : 0); }

    std::set<int32_t> fDamaged;

private:
    std::ifstream fFile;
    bool fHasPregap = false;
    int32_t fPause = 0;
    int32_t fSectors = 0;
    int32_t fSector = 0;
};

// A track that is no audio track.
class DataTrack : public IPlayerTrack {
public:
    IPlayerAudioData* GetPlayerAudioData() override { return nullptr; }
};
