#pragma once

#include "dvdengine/remux/Pack.h"
#include "media/streams/video/DVDUtils.h"

#include <array>
#include <cstdint>

// The fields of a navigation pack (PCI from byte 45, DSI from byte 1031) that the re-muxer reads and
// rewrites. Offsets are those of the whole 2,048-byte pack.
namespace dvdengine::remux {

namespace nav {
using namespace dvdutils::navfield;
constexpr int kSearchEntries = kForwardEntries;
constexpr int kAudioStreams = 8;
constexpr int kSubPictureStreams = 32;
}  // namespace nav

// Flags of the seamless category byte (1063) as the re-muxer keeps them in a VOBU record.
constexpr uint8_t kVobuInterleaved = 0x01;
constexpr uint8_t kVobuPreUnit = 0x02;
constexpr uint8_t kVobuUnitStart = 0x04;
constexpr uint8_t kVobuUnitEnd = 0x08;
constexpr uint8_t kVobuEndMarker = 0x10;

// The one test of the media layer: pack and system headers, then the PCI and DSI packets where a
// navigation pack holds them.
bool IsNavPack(ConstPack pack);

// Big-endian field access at a pack offset; the offsets are checked against the pack.
uint8_t NavU8(ConstPack pack, size_t offset);
uint16_t NavU16(ConstPack pack, size_t offset);
uint32_t NavU32(ConstPack pack, size_t offset);
void SetNavU16(MutablePack pack, size_t offset, uint16_t value);
void SetNavU32(MutablePack pack, size_t offset, uint32_t value);
void ClearNav(MutablePack pack, size_t offset, size_t count);

// The VOBU's flags from its seamless category byte.
uint8_t VobuFlags(ConstPack pack);
// The cell elapsed time is 0 (its frame bits count too, but not the two frame-rate bits).
bool CellElapsedIsZero(ConstPack pack);

// Everything of a navigation pack that the checks of the output need: what a player reads.
struct DsiInfo {
    uint32_t pciLbn = 0;
    uint32_t dsiLbn = 0;
    uint32_t vobuEnd = 0;
    std::array<uint32_t, 3> referenceEnds{};
    uint16_t vobId = 0;
    uint8_t cellId = 0;
    uint32_t startPtm = 0;
    uint32_t endPtm = 0;
    std::array<uint32_t, nav::kSearchEntries> forward{};
    std::array<uint32_t, nav::kSearchEntries> backward{};
};
DsiInfo ReadDsi(ConstPack pack);

}  // namespace dvdengine::remux
