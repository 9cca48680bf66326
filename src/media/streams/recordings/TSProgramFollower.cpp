/*
 * Picks one program out of a transport stream and keeps its stream list current, one packet at a
 * time. Read checks a packet, then hands an association table to ReadAssociation, which refills
 * the list of map PIDs, or asks Follows whether a program map belongs to the chosen program. Until
 * an association table has been read, the list is empty and no map is accepted. Once Follows has
 * chosen a map PID, CarriesTables turns away the other maps.
 */
#include "media/streams/recordings/TSProgramFollower.h"

#include "media/streams/recordings/ESXDemux.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/video/UCRC.h"

#include <algorithm>

namespace {

constexpr int32_t kPacket = 188;
constexpr int32_t kPATPID = 0;
constexpr uint8_t kPATTableId = 0x00;
constexpr uint8_t kPMTTableId = 0x02;
constexpr int32_t kMinPATSection = 9;
constexpr int32_t kMinPMTSection = 13;

bool Contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TSProgramFollower::TSProgramFollower() = default;
TSProgramFollower::~TSProgramFollower() = default;

bool TSProgramFollower::CarriesTables(int32_t pid) const
{
    return pid == kPATPID || (fChosenPMT >= 0 ? pid == fChosenPMT : Contains(fProgramPMTs, pid));
}

bool TSProgramFollower::Read(const uint8_t* packet)
{
    const int32_t pid = (packet[1] & 0x1F) << 8 | packet[2];
    const int32_t control = packet[3] >> 4 & 3;
    // Only a table that starts and ends in its packet, as every multiplex of a few programs sends it.
    if (packet[0] != 0x47 || !(packet[1] & 0x40) || !(control & 1) || !CarriesTables(pid))
        return false;
    int32_t start = 4;
    if (control & 2)
        start += 1 + packet[4];
    if (start >= kPacket)
        return false;
    const int32_t pointer = packet[start];
    start += 1 + pointer;
    if (start + 3 > kPacket)
        return false;
    const uint8_t* section = packet + start;
    // The 12-bit length counts the bytes after itself, so 3 is added: a stored 13 gives a 16-byte
    // section. Run over the whole section with its own CRC at the end, the CRC comes to 0 when the
    // bytes are intact.
    const int32_t length = 3 + ((section[1] & 0x0F) << 8 | section[2]);
    if (start + length > kPacket || UCRC::CalculateCRC32(section, length, 0xFFFFFFFF) != 0)
        return false;
    if (pid == kPATPID) {
        if (section[0] == kPATTableId && length >= 3 + kMinPATSection)
            ReadAssociation(section, length);
        return false;
    }
    if (section[0] != kPMTTableId || length < 3 + kMinPMTSection || !(section[5] & 1))
        return false;
    auto map = std::make_unique<TSSectionPMT>(section, length);
    // fVersion starts at -1, which no map version equals, so the first map is taken; later repeats
    // of the same version end here.
    if (!Follows(pid, *map) || int32_t(map->GetVersion()) == fVersion)
        return false;
    fVersion = map->GetVersion();
    fStreams.clear();
    for (const auto& stream : map->streams)
        fStreams.push_back({stream.elementary_PID & 0x1FFF, esx::KindOfStream(stream)});
    fMap = std::move(map);
    return true;
}

void TSProgramFollower::ReadAssociation(const uint8_t* section, int32_t length)
{
    const TSSectionPAT table(section, length);
    fProgramPMTs.clear();
    for (const auto& program : table.programs)
        if (program.program_number != 0)
            fProgramPMTs.push_back(program.PID);
}

bool TSProgramFollower::Follows(int32_t pid, const TSSectionPMT& map)
{
    if (fChosenPMT >= 0)
        return pid == fChosenPMT;
    if (fProgramPMTs.empty() || !Contains(fProgramPMTs, pid))
        return false;
    bool chosen = fWantedPID < 0
                      ? pid == fProgramPMTs.front()
                      : std::any_of(map.streams.begin(), map.streams.end(), [&](const auto& stream) {
                            return (stream.elementary_PID & 0x1FFF) == fWantedPID;
                        });
    if (!chosen && fWantedPID >= 0) {
        // A PID that no program lists is no guide: once every map has been seen, the first program.
        if (!Contains(fSeenPMTs, pid))
            fSeenPMTs.push_back(pid);
        // With map PIDs 256 and 512 and a wanted PID in neither, 256 is noted, 512 completes the
        // set but is not the first, and 256 is chosen when its map comes round again.
        const bool allSeen = std::all_of(fProgramPMTs.begin(), fProgramPMTs.end(),
                                         [&](int32_t program) { return Contains(fSeenPMTs, program); });
        chosen = allSeen && pid == fProgramPMTs.front();
    }
    if (chosen)
        fChosenPMT = pid;
    return chosen;
}
