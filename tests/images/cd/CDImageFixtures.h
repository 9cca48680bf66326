#pragma once

#include "core/types/TFSSpec.h"
#include "images/cd/CImageFileInfo.h"
#include "support/TestFiles.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The raw CD-Text packs of a disc title and one title per track (pack type 0x80, character code
// ISO 8859-1), with their CRCs, as a drive returns them.
std::vector<uint8_t> TitlePacks(const std::vector<std::string>& titles, uint8_t packType = 0x80);

inline TFSSpec Spec(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A data file of `sectors` sectors of `size` bytes; every byte tells where it is.
inline std::vector<uint8_t> NumberedSectors(int64_t sectors, int32_t size)
{
    std::vector<uint8_t> bytes(size_t(sectors * size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i / size_t(size)) * 7 + i % 251);
    return bytes;
}

inline ImageFileTrackInfo TrackRecord(uint8_t mode, uint32_t sectorSize, uint32_t sectors, int32_t pregap = 0,
                                      bool pregapData = false)
{
    ImageFileTrackInfo track;
    track.mode = mode;
    track.flags = mode == 0 ? 0x02 : 0x06;
    track.sectorSize = sectorSize;
    track.numSectors = sectors;
    track.pregapSize = pregap;
    track.hasPregapData = pregapData;
    return track;
}

// Big-endian fields for hand-made images.
inline void PutBE(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data)
{
    out.insert(out.end(), id, id + 4);
    PutBE(out, data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
}

// One track of a disc-at-once Nero image.
struct NeroTrack {
    uint8_t modeCode = 7;
    uint16_t sectorSize = 2352;
    uint64_t index0 = 0;
    uint64_t index1 = 0;
    uint64_t end = 0;
    std::string isrc;
};

// A whole disc-at-once Nero image: the sectors, then CUEX and DAOX chunks for each session, SINF and
// END!, and the NER5 footer. `cdText`, when given, goes in a CDTX chunk.
std::vector<uint8_t> NeroImage(const std::vector<uint8_t>& sectors,
                               const std::vector<std::vector<NeroTrack>>& sessions,
                               const std::vector<uint8_t>& cdText = {}, const std::string& mcn = "");

// A track-at-once image: ETN2 entries of (offset, length, mode code).
struct NeroTAOTrack {
    uint64_t offset = 0;
    uint64_t length = 0;
    uint32_t modeCode = 0;
};
std::vector<uint8_t> NeroTAOImage(const std::vector<uint8_t>& sectors,
                                  const std::vector<NeroTAOTrack>& tracks);
