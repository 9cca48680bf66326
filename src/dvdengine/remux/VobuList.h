#pragma once

#include "dvdengine/remux/NavPack.h"

#include <array>
#include <cstdint>

// The VOBU list that the re-muxer makes while it writes a title set: for every VOBU its old and new
// sector, which the compiler uses to patch the information files. The list belongs to the caller, who
// frees it with FreeVOBUList.
namespace dvdengine {

struct _TAG_OUPUTBUFFER;

// One pack of the VOBU being worked on.
struct _TAG_PACKLIST {
    _TAG_PACKLIST* next = nullptr;
    uint8_t flags = 0;  // bit 1: has a PTS, bit 0: has a DTS
    uint32_t scr = 0;
    uint32_t pts = 0;
    uint32_t dts = 0;
    uint8_t streamId = 0;  // the PES stream id, or the sub-stream id of private stream 1
    uint32_t sourceSector = 0;
    uint32_t outputSector = 0;
    uint32_t cleared = 0;
    uint32_t referenceEnds = 0;  // reference pictures whose data ends in this pack
    _TAG_OUPUTBUFFER* buffer = nullptr;
};

constexpr uint8_t kPackHasDts = 0x01;
constexpr uint8_t kPackHasPts = 0x02;

struct _TAG_VOBULIST {
    virtual ~_TAG_VOBULIST() = default;

    _TAG_VOBULIST* next = nullptr;
    _TAG_VOBULIST* previous = nullptr;
    uint32_t startTime = 0;  // VOBU start and end presentation time
    uint32_t endTime = 0;
    uint16_t vobId = 0;
    uint8_t cellId = 0;
    uint32_t sourceSector = 0;           // of the navigation pack
    uint32_t outputSector = UINT32_MAX;  // UINT32_MAX until numbered
    uint8_t flags = 0;                   // remux::kVobuInterleaved ... kVobuEndMarker
    uint8_t angle = 0;
    _TAG_PACKLIST* packs = nullptr;  // the first is the navigation pack
    std::array<uint32_t, 3> navValues{};
    std::array<uint32_t, remux::nav::kAudioStreams> audioSync{};
    std::array<uint32_t, remux::nav::kSubPictureStreams> subPictureSync{};
    std::array<uint32_t, 3> referenceEnds{};  // of the source navigation pack
    uint32_t lastSectorOffset = 0;            // packs of the output VOBU minus 1
    uint32_t sequenceEndTime = 0;
    uint64_t sourcePosition = 0;  // source sectors read before the navigation pack
    uint64_t outputPosition = 0;  // output sectors assigned before this VOBU
    uint8_t audioMask = 0;
};

// The re-muxer's full record is the same record.
using _TAG_MYVOBULIST = _TAG_VOBULIST;

// Deletes every record of a VOBU list; returns 0.
int32_t FreeVOBUList(_TAG_VOBULIST* list);

}  // namespace dvdengine
