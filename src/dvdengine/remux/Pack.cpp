/*
 * Decodes and builds the header bytes of 2,048-byte packs by fixed offsets and bit masks, with no
 * state kept between calls. The readers first test for the pack header and a start code, then
 * follow length fields, while ReadSCR, ReadPTS and ReadDTS leave the start code tests to their
 * caller. SequenceChromaFormat works on the joined payloads from VideoOfPacks, which in turn takes
 * its payload bounds from ReadPesPacket.
 */
#include "dvdengine/remux/Pack.h"

#include "dvdengine/remux/RemuxResults.h"

#include <algorithm>
#include <vector>

namespace dvdengine::remux {

namespace {

// The bound is tested first, so an offset near or past the end gives false without a read.
bool StartCodeAt(ConstPack pack, size_t offset)
{
    return offset + 3 <= kPackSize && pack[offset] == 0 && pack[offset + 1] == 0 && pack[offset + 2] == 1;
}

bool IsPackHeader(ConstPack pack)
{
    return StartCodeAt(pack, 0) && pack[3] == 0xBA;
}

uint16_t U16At(ConstPack pack, size_t offset)
{
    return uint16_t((pack[offset] << 8) | pack[offset + 1]);
}

// Streams whose PES packets have the MPEG-2 header with flags, a header length and scrambling bits.
bool HasPesHeader(uint8_t id)
{
    return id == kStreamPrivate1 || (id >= 0xC0 && id <= 0xEF) || id == 0xFA || id == 0xFD;
}

// The stamp is split 3, 15 and 15 bits, each group closed by a marker bit that the shifts drop;
// the mask 0x03 drops bit 32. Bytes 21 00 05 BF 21 give 65,536 + 24,448 + 16 = 90,000.
uint32_t TimeStampAt(ConstPack pack, size_t at)
{
    return (uint32_t(pack[at] >> 1 & 0x03) << 30) | (uint32_t(pack[at + 1]) << 22) |
           (uint32_t(pack[at + 2] >> 1) << 15) | (uint32_t(pack[at + 3]) << 7) | uint32_t(pack[at + 4] >> 1);
}

}  // namespace

bool IsAudioStream(uint8_t id)
{
    return (id >= 0x80 && id <= 0x97) || (id >= 0xA0 && id <= 0xA7) || (id >= 0xC0 && id <= 0xC7);
}

uint8_t PackStreamId(ConstPack pack)
{
    if (!IsPackHeader(pack) || !StartCodeAt(pack, kPesStart))
        return 0;
    const uint8_t id = pack[17];
    if (id != kStreamPrivate1)
        return id;
    // A header data length of 5 puts the sub-stream byte at 28, the first one after the PES
    // header.
    const size_t subStream = 23 + size_t(pack[22]);
    return subStream < kPackSize ? pack[subStream] : 0;
}

HRESULT ReadPesPacket(ConstPack pack, PesPacket& out)
{
    out = PesPacket{};
    if (!IsPackHeader(pack) || !StartCodeAt(pack, kPesStart))
        return E_FAIL;
    out.streamId = pack[17];
    out.length = U16At(pack, 18);
    // The top bits 10 mark an MPEG-2 PES header; without them bytes 20 to 22 would mean something
    // else.
    if (!HasPesHeader(out.streamId) || (pack[20] & 0xC0) != 0x80)
        return E_FAIL;
    out.scrambled = (pack[20] & 0x30) != 0;
    out.flags = pack[21];
    out.headerLength = pack[22];
    // The packet must end within the pack, and its header within the packet.
    if (kPesStart + 6 + size_t(out.length) > kPackSize || size_t(out.length) < 3 + size_t(out.headerLength))
        return E_FAIL;
    // A PTS takes five header bytes and a PTS with DTS ten, so a shorter header contradicts its
    // own flags.
    const size_t stamps = (out.flags & 0xC0) == 0xC0 ? 10 : (out.flags & 0x80) ? 5 : 0;
    if (out.headerLength < stamps)
        return E_FAIL;
    // With length 2028 and header length 5 the payload runs from 28 for 2020 bytes, exactly to the
    // pack's end. The length check above keeps the subtraction from wrapping.
    out.payloadOffset = 23 + size_t(out.headerLength);
    out.payloadLength = size_t(out.length) - 3 - size_t(out.headerLength);
    // Scrambling is reported last, so broken lengths give E_FAIL even on a scrambled packet, and
    // E_COPYPROTECTED comes with every field filled.
    return out.scrambled ? E_COPYPROTECTED : S_OK;
}

HRESULT CheckNotScrambled(ConstPack pack)
{
    if (!IsPackHeader(pack))
        return S_OK;
    // The pack header may carry stuffing after its 14 bytes.
    size_t at = kPesStart + (pack[13] & 0x07);
    // Each round moves on by at least six bytes, so the walk ends even on zero lengths.
    while (at + 6 <= kPackSize && StartCodeAt(pack, at)) {
        const uint8_t id = pack[at + 3];
        if (id < 0xBB)
            break;  // a start code that is not a packet of this pack
        if (HasPesHeader(id) && at + 7 <= kPackSize && (pack[at + 6] & 0xC0) == 0x80 &&
            (pack[at + 6] & 0x30) != 0)
            return E_COPYPROTECTED;
        at += 6 + size_t(U16At(pack, at + 4));
    }
    return S_OK;
}

// A result of 0 can mean no stamp or a stamp of zero.
uint32_t ReadPTS(ConstPack pack, size_t pes)
{
    if (pes + 14 > kPackSize || !(pack[pes + 7] & 0x80))
        return 0;
    return TimeStampAt(pack, pes + 9);
}

uint32_t ReadDTS(ConstPack pack, size_t pes)
{
    if (pes + 19 > kPackSize || (pack[pes + 7] & 0xC0) != 0xC0)
        return 0;
    return TimeStampAt(pack, pes + 14);
}

uint32_t ReadSCR(ConstPack pack)
{
    const uint32_t b4 = pack[4], b5 = pack[5], b6 = pack[6], b7 = pack[7], b8 = pack[8];
    return ((b4 >> 3 & 0x03) << 30) | ((b4 & 0x03) << 28) | (b5 << 20) | ((b6 >> 3) << 15) |
           ((b6 & 0x03) << 13) | (b7 << 5) | (b8 >> 3);
}

// Bit 32 of the stamp is written as 0, and TimeStampAt drops it on reading.
void WriteTS(uint8_t prefix, std::span<uint8_t, 5> out, uint32_t time)
{
    out[0] = uint8_t((prefix << 4) | (time >> 29 & 0x06) | 0x01);
    out[1] = uint8_t(time >> 22);
    out[2] = uint8_t((time >> 14 & 0xFE) | 0x01);
    out[3] = uint8_t(time >> 7);
    out[4] = uint8_t((time << 1 & 0xFE) | 0x01);
}

void FormPaddingPacket(MutablePack pack, uint32_t scr)
{
    // Filling first also supplies the padding packet's body.
    std::fill(pack.begin(), pack.end(), uint8_t(0xFF));
    const uint8_t header[] = {0x00, 0x00, 0x01, 0xBA};
    std::copy(std::begin(header), std::end(header), pack.begin());
    // The 32-bit clock stands for a 33-bit one whose top bit repeats bit 31.
    const uint64_t base = uint64_t(scr) | (uint64_t(scr >> 31) << 32);
    pack[4] = uint8_t(0x44 | (base >> 27 & 0x38) | (base >> 28 & 0x03));
    pack[5] = uint8_t(base >> 20);
    pack[6] = uint8_t((base >> 12 & 0xF8) | 0x04 | (base >> 13 & 0x03));
    pack[7] = uint8_t(base >> 5);
    pack[8] = uint8_t((base << 3 & 0xF8) | 0x04);
    pack[9] = 0x01;
    // The rate is 22 bits in units of 50 bytes a second: 01 89 C3 shifted right by two is 25,200,
    // or 1,260,000 bytes a second.
    pack[10] = 0x01;
    pack[11] = 0x89;
    pack[12] = 0xC3;
    // The low three bits are the stuffing length, 0 here, so the packet does start at kPesStart.
    pack[13] = 0xF8;
    // 0x07EC is 2028, which is 2048 less the 14-byte pack header and the 6 bytes here.
    const uint8_t padding[] = {0x00, 0x00, 0x01, kStreamPadding, 0x07, 0xEC};
    std::copy(std::begin(padding), std::end(padding), pack.begin() + kPesStart);
}

std::vector<uint8_t> VideoOfPacks(std::span<const uint8_t> packs)
{
    std::vector<uint8_t> video;
    for (size_t at = 0; at + kPackSize <= packs.size(); at += kPackSize) {
        PesPacket pes;
        // Malformed and scrambled packs are skipped too, as is a partial pack at the end.
        if (ReadPesPacket(ConstPack(packs.data() + at, kPackSize), pes) != S_OK ||
            pes.streamId != kStreamVideo)
            continue;
        const uint8_t* payload = packs.data() + at + pes.payloadOffset;
        video.insert(video.end(), payload, payload + pes.payloadLength);
    }
    return video;
}

int SequenceChromaFormat(std::span<const uint8_t> packs)
{
    // Joining the payloads first lets a start code split between two packs be found. For 00 00 01
    // B5 14 8A the last byte gives (0x8A >> 1) & 3 = 1.
    const std::vector<uint8_t> video = VideoOfPacks(packs);
    // The sequence extension: its start code, the identifier 1 in the high four bits, then the profile
    // and level, the progressive flag and the two bits of the chroma format.
    for (size_t at = 0; at + 5 < video.size(); ++at)
        if (video[at] == 0 && video[at + 1] == 0 && video[at + 2] == 1 && video[at + 3] == 0xB5 &&
            (video[at + 4] >> 4) == 1)
            return (video[at + 5] >> 1) & 3;
    return 0;
}

}  // namespace dvdengine::remux
