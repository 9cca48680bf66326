#pragma once

// The program of a multiplex that a recording is read from, and the streams its map lists, followed
// through the map's new versions. The program is the one whose map lists a given PID (the recorder's
// index names its video), else the first of the association table: a broadcast multiplex carries
// several, and their streams must never mix.

#include <cstdint>
#include <memory>
#include <vector>

class TSSectionPMT;

struct TSProgramStream {
    int32_t pid = -1;
    uint8_t kind = 0;  // an esx::Kind
};

class TSProgramFollower {
public:
    // Below 0: the first program of the association table.
    void FollowProgramOf(int32_t pid) { fWantedPID = pid; }
    // Whether the packet's PID carries tables that this follower reads.
    bool CarriesTables(int32_t pid) const;
    // Reads one packet of the association table or of a program map. True when it brings the followed
    // program's map, first or in a new version: `Map()` then holds it.
    bool Read(const uint8_t* packet);
    const TSSectionPMT* Map() const { return fMap.get(); }
    const std::vector<TSProgramStream>& Streams() const { return fStreams; }
    // The map PID followed, or -1 while no program is chosen.
    int32_t FollowedPMTPID() const { return fChosenPMT; }

    TSProgramFollower();
    ~TSProgramFollower();
    TSProgramFollower(const TSProgramFollower&) = delete;
    TSProgramFollower& operator=(const TSProgramFollower&) = delete;

private:
    void ReadAssociation(const uint8_t* section, int32_t length);
    // Whether the map on `pid` belongs to the program followed, choosing it when none is yet.
    bool Follows(int32_t pid, const TSSectionPMT& map);

    int32_t fWantedPID = -1;
    std::vector<int32_t> fProgramPMTs;  // in the association table's order, the network PID left out
    std::vector<int32_t> fSeenPMTs;
    int32_t fChosenPMT = -1;
    int32_t fVersion = -1;
    std::unique_ptr<TSSectionPMT> fMap;
    std::vector<TSProgramStream> fStreams;
};
