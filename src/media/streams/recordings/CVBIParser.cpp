/*
 * Turns the PES payload of a blanking-interval stream into single lines of data for a client.
 * Pieces of a payload enter through ParseData, which gathers them in one buffer until the
 * announced size is there; DecodeETSI then goes by the first bytes and walks either the standard
 * data units or the private ones, and the decoder of each service passes its line on through
 * VBIDataArrived. The pieces must come in order, because the byte count, the expected size and the
 * last PTS carry over between calls. The frame and the line data are gone once ParseData returns,
 * so a client that needs them later has to copy them.
 */
#include "media/streams/recordings/CVBIParser.h"

#include "core/BitIO.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kPrivateIdentifier = 0x80;
constexpr uint8_t kPrivateIdentifierZeroSync = 0x81;
constexpr uint32_t kPrivateSync = 0x00FFFF;
constexpr uint32_t kPrivateZeroSync = 0x000000;
constexpr int32_t kPrivateUnitMinimum = 10;
constexpr uint32_t kPrivateUnitKind = 2;
// A unit's size field counts 32-bit words; its data are that many bytes less six.
constexpr int32_t kPrivateUnitWordBytes = 4;
constexpr int32_t kPrivateUnitSizeOverhead = 6;
constexpr int32_t kPrivateUnitTrailerBytes = 6;

constexpr int32_t kTeletextBytes = 45;
constexpr int32_t kTeletextUnitBytes = 43;
constexpr int32_t kVPSBytes = 20;
constexpr int32_t kVPSUnitBytes = 14;
constexpr int32_t kPrivateVPSBytes = 15;
constexpr int32_t kPrivateVPSData = 13;
constexpr int32_t kWSSBits = 14;

enum PrivateType : int32_t {
    kPrivateTeletext = 1,
    kPrivateCaptions = 4,
    kPrivateWSS = 5,
    kPrivateVPSBiphase = 7,
    kPrivateVPS = 8,
};

// Swaps nibbles, then bit pairs, then single bits, so that the first bit becomes the last: 0x27
// turns into 0x72, 0xD8 and finally 0xE4.
uint8_t Reversed(uint8_t byte)
{
    byte = uint8_t((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = uint8_t((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return uint8_t((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

// A caption byte is its 7-bit character when its parity is odd, else 0xFF (an error the decoder skips).
uint8_t CaptionByte(uint8_t byte)
{
    // 0xC1 has three set bits and gives 0x41; 0x41 itself has two and gives 0xFF.
    return __builtin_parity(byte) ? uint8_t(byte & 0x7F) : uint8_t(0xFF);
}

bool DecodedByUnitId(uint8_t identifier)
{
    return identifier < 0x80 || (identifier >= 0x99 && identifier <= 0x9B);
}

}  // namespace

std::unique_ptr<AVFrameVBI> AVFramePool::GetAVFrame(AVFrameType, int32_t kind)
{
    return kind == kAVFrameVBI ? std::make_unique<AVFrameVBI>() : nullptr;
}

// The buffer gets its full size once and does not grow; fFilled, not the vector's size, tells how
// much of it is valid.
CVBIParser::CVBIParser(CVBIParserClient* client) : fClient(client), fBuffer(vbi::kGatheringBytes) {}

// Expects a character with bit 7 clear: 0x41 has two set bits and becomes 0xC1, while 0x43 has
// three and stays as it is.
uint8_t CVBIParser::AddParityBit(uint8_t byte)
{
    return __builtin_parity(byte) ? byte : uint8_t(byte | 0x80);
}

// Forgets the PTS along with the bytes, so a payload that brings none of its own is reported with
// -1 and not with the time of the payload before it.
void CVBIParser::ResetETSIBuffer()
{
    fFilled = 0;
    fExpected = 0;
    fLastPTS = -1;
}

void CVBIParser::ResetWSSHistory()
{
    fWSSHistory.fill(0);
    fWSSIndex = 0;
}

// A payload may come in several calls: with 300 bytes expected, a first piece of 170 returns early
// and a second of 130 starts the decoding. An expected size of 0 keeps the earlier one, and if
// none was given the piece is decoded at once. The frame is new in each call, so its frame time is
// that of the last piece, while its PES time may stem from an earlier one.
void CVBIParser::ParseData(VBIParserDataFormat format, const void* data, int32_t length, int32_t expected,
                           bool start, Int64 pts, Int64 time)
{
    const std::unique_ptr<AVFrameVBI> frame = fPool.GetAVFrame(kAVFrameVBI, kAVFrameVBI);
    frame->fFrameTime = time;
    if (format != kVBIParserETSI)
        return;
    if (start)
        ResetETSIBuffer();
    if (pts > 0)
        fLastPTS = pts;
    frame->fPESTime = fLastPTS;
    if (expected != 0)
        fExpected = expected;
    // A piece that does not fit is not copied in part: control falls through to the reset, which
    // drops what was gathered before it too.
    if (length >= 0 && length <= vbi::kGatheringBytes - fFilled) {
        std::memcpy(fBuffer.data() + fFilled, data, size_t(length));
        fFilled += length;
        if (fFilled < fExpected)
            return;
        DecodeETSI(frame.get());
    }
    ResetETSIBuffer();
}

void CVBIParser::DecodeETSI(AVFrameVBI* frame)
{
    const uint8_t* bytes = fBuffer.data();
    const int32_t size = fFilled;
    if (size < 1)
        return;
    int32_t at = 0;
    uint8_t identifier = 0;
    if (size >= 3 && bytes[0] == 0x00 && bytes[1] == 0xFF && bytes[2] == 0xFF) {
        identifier = kPrivateIdentifier;
    } else {
        identifier = bytes[at++];
    }
    if (identifier == kPrivateIdentifier || identifier == kPrivateIdentifierZeroSync) {
        BitIO in = BitIO::ForReading({bytes, size_t(size)});
        // Two bytes lie between the identifier and the tag. With the identifier at byte 0, the tag
        // takes bytes 3 to 6 and the units start at byte 7; a payload with another tag is ignored.
        in.SetBytePosition(at + 2);
        if (in.GetBytesAvailable() >= 4 && in.GetUInt32() == vbi::kPrivateTag)
            ETSIUserDefinedE200(frame, in, identifier);
        return;
    }
    if (!DecodedByUnitId(identifier))
        return;
    // Each unit is bounded by the bytes held: a length that runs past them ends the walk.
    while (size - at >= 2) {
        const uint8_t unitId = bytes[at];
        const int32_t unitLength = bytes[at + 1];
        at += 2;
        if (unitLength > size - at)
            break;
        const uint8_t* unit = bytes + at;
        // Moved on before the switch, so a unit with an unknown id is stepped over by its length.
        // Even a unit of length 0 has used up its two header bytes, which keeps the loop finite.
        at += unitLength;
        switch (unitId) {
        case 0x02:
        case 0x03:
        case 0xC0:
        case 0xC1: ETSITxtDataField(frame, unitId, unit, unitLength); break;
        case 0xC3: ETSIVpsDataField(frame, unitId, unit, unitLength); break;
        case 0xC4: ETSIWssDataField(frame, unitId, unit, unitLength); break;
        case 0xC5: ETSICcDataField(frame, unitId, unit, unitLength); break;
        default: break;
        }
    }
}

void CVBIParser::ETSITxtDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length)
{
    if (length < 1 + kTeletextUnitBytes)
        return;
    uint8_t line[kTeletextBytes] = {};
    for (int32_t i = 0; i < kTeletextUnitBytes; ++i)
        line[2 + i] = Reversed(unit[1 + i]);
    fClient->VBIDataArrived(frame, kVBITeletext, unit[0] >> 5 & 1, unit[0] & 0x1F, unitId, line,
                            kTeletextBytes);
}

void CVBIParser::ETSIVpsDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length)
{
    if (length < 1)
        return;
    uint8_t line[kVPSBytes] = {};
    // A unit of 14 bytes gives 13 bytes of data at positions 2 to 14, and the rest of the line
    // stays 0. The minimum keeps a longer unit inside the line.
    std::memcpy(line + 2, unit + 1, size_t(std::min(length - 1, kVPSUnitBytes)));
    fClient->VBIDataArrived(frame, kVBIVPS, unit[0] >> 5 & 1, unit[0] & 0x1F, unitId, line, kVPSBytes);
}

void CVBIParser::ETSIWssDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length)
{
    if (length < 3)
        return;
    BitIO in = BitIO::ForReading({unit + 1, size_t(length - 1)});
    // The shift leaves the 14 bits in bits 14 to 1 of the value: fourteen ones are 0x3FFF, become
    // 0x7FFE and go out as 7F FE.
    const uint16_t value = uint16_t(in.GetBits(kWSSBits) << 1);
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    fClient->VBIDataArrived(frame, kVBIWideScreen, unit[0] >> 5 & 1, unit[0] & 0x1F, unitId, bytes, 2);
}

void CVBIParser::ETSICcDataField(AVFrameVBI* frame, uint8_t unitId, const uint8_t* unit, int32_t length)
{
    if (length < 3)
        return;
    const uint8_t pair[2] = {CaptionByte(unit[1]), CaptionByte(unit[2])};
    fClient->VBIDataArrived(frame, kVBIClosedCaptions, unit[0] >> 5 & 1, unit[0] & 0x1F, unitId, pair, 2);
}

// A unit is 8 bytes of header, its data and 6 bytes of trailer, so size 3 means 6 bytes of data
// and 20 bytes in all. Nothing searches for the next sync: the first unit that does not fit the
// pattern ends the walk.
void CVBIParser::ETSIUserDefinedE200(AVFrameVBI* frame, BitIO& in, uint8_t identifier)
{
    const uint32_t sync = identifier == kPrivateIdentifier ? kPrivateSync : kPrivateZeroSync;
    while (in.GetBytesAvailable() > kPrivateUnitMinimum) {
        if (in.GetBits(24) != sync)
            return;
        in.SkipBits(2);
        if (in.GetBits(3) != kPrivateUnitKind)
            return;
        in.SkipBits(5 + 6 + 1 + 1);
        const int32_t size = int32_t(in.GetBits(6));
        in.SkipBits(1);
        const int32_t parity = int32_t(in.GetBits(1));
        const int32_t high = int32_t(in.GetBits(6));
        in.SkipBits(1);
        const int32_t line = high * 8 + int32_t(in.GetBits(3));
        const int32_t type = int32_t(in.GetBits(4));
        // A unit of size 0 or 1 holds no data: it is not a count of 250 or 254 bytes.
        const int32_t dataBytes = std::max(kPrivateUnitWordBytes * size - kPrivateUnitSizeOverhead, 0);
        const uint8_t* data = in.ReadableBytes(dataBytes);
        if (!data || in.GetBytesAvailable() < dataBytes + kPrivateUnitTrailerBytes)
            return;
        in.SkipBytes(dataBytes);
        in.SkipBits(8 + 1 + 1);
        // The trailer says how many of the data bytes count, as the size can express only steps of
        // four. The minimum keeps a larger count from reading past the unit's data.
        const int32_t count = std::min<int32_t>(int32_t(in.GetBits(6)), dataBytes);
        in.SkipBits(32);
        if (count > 0)
            PrivateUnit(frame, parity, line, type, data, count);
    }
}

void CVBIParser::PrivateUnit(AVFrameVBI* frame, int32_t parity, int32_t line, int32_t type,
                             const uint8_t* data, int32_t count)
{
    switch (type) {
    case kPrivateTeletext: {
        // The data bytes are already in the client's bit order, so they are not reversed; at most
        // 42 follow the three fixed bytes, and a shorter unit leaves zeros at the end.
        uint8_t teletext[kTeletextBytes] = {0x55, 0x55, 0x27};
        std::memcpy(teletext + 3, data, size_t(std::min(count, kTeletextBytes - 3)));
        fClient->VBIDataArrived(frame, kVBITeletext, parity, line, 0, teletext, kTeletextBytes);
        break;
    }
    case kPrivateCaptions: {
        if (count < 2)
            break;
        const uint8_t pair[2] = {CaptionByte(data[0]), CaptionByte(data[1])};
        // Captions from private units go by the time the caller gave and not by the PTS. The frame
        // is shared, so later units of the same payload see this time as well.
        frame->fPESTime = frame->fFrameTime;
        fClient->VBIDataArrived(frame, kVBIClosedCaptions, parity, line, 0, pair, 2);
        break;
    }
    case kPrivateWSS: PrivateWSS(frame, parity, line, data, count); break;
    case kPrivateVPSBiphase: PrivateVPS(frame, parity, line, true, data, count); break;
    case kPrivateVPS: PrivateVPS(frame, parity, line, false, data, count); break;
    default: break;
    }
}

// Takes two forms: two bytes with the value in their upper 14 bits (FF FC is 0x3FFF), or 14 bytes
// with one bit each, lowest first, 0x38 for 1 and 0x07 for 0. Another byte value drops the line
// before it reaches the history.
void CVBIParser::PrivateWSS(AVFrameVBI* frame, int32_t parity, int32_t line, const uint8_t* data,
                            int32_t count)
{
    uint16_t value = 0;
    if (count == 2) {
        value = uint16_t((data[0] * 256 + data[1]) >> 2);
    } else if (count == kWSSBits) {
        for (int32_t bit = 0; bit < kWSSBits; ++bit) {
            if (data[bit] == 0x38)
                value = uint16_t(value | 1 << bit);
            else if (data[bit] != 0x07)
                return;
        }
    } else {
        return;
    }
    // Stored before the comparison, so the present line counts as one of the eight. After a single
    // stray value the old one is passed on again from its eighth line.
    fWSSHistory[size_t(fWSSIndex)] = value;
    fWSSIndex = (fWSSIndex + 1) % vbi::kWSSHistory;
    // A value is believed once it has held for eight lines in a row.
    if (std::any_of(fWSSHistory.begin(), fWSSHistory.end(), [&](uint16_t v) { return v != value; }))
        return;
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    fClient->VBIDataArrived(frame, kVBIWideScreen, parity, line, 0, bytes, 2);
}

void CVBIParser::PrivateVPS(AVFrameVBI* frame, int32_t parity, int32_t line, bool biphase,
                            const uint8_t* data, int32_t count)
{
    uint8_t block[kPrivateVPSBytes] = {};
    if (!biphase) {
        std::memcpy(block + 2, data, size_t(std::min(count, kPrivateVPSData)));
    } else {
        // Each data bit travels as a pair of opposite bits, least significant pair first.
        if (count < 2 * kPrivateVPSData)
            return;
        for (int32_t bit = 0; bit < 8 * kPrivateVPSData; ++bit) {
            const uint8_t pair = uint8_t(data[bit / 4] >> (2 * (bit % 4)) & 3);
            if (pair == 0 || pair == 3)
                return;
            // The lower bit of the pair is the data bit, and the output fills from its highest
            // bit: 55 AA becomes 0xF0. A pair of equal bits has already dropped the whole line, as
            // nothing is sent before all 104 bits are read.
            if (pair & 1)
                block[2 + bit / 8] = uint8_t(block[2 + bit / 8] | 0x80 >> (bit % 8));
        }
    }
    fClient->VBIDataArrived(frame, kVBIVPS, parity, line, 0, block, kPrivateVPSBytes);
}
