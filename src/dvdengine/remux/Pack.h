#pragma once

#include "dvdengine/Com.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The 2,048-byte packs of a DVD program stream: what the re-muxer reads of their pack and PES headers,
// and the few it writes. Every length read from a pack is checked against the pack before it is used.
namespace dvdengine::remux {

constexpr size_t kPackSize = 2048;
using ConstPack = std::span<const uint8_t, kPackSize>;
using MutablePack = std::span<uint8_t, kPackSize>;

// Stream ids the re-muxer tells apart.
constexpr uint8_t kStreamNavigation = 0xBB;  // the system header that opens a navigation pack
constexpr uint8_t kStreamPrivate1 = 0xBD;
constexpr uint8_t kStreamPadding = 0xBE;
constexpr uint8_t kStreamPrivate2 = 0xBF;
constexpr uint8_t kStreamVideo = 0xE0;

// Where the first PES packet of a DVD pack starts: after the 14-byte MPEG-2 pack header.
constexpr size_t kPesStart = 14;

// The id of a pack: the PES stream id at byte 17, or for private stream 1 its sub-stream byte; 0 for
// anything that is not a pack with a PES packet (and for a private stream 1 whose header runs past the
// pack).
uint8_t PackStreamId(ConstPack pack);

// True for 0x80-0x87, 0x88-0x8F, 0x90-0x97, 0xA0-0xA7 (private stream 1 audio) and 0xC0-0xC7 (MPEG audio).
bool IsAudioStream(uint8_t id);
inline bool IsSubPictureStream(uint8_t id)
{
    return id >= 0x20 && id <= 0x3F;
}

// The first PES packet of a pack, as far as its header describes it.
struct PesPacket {
    uint8_t streamId = 0;
    uint16_t length = 0;       // PES packet length: the bytes after the length field
    uint8_t flags = 0;         // byte 21: PTS/DTS flags in bits 7-6
    uint8_t headerLength = 0;  // byte 22: PES header data length
    size_t payloadOffset = 0;  // offset in the pack of the first payload byte
    size_t payloadLength = 0;  // bytes of payload, within the pack
    bool scrambled = false;    // PES scrambling control not 00
};

// Reads the first PES packet of a pack with an MPEG-2 PES header (video, audio, private stream 1).
// E_FAIL when its lengths do not fit the pack or contradict each other, E_COPYPROTECTED when its
// scrambling bits are set, else S_OK.
HRESULT ReadPesPacket(ConstPack pack, PesPacket& out);

// Refuses a scrambled pack: E_COPYPROTECTED when any PES packet that has a scrambling field is marked
// scrambled, else S_OK. Navigation, padding and private stream 2 packets carry no such field.
HRESULT CheckNotScrambled(ConstPack pack);

// The 33-bit PES time stamps of the PES header that starts at `pes` (00 00 01 id), cut to 32 bits: the
// PTS when its flag is set, the DTS when both are, else 0.
uint32_t ReadPTS(ConstPack pack, size_t pes = kPesStart);
uint32_t ReadDTS(ConstPack pack, size_t pes = kPesStart);
// The low 32 bits of the SCR base of the pack header.
uint32_t ReadSCR(ConstPack pack);
// A 5-byte PES time stamp: `prefix` in the top nibble (0010 PTS only, 0011 PTS of a pair, 0001 DTS).
void WriteTS(uint8_t prefix, std::span<uint8_t, 5> out, uint32_t time);

// A whole pack of padding with the given SCR: pack header at 10.08 Mbit/s and one padding PES packet.
void FormPaddingPacket(MutablePack pack, uint32_t scr);

// The video elementary stream that the video packs among `packs` carry, their payloads one after the
// other: a start code is looked for in it, never in the packs, where PES headers and the other streams'
// bytes beside a payload can make one up.
std::vector<uint8_t> VideoOfPacks(std::span<const uint8_t> packs);

// The chroma format that the first sequence extension in the video of these packs gives: 1 for 4:2:0,
// the only one DVD-Video allows and the only one the re-quantiser shrinks, 2 for 4:2:2, 3 for 4:4:4; 0
// when the packs hold none (MPEG-1 video, or no video).
int SequenceChromaFormat(std::span<const uint8_t> packs);

}  // namespace dvdengine::remux
