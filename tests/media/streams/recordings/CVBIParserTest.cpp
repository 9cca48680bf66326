// Caption, teletext, wide-screen and VPS lines from the data units of a recording's VBI stream, standard
// and private, whole and in pieces, and the bounds of units that claim more than they hold.
#include "media/streams/recordings/CVBIParser.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

struct Line {
    int32_t format = 0;
    int32_t parity = 0;
    int32_t line = 0;
    std::vector<uint8_t> data;
    int64_t pesTime = -1;
};

// Records the callbacks in the order they come. The bytes are copied during the call, so the
// checks do not depend on how long the parser keeps its buffer.
class Client : public CVBIParserClient {
public:
    void VBIDataArrived(AVFrameVBI* frame, CVBIParserClientDataFormat format, int32_t parity, int32_t line,
                        uint8_t, const void* data, int32_t length) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        lines.push_back(
            {format, parity, line, std::vector<uint8_t>(bytes, bytes + length), int64_t(frame->fPESTime)});
    }
    std::vector<Line> lines;
};

// Packs the fields most significant bit first, cutting each to its width. Bits already written
// stay in `value`, but the cast to uint8_t drops them. A remainder of fewer than eight bits is not
// written, so the widths should add up to whole bytes.
std::vector<uint8_t> Bits(std::initializer_list<std::pair<int, uint32_t>> fields)
{
    std::vector<uint8_t> out;
    uint64_t value = 0;
    int count = 0;
    for (const auto& [width, field] : fields) {
        value = value << width | (field & ((uint64_t(1) << width) - 1));
        count += width;
        while (count >= 8) {
            out.push_back(uint8_t(value >> (count - 8)));
            count -= 8;
        }
    }
    return out;
}

// One of the recorder's private units: size s gives 4s - 6 data bytes, `valid` of them used.
std::vector<uint8_t> PrivateUnit(int size, int parity, int line, int type, std::vector<uint8_t> data,
                                 int valid)
{
    std::vector<uint8_t> unit = {0x00, 0xFF, 0xFF};
    const auto header = Bits({{2, 0},
                              {3, 2},
                              {5, 0},
                              {6, 0},
                              {1, 0},
                              {1, 0},
                              {6, uint32_t(size)},
                              {1, 0},
                              {1, uint32_t(parity)},
                              {6, uint32_t(line >> 3)},
                              {1, 0},
                              {3, uint32_t(line & 7)},
                              {4, uint32_t(type)}});
    unit.insert(unit.end(), header.begin(), header.end());
    // Pads with zeros or cuts to the size's capacity, so size 8 holds 26 bytes. Sizes 0 and 1
    // would come out negative and hold none.
    data.resize(size_t(std::max(4 * size - 6, 0)));
    unit.insert(unit.end(), data.begin(), data.end());
    const auto trailer = Bits({{8, 0}, {1, 0}, {1, 0}, {6, uint32_t(valid)}, {32, 0}});
    unit.insert(unit.end(), trailer.begin(), trailer.end());
    return unit;
}

std::vector<uint8_t> PrivatePES(std::initializer_list<std::vector<uint8_t>> units)
{
    std::vector<uint8_t> pes = {0x80, 0x00, 0x00, 'K', 'v', 'R', 'i'};
    for (const auto& unit : units)
        pes.insert(pes.end(), unit.begin(), unit.end());
    return pes;
}

std::vector<Line> Parse(const std::vector<uint8_t>& pes)
{
    Client client;
    CVBIParser parser(&client);
    // The two times differ by 3003, so a line's pesTime shows which of them it was given.
    parser.ParseData(kVBIParserETSI, pes.data(), int32_t(pes.size()), 0, true, 900000, 903003);
    return client.lines;
}

}  // namespace

TEST(CVBIParser, StandardCaptionUnitsGiveTheirCharactersOrAnErrorForBadParity)
{
    // data_identifier 0x10; a caption unit of field parity 1, line 21: 'A' with odd parity, then 0x41
    // sent with even parity; an unknown unit; a teletext unit; a unit cut short by the end.
    std::vector<uint8_t> pes = {0x10, 0xC5, 3, 0xF5, 0xC1, 0x41, 0x77, 2, 0, 0, 0x02, 44, 0xE7};
    // The unit's length of 44 counts the byte 0xE7 and these 43. With its bits reversed, 0x27 is
    // 0xE4 and 0x80 is 0x01, as expected below at positions 2 and 3, behind two leading bytes.
    for (int i = 0; i < 43; ++i)
        pes.push_back(uint8_t(i == 0 ? 0x27 : 0x80));  // sent least significant bit first
    // Claims 40 bytes where two remain, so it must yield no line.
    pes.insert(pes.end(), {0xC5, 40, 0xD5, 0x94});
    const auto lines = Parse(pes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].format, kVBIClosedCaptions);
    EXPECT_EQ(lines[0].parity, 1);
    EXPECT_EQ(lines[0].line, 21);
    EXPECT_THAT(lines[0].data, testing::ElementsAre(0x41, 0xFF));
    EXPECT_EQ(lines[1].format, kVBITeletext);
    EXPECT_EQ(lines[1].line, 7);
    ASSERT_EQ(lines[1].data.size(), 45u);
    EXPECT_EQ(lines[1].data[2], 0xE4);
    EXPECT_EQ(lines[1].data[3], 0x01);
    // 0x41 has two bits set, so odd parity adds 0x80; 0x40 has one and stays as it is.
    EXPECT_EQ(CVBIParser::AddParityBit(0x41), 0xC1);
    EXPECT_EQ(CVBIParser::AddParityBit(0x40), 0x40);
}

TEST(CVBIParser, APESInThreePiecesIsDecodedOnceWhenWhole)
{
    const std::vector<uint8_t> pes = {0x10, 0xC5, 3, 0xD5, 0x94, 0x20, 0xC5, 3, 0xF5, 0x80, 0x80};
    Client client;
    CVBIParser parser(&client);
    // The first piece announces all 11 bytes and ends inside the first caption unit. The second
    // completes that unit, yet nothing may be delivered until the third brings the total to 4 + 4
    // + 3.
    parser.ParseData(kVBIParserETSI, pes.data(), 4, int32_t(pes.size()), true, 900000, 900000);
    parser.ParseData(kVBIParserETSI, pes.data() + 4, 4, 0, false, -1, 900000);
    EXPECT_TRUE(client.lines.empty());
    parser.ParseData(kVBIParserETSI, pes.data() + 8, 3, 0, false, -1, 900000);
    ASSERT_EQ(client.lines.size(), 2u);
    EXPECT_THAT(client.lines[0].data, testing::ElementsAre(0x14, 0x20));
    // The time came with the first piece; the -1 passed with the later ones must not replace it.
    EXPECT_EQ(client.lines[0].pesTime, 900000);
}

TEST(CVBIParser, PrivateUnitsDecodeByTypeAndAreBoundedByTheirSize)
{
    // One byte stands for each of the 14 bits, lowest first: 0x38 for a one, 0x07 for a zero. The
    // value 0x2A5 comes back as the bytes 0x02 and 0xA5.
    std::vector<uint8_t> wss(14);
    for (int bit = 0; bit < 14; ++bit)
        wss[size_t(bit)] = (0x2A5 >> bit & 1) ? 0x38 : 0x07;
    // Bi-phase VPS: each data bit as the pair (bit, not bit), least significant pair first.
    std::vector<uint8_t> biphase(26);
    const uint8_t vps[13] = {0xA5, 0x0F, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Four pairs fill a byte, so 104 bits take 26 bytes. A one is stored as 1 and a zero as 2: the
    // leading bits 1010 of 0xA5 give 0x99.
    for (int bit = 0; bit < 104; ++bit) {
        const int value = vps[bit / 8] >> (7 - bit % 8) & 1;
        biphase[size_t(bit / 4)] |= uint8_t((value | (value ^ 1) << 1) << (2 * (bit % 4)));
    }
    std::vector<std::vector<uint8_t>> units = {
        PrivateUnit(2, 0, 21, 4, {0x94, 0x2C}, 2),  // captions
        PrivateUnit(0, 0, 21, 4, {}, 63),           // size 0: no data, not 250 bytes
        PrivateUnit(1, 0, 21, 4, {}, 63),           // size 1 likewise
        PrivateUnit(8, 1, 16, 7, biphase, 26),
        PrivateUnit(12, 0, 7, 1, std::vector<uint8_t>(42, 0x5A), 42),
    };
    for (int i = 0; i < 8; ++i)
        units.push_back(PrivateUnit(5, 0, 23, 5, wss, 14));
    // The same prefix as in PrivatePES, written out because that helper takes an initializer_list
    // and these units are in a vector.
    std::vector<uint8_t> pes = {0x80, 0x00, 0x00, 'K', 'v', 'R', 'i'};
    for (const auto& unit : units)
        pes.insert(pes.end(), unit.begin(), unit.end());
    const auto lines = Parse(pes);
    // Thirteen units give four lines: the two without data give none, and the eight wide-screen
    // units give one between them.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].format, kVBIClosedCaptions);
    EXPECT_THAT(lines[0].data, testing::ElementsAre(0x14, 0x2C));
    EXPECT_EQ(lines[0].pesTime, 903003);  // private captions take the frame's time
    EXPECT_EQ(lines[1].format, kVBIVPS);
    EXPECT_EQ(lines[1].parity, 1);
    EXPECT_EQ(lines[1].line, 16);
    // The 13 decoded bytes follow two leading ones, which the comparison skips.
    EXPECT_EQ(std::vector<uint8_t>(lines[1].data.begin() + 2, lines[1].data.end()),
              std::vector<uint8_t>(std::begin(vps), std::end(vps)));
    EXPECT_EQ(lines[2].format, kVBITeletext);
    EXPECT_THAT(std::vector<uint8_t>(lines[2].data.begin(), lines[2].data.begin() + 4),
                testing::ElementsAre(0x55, 0x55, 0x27, 0x5A));
    // Wide-screen signalling only once eight lines agreed.
    EXPECT_EQ(lines[3].format, kVBIWideScreen);
    EXPECT_THAT(lines[3].data, testing::ElementsAre(0x02, 0xA5));
}

TEST(CVBIParser, APrivateWalkStopsAtABadSyncOrAUnitLongerThanTheBytes)
{
    // Size 30 makes a unit of 128 bytes, of which 40 are kept, so its header claims more data than
    // is there.
    auto cut = PrivateUnit(30, 0, 21, 4, {0x94, 0x2C}, 2);
    cut.resize(40);
    const auto lines = Parse(PrivatePES({PrivateUnit(2, 0, 21, 4, {0x94, 0x20}, 2), cut}));
    ASSERT_EQ(lines.size(), 1u);
    auto badSync = PrivateUnit(2, 0, 21, 4, {0x94, 0x20}, 2);
    // Spoils the second sync byte. The intact unit behind it must not be reported either, since
    // the walk ends here and does not search for the next sync.
    badSync[1] = 0x00;
    EXPECT_TRUE(Parse(PrivatePES({badSync, PrivateUnit(2, 0, 21, 4, {0x94, 0x20}, 2)})).empty());
}
