// Subpicture units decoded back by a reader of the format written here from its definition, not from the
// encoder: overlays drawn like menu highlights (antialiased buttons and text over a grainy alpha) come
// back class for class.
#include "authoring/menus/CSubpicture.h"

#include "support/ErrorOf.h"

#include <QPainter>
#include <QPainterPath>

#include <gmock/gmock.h>

#include <random>
#include <vector>

namespace {

// Holds one unit after decoding. stopDelay stays -1 when no stop command is met, and lines is
// indexed from top, so picture line y is found at lines[y - top].
struct DecodedUnit {
    uint32_t headerTime = 0;
    uint8_t headerFlag = 0;
    std::array<uint8_t, 4> colors{};
    std::array<uint8_t, 4> contrasts{};
    int left = 0, right = 0, top = 0, bottom = 0;
    bool forced = false;
    bool started = false;
    int stopDelay = -1;
    std::vector<std::vector<uint8_t>> lines;  // classes by area line, position
};

// Reads high byte first, as the format stores its sizes, offsets and delays: the bytes 02 CF give
// 0x2CF = 719.
uint16_t U16(const uint8_t* at)
{
    return uint16_t(at[0] << 8 | at[1]);
}

// Counts its position in half bytes, so byte offset 5 starts at nibble 10. An even position yields
// the high half of a byte and an odd one the low half.
class NibbleReader {
public:
    NibbleReader(const uint8_t* data, size_t size, size_t at) : fData(data), fSize(size), fNibble(at * 2) {}
    uint32_t Nibble()
    {
        if (fNibble / 2 >= fSize)
            throw std::runtime_error("read past the unit");
        const uint8_t byte = fData[fNibble / 2];
        return (fNibble++ % 2) ? byte & 0xF : byte >> 4;
    }
    // Moves an odd position up to the next whole byte and leaves an even one alone, because each
    // coded line starts on a byte boundary.
    void Align() { fNibble += fNibble % 2; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fNibble;
};

// One coded line of `w` positions; fails on a malformed or overlong line.
std::vector<uint8_t> DecodeLine(NibbleReader& in, int w)
{
    std::vector<uint8_t> line;
    while (int(line.size()) < w) {
        // A code grows from one to four nibbles while its value stays small: one nibble carries
        // runs of 1 to 3, two carry 4 to 15, three 16 to 63 and four up to 255. The low two bits
        // are the class and the rest the run, so the single nibble 0xD (1101) is a run of 3 in
        // class 1.
        uint32_t v = in.Nibble();
        if (v < 0x4) {
            v = v << 4 | in.Nibble();
            if (v < 0x10) {
                v = v << 4 | in.Nibble();
                if (v < 0x40)
                    v = v << 4 | in.Nibble();
            }
        }
        const uint8_t pixelClass = v & 3;
        size_t run = v >> 2;
        // Run 0 means "to the end of the line": 0x0003 met at position 100 of 720 fills the
        // remaining 620 positions with class 3. It also guarantees that the loop advances on each
        // code.
        if (run == 0)
            run = size_t(w) - line.size();
        if (line.size() + run > size_t(w))
            throw std::runtime_error("run past the line");
        line.insert(line.end(), run, pixelClass);
    }
    in.Align();
    return line;
}

// Takes the whole container, header included. The result owns copies of all it read, so a
// temporary vector may be passed in. Malformed input throws, which fails the running test.
DecodedUnit Decode(std::span<const uint8_t> unit)
{
    // 16 bytes are the 12-byte container header plus the two 16-bit fields that open the unit: its
    // size and the offset of its control part.
    if (unit.size() < 16 || std::string(unit.begin(), unit.begin() + 4) != "SPU ")
        throw std::runtime_error("no container header");
    DecodedUnit d;
    d.headerFlag = unit[4];
    const size_t size = size_t(unit[5]) << 16 | size_t(unit[6]) << 8 | unit[7];
    d.headerTime = uint32_t(unit[8]) << 24 | uint32_t(unit[9]) << 16 | uint32_t(unit[10]) << 8 | unit[11];
    const uint8_t* spu = unit.data() + 12;
    // The length is stored twice, with 24 bits in the container and 16 in the unit. Both must
    // equal the bytes that follow the header, and that count must be even.
    if (size != unit.size() - 12 || U16(spu) != size || size % 2)
        throw std::runtime_error("sizes disagree");
    size_t at = U16(spu + 2);
    uint16_t fields[2] = {0, 0};
    for (;;) {
        // Each control sequence opens with a delay and the offset of the next sequence; its
        // commands follow until 0xFF.
        const uint16_t delay = U16(spu + at);
        const uint16_t next = U16(spu + at + 2);
        size_t c = at + 4;
        for (uint8_t cmd = spu[c++]; cmd != 0xFF; cmd = spu[c++]) {
            switch (cmd) {
            case 0x00: d.forced = true; break;
            case 0x01: d.started = true; break;
            // The stop command has no operand; its time is the delay of the sequence that holds
            // it.
            case 0x02: d.stopDelay = delay; break;
            case 0x03:
            case 0x04: {
                auto& out = cmd == 0x03 ? d.colors : d.contrasts;
                // Four 4-bit values in two bytes, high half first; the order must match that of
                // info.colors and info.contrasts for the tests to compare them directly.
                out = {uint8_t(spu[c] >> 4), uint8_t(spu[c] & 15), uint8_t(spu[c + 1] >> 4),
                       uint8_t(spu[c + 1] & 15)};
                c += 2;
                break;
            }
            case 0x05:
                // Each pair of 12-bit coordinates shares three bytes: 00 02 CF gives left 0 and
                // right 0x2CF = 719.
                d.left = spu[c] << 4 | spu[c + 1] >> 4;
                d.right = (spu[c + 1] & 15) << 8 | spu[c + 2];
                d.top = spu[c + 3] << 4 | spu[c + 4] >> 4;
                d.bottom = (spu[c + 4] & 15) << 8 | spu[c + 5];
                c += 6;
                break;
            case 0x06:
                fields[0] = U16(spu + c);
                fields[1] = U16(spu + c + 2);
                c += 4;
                break;
            default: throw std::runtime_error("unknown command");
            }
        }
        // The last sequence points at itself, which ends the chain.
        if (next == at)
            break;
        at = next;
    }
    const int w = d.right - d.left + 1;
    d.lines.resize(size_t(d.bottom - d.top + 1));
    for (int field = 0; field < 2; ++field) {
        // The area's even lines and odd lines are stored as two separate streams, so each field
        // gets its own reader and fills every second line.
        NibbleReader in(spu, size, fields[field]);
        for (size_t y = size_t(field); y < d.lines.size(); y += 2)
            d.lines[y] = DecodeLine(in, w);
    }
    return d;
}

// The pixel classes as the encoder sees them (alpha >> 6), mapped to coded positions: position 0 repeats
// the class of position 1, position p carries column left + p.
std::vector<uint8_t> ExpectedLine(const QImage& picture, const SubpictureInfo& info, int y)
{
    std::vector<uint8_t> line;
    // Positions 0 and 1 both read column left + 1, so column left itself is never compared.
    for (int p = 0; p <= info.right - info.left; ++p)
        line.push_back(uint8_t(qAlpha(picture.pixel(info.left + (p == 0 ? 1 : p), y)) >> 6));
    return line;
}

// A highlight layer of a menu page: antialiased rounded buttons of the three visible classes, a drawn
// heading, and a faint grain of the lowest class over part of the page.
QImage HighlightLayer(int height)
{
    QImage layer(720, height, QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    // One alpha for each visible class: 255 >> 6 = 3, 170 >> 6 = 2 and 100 >> 6 = 1. The
    // half-pixel button sizes below add partly covered edges.
    const int alphas[3] = {255, 170, 100};
    for (int b = 0; b < 6; ++b) {
        QPainterPath path;
        path.addRoundedRect(QRectF(60 + (b % 3) * 210, 120 + (b / 3) * 150, 180.5, 90.5), 18, 18);
        painter.fillPath(path, QColor(255, 255, 255, alphas[b % 3]));
    }
    QPainterPath title;  // a hand-lettered heading: loops and slanted strokes
    for (int i = 0; i < 8; ++i) {
        title.addEllipse(QRectF(80 + i * 45, 40, 30.5, 38.5));
        title.moveTo(95 + i * 45, 90);
        title.lineTo(120 + i * 45, 35);
    }
    painter.strokePath(title, QPen(QColor(255, 255, 0, 200), 2.5));
    painter.end();
    // The fixed seed gives the same grain on every run. Its alphas run from 64 to 103, all in
    // class 1.
    std::mt19937 random(7);
    for (int y = height - 90; y < height - 20; ++y)
        for (int x = 100; x < 620; ++x)
            if (random() % 9 == 0)
                layer.setPixel(x, y, qRgba(255, 255, 255, 64 + int(random() % 40)));
    return layer;
}

std::vector<uint8_t> Encode(const QImage& picture, const SubpictureInfo& info)
{
    // The encoder writes into a buffer supplied by the caller and returns the bytes used, so the
    // vector starts at 1 MiB and is then cut to that count.
    std::vector<uint8_t> out(1 << 20);
    out.resize(CSubpicture::GWorldToSubpicture(picture, info, out));
    return out;
}

TEST(CSubpicture, OverlayComesBackClassForClassInBothStandards)
{
    for (const bool pal : {false, true}) {
        SubpictureInfo info;
        CSubpicture::InitSubpictureInfo(info, pal);
        // The values differ from one another, so a swapped order would show up.
        info.colors = {11, 10, 9, 0};
        info.contrasts = {15, 10, 5, 0};
        const QImage layer = HighlightLayer(pal ? 576 : 480);
        const DecodedUnit d = Decode(Encode(layer, info));
        EXPECT_EQ(d.colors, info.colors);
        EXPECT_EQ(d.contrasts, info.contrasts);
        EXPECT_EQ(d.left, 0);
        EXPECT_EQ(d.right, 719);
        EXPECT_EQ(d.top, 2);
        EXPECT_EQ(d.bottom, pal ? 575 : 479);
        EXPECT_TRUE(d.forced);
        EXPECT_FALSE(d.started);
        for (int y = d.top; y <= d.bottom; ++y)
            ASSERT_EQ(d.lines[size_t(y - d.top)], ExpectedLine(layer, info, y)) << "line " << y;
    }
}

TEST(CSubpicture, TransparentPageEqualsTheBlankUnit)
{
    for (const bool pal : {false, true}) {
        SubpictureInfo info;
        CSubpicture::InitSubpictureInfo(info, pal);
        QImage clear(720, pal ? 576 : 480, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        std::vector<uint8_t> blank(4096);
        blank.resize(CSubpicture::CreateBlankSubpicture(blank, pal));
        // Each blank line takes one two-byte code that runs to its end. With the 4 opening bytes,
        // 478 lines give 4 + 956 = 960 and 574 lines give 4 + 1148 = 1152; 24 bytes of control and
        // the 12-byte header come on top.
        EXPECT_EQ(blank.size(), pal ? 1176u + 12 : 984u + 12);
        EXPECT_EQ(Encode(clear, info), blank);
        EXPECT_EQ(U16(blank.data() + 14), pal ? 1152 : 960);  // control offset
    }
}

TEST(CSubpicture, LinesTooBusyAreCodedWithACoarserGrain)
{
    SubpictureInfo info;
    CSubpicture::InitSubpictureInfo(info, false);
    QImage picture(720, 480, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 720; ++x)  // line 10 alternates on every pixel: 2880 bits at grain 1
        picture.setPixel(x, 10, x % 2 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    const DecodedUnit d = Decode(Encode(picture, info));
    // At grain 2 every pair takes its first position's class; position 0 repeats column 1, so the first
    // pair is opaque and the rest one transparent run.
    std::vector<uint8_t> expected(720, 0);
    expected[0] = expected[1] = 3;
    EXPECT_EQ(d.lines[8], expected);
}

TEST(CSubpicture, UnitTooLargeForAPlayerIsCoarsenedUntilItFits)
{
    SubpictureInfo info;
    CSubpicture::InitSubpictureInfo(info, true);
    QImage noise(720, 576, QImage::Format_ARGB32);
    // Four equally likely classes give runs of about 1.3 pixels, or some 150 KB for the page at
    // full detail, far more than the unit's 16-bit size field can express.
    std::mt19937 random(3);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            noise.setPixel(x, y, qRgba(0, 0, 0, int(random() % 256)));
    const std::vector<uint8_t> unit = Encode(noise, info);
    EXPECT_LE(unit.size() - CSubpicture::kHeaderSize, CSubpicture::kMaxUnitSize);
    const DecodedUnit d = Decode(unit);
    // Coarsening changes the classes, so only the size and the number of lines, 2 to 575, are
    // checked.
    EXPECT_EQ(d.lines.size(), 574u);
}

TEST(CSubpicture, TimesAndPixelDepths)
{
    SubpictureInfo info;
    CSubpicture::InitSubpictureInfo(info, false);
    QImage clear(720, 480, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);

    info.endTime = 90000;
    DecodedUnit d = Decode(Encode(clear, info));
    EXPECT_EQ(d.stopDelay, 86);
    // Clearing forced swaps the forced start command for the plain one, so exactly one of the two
    // flags is expected.
    info.forced = 0;
    info.alternateTimeFlag = 1;
    info.alternateTime = 123456;
    d = Decode(Encode(clear, info));
    EXPECT_TRUE(d.started);
    EXPECT_FALSE(d.forced);
    EXPECT_EQ(d.headerFlag, 1);
    EXPECT_EQ(d.headerTime, 123456u);

    // Indexed: the colour table's entries by darkness, indexes beyond it by their own value.
    CSubpicture::InitSubpictureInfo(info, false);
    QImage indexed(720, 480, QImage::Format_Indexed8);
    // White has darkness 0, so index 0 and the other unchanged entries decode as class 0, while
    // black (255) gives class 3.
    QList<QRgb> table(16, qRgb(255, 255, 255));
    table[3] = qRgb(0, 0, 0);
    table[4] = qRgb(120, 120, 120);
    indexed.setColorTable(table);
    indexed.fill(0);
    for (int x = 100; x < 200; ++x) {
        indexed.setPixel(x, 20, 3);
        indexed.setPixel(x, 21, 4);
    }
    // Written straight into the scan line because setPixel refuses an index that the colour table
    // does not have.
    std::fill_n(indexed.scanLine(20) + 300, 10, uint8_t(200));  // beyond the table: 200 >> 6
    d = Decode(Encode(indexed, info));
    EXPECT_EQ(d.lines[18][150], 3);
    EXPECT_EQ(d.lines[19][150], 2);  // 255 - 120 = 135 >> 6
    EXPECT_EQ(d.lines[18][305], 3);
    EXPECT_EQ(d.lines[18][50], 0);

    // This format has no alpha, so darkness decides the class here too: black becomes 3 and white
    // 0.
    QImage rgb555(720, 480, QImage::Format_RGB555);
    rgb555.fill(Qt::white);
    for (int x = 100; x < 200; ++x)
        rgb555.setPixel(x, 30, qRgb(0, 0, 0));
    d = Decode(Encode(rgb555, info));
    EXPECT_EQ(d.lines[28][150], 3);
    EXPECT_EQ(d.lines[28][50], 0);

    std::vector<uint8_t> out(1 << 20);
    // Each call breaks a single condition: a one-bit image of the right size, a right format at
    // the wrong size, then a 100-byte buffer where even a blank page needs 996.
    EXPECT_EQ(
        ErrorOf([&] { CSubpicture::GWorldToSubpicture(QImage(720, 480, QImage::Format_Mono), info, out); }),
        -50);
    EXPECT_EQ(
        ErrorOf([&] { CSubpicture::GWorldToSubpicture(QImage(352, 240, QImage::Format_ARGB32), info, out); }),
        -50);
    std::vector<uint8_t> tiny(100);
    EXPECT_EQ(ErrorOf([&] { CSubpicture::GWorldToSubpicture(clear, info, tiny); }), -50);
}

}  // namespace
