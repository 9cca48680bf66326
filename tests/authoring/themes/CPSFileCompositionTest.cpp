/*
 * Builds small layered PSD documents in memory and checks what CPSFile makes of them: composed
 * pixels, supplied pictures, text settings and shadows. Document turns a list of TestLayer into
 * the file's bytes through Writer and hands them to the CPSFile constructor. The tests then
 * compose layers by number, counted from 1, and read single pixels with At. The text test also
 * passes ready-made blocks, which Document appends to the record of the layer at the same index.
 */
#include "authoring/themes/CPSExternalLayerList.h"
#include "authoring/themes/CPSFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One layer of a small RGB document of plain colour: alpha, red, green, blue.
struct TestLayer {
    // The tests fill these fields by position, so their order matters. Bottom and right are
    // exclusive: 0, 0, 4, 4 covers 16 pixels.
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::string blend = "norm";
    std::array<uint8_t, 4> argb{255, 0, 0, 0};
    uint8_t opacity = 255;
    uint8_t fillOpacity = 255;
    // A user mask over the rectangle below, of one value, when maskFlags is set.
    bool mask = false;
    // The mask is written whenever `mask` is true, even with flags of 0; 0x04 inverts it.
    uint8_t maskFlags = 0;
    uint8_t maskValue = 255;
    int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
};

class Writer {
public:
    std::vector<uint8_t> bytes;
    // Keeps the low eight bits, so U16 and U32 can pass shifted values unmasked. Negative
    // coordinates come out in two's complement, high byte first: -2 is FF FF FF FE.
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v >> 8), U8(v); }
    void U32(uint32_t v) { U16(v >> 16), U16(v); }
    void Text(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void Append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

std::vector<uint8_t> RawPlane(int64_t pixels, uint8_t value)
{
    // Compression code 0: the samples follow raw. The resize leaves these two bytes alone and
    // gives only the new ones `value`.
    std::vector<uint8_t> plane = {0, 0};
    plane.resize(size_t(2 + pixels), value);
    return plane;
}

// An 8-bit RGB document of `width` x `height` whose merged image is white.
// `blocks`: additional information blocks, whole, of the layers in order.
CPSFile Document(int32_t width, int32_t height, const std::vector<TestLayer>& layers,
                 const std::vector<std::vector<uint8_t>>& blocks = {})
{
    // The format puts all layer records before the first channel's samples, so the two are
    // gathered apart and joined later.
    Writer records, data;
    for (size_t n = 0; n < layers.size(); ++n) {
        const TestLayer& layer = layers[n];
        const int64_t pixels = int64_t(layer.bottom - layer.top) * (layer.right - layer.left);
        std::vector<std::pair<int16_t, std::vector<uint8_t>>> channels;
        // Channel -1 is transparency and 0 to 2 are red, green and blue, so id + 1 indexes argb.
        for (int16_t id = -1; id < 3; ++id)
            channels.emplace_back(id, RawPlane(pixels, layer.argb[size_t(id + 1)]));
        // Channel -2 is the user mask; its plane has the size of the mask's rectangle, not the
        // layer's.
        if (layer.mask)
            channels.emplace_back(
                -2, RawPlane(int64_t(layer.maskBottom - layer.maskTop) * (layer.maskRight - layer.maskLeft),
                             layer.maskValue));
        for (uint32_t v : {layer.top, layer.left, layer.bottom, layer.right})
            records.U32(v);
        records.U16(uint32_t(channels.size()));
        for (const auto& [id, plane] : channels) {
            records.U16(uint16_t(id));
            // The length includes the compression code: a 4 x 4 plane takes 18 bytes.
            records.U32(uint32_t(plane.size()));
            data.Append(plane);
        }
        records.Text("8BIM" + layer.blend);
        records.U8(layer.opacity), records.U8(0), records.U8(0), records.U8(0);
        Writer extra;
        if (layer.mask) {
            // Four coordinates, the value outside the rectangle, the flags and two bytes of
            // padding make 20. The outside value is 0, which hides the layer there unless the mask
            // is inverted.
            extra.U32(20);
            for (uint32_t v : {layer.maskTop, layer.maskLeft, layer.maskBottom, layer.maskRight})
                extra.U32(v);
            extra.U8(0), extra.U8(layer.maskFlags), extra.U16(0);
        } else {
            extra.U32(0);
        }
        extra.U32(0);
        extra.U8(3), extra.Text("lyr");
        extra.Text("8BIMiOpa"), extra.U32(4), extra.U8(layer.fillOpacity), extra.U8(0), extra.U16(0);
        // `blocks` may be shorter than `layers`; layers past its end get nothing more.
        if (n < blocks.size())
            extra.Append(blocks[n]);
        records.U32(uint32_t(extra.bytes.size()));
        records.Append(extra.bytes);
    }
    Writer info;
    info.U16(uint32_t(layers.size()));
    info.Append(records.bytes);
    info.Append(data.bytes);
    // The padding to an even length must come first, as both lengths written below count it.
    if (info.bytes.size() % 2)
        info.U8(0);
    Writer d;
    d.Text("8BPS"), d.U16(1), d.U32(0), d.U16(0), d.U16(3), d.U32(uint32_t(height)), d.U32(uint32_t(width));
    d.U16(8), d.U16(3), d.U32(0), d.U32(0);
    // The outer length is 8 more than the layer information: 4 for the inner length field and 4
    // for the empty global mask's.
    d.U32(uint32_t(info.bytes.size() + 8)), d.U32(uint32_t(info.bytes.size())), d.Append(info.bytes),
        d.U32(0);
    d.U16(0);
    d.Append(std::vector<uint8_t>(size_t(width) * height * 3, 255));
    return CPSFile(d.bytes, "composition.psd");
}

std::array<uint8_t, 4> At(const ARGBBuffer& canvas, int32_t x, int32_t y)
{
    const uint8_t* p = canvas.Pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

using ARGB = std::array<uint8_t, 4>;
// What a canvas holds where no layer has painted.
const ARGB kTransparentWhite{0, 255, 255, 255};

}  // namespace

TEST(CPSFileComposition, GeometryAndNormalBlending)
{
    // Spans columns -3 to 0 and rows -2 to 1, so only column 0 of rows 0 and 1 lands on the
    // canvas. The next layer lies wholly off it, and the third covers it with alpha 0 and must
    // change nothing.
    TestLayer partly{-2, -3, 2, 1, "norm", {255, 10, 20, 30}};
    TestLayer outside{10, 10, 12, 12, "norm", {255, 1, 2, 3}};
    TestLayer clear{0, 0, 4, 4, "norm", {0, 0, 0, 0}};
    const CPSFile document(Document(4, 4, {partly, outside, clear}));
    const int16_t none[] = {0};
    EXPECT_EQ(At(document.GetLayerListDataX(0, none, nullptr), 0, 0), kTransparentWhite);
    const int16_t all[] = {1, 2, 3};
    const ARGBBuffer canvas = document.GetLayerListDataX(3, all, nullptr);
    EXPECT_EQ(At(canvas, 0, 0), (ARGB{255, 10, 20, 30}));
    EXPECT_EQ(At(canvas, 0, 1), (ARGB{255, 10, 20, 30}));
    EXPECT_EQ(At(canvas, 1, 0), kTransparentWhite);
    EXPECT_EQ(At(canvas, 0, 2), kTransparentWhite);
    EXPECT_EQ(At(canvas, 3, 3), kTransparentWhite);
}

TEST(CPSFileComposition, OpacityFadesTowardWhite)
{
    // Black at opacity 128 leaves 255 - 128 = 127 of the white, while alpha becomes 128.
    TestLayer black{0, 0, 2, 2, "norm", {255, 0, 0, 0}, 128};
    const CPSFile document(Document(2, 2, {black}));
    EXPECT_EQ(At(document.GetLayerData(document.GetLayer(1)), 0, 0), (ARGB{128, 127, 127, 127}));
}

// B(d, s) of each mode over a grey of 128, read where the top layer is opaque.
TEST(CPSFileComposition, BlendModes)
{
    // With d = 128, "mul " gives 128 * 128 / 255 = 64 and "scrn" 255 - 127 * 127 / 255 = 192.
    // "hMix" turns from 0 to 255 once d + s passes 255, and "lddg" holds 128 + 200 at 255. "hue ",
    // "lum " and the unknown "abcd" give the top layer's value, while "pass" leaves the backdrop.
    const struct {
        const char* mode;
        uint8_t s;
        uint8_t expected;
    } cases[] = {
        {"sLit", 0, 64},    {"sLit", 255, 180}, {"mul ", 128, 64}, {"scrn", 128, 192}, {"diff", 200, 72},
        {"dark", 100, 100}, {"lite", 100, 128}, {"hMix", 127, 0},  {"hMix", 128, 255}, {"hue ", 7, 7},
        {"lum ", 7, 7},     {"abcd", 7, 7},     {"pass", 7, 128},  {"over", 0, 1},     {"lddg", 200, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + std::string(" ") + std::to_string(c.s));
        TestLayer grey{0, 0, 1, 1, "norm", {255, 128, 128, 128}};
        TestLayer top{0, 0, 1, 1, c.mode, {255, c.s, c.s, c.s}};
        const CPSFile document(Document(1, 1, {grey, top}));
        const int16_t both[] = {1, 2};
        EXPECT_EQ(At(document.GetLayerListDataX(2, both, nullptr), 0, 0)[1], c.expected);
    }
}

// A pixel is either replaced whole or left: at opacity 255 all 256 must be replaced, at 0 fewer
// than 16.
TEST(CPSFileComposition, Dissolve)
{
    TestLayer full{0, 0, 16, 16, "diss", {255, 9, 9, 9}, 255};
    TestLayer none{0, 0, 16, 16, "diss", {255, 9, 9, 9}, 0};
    const CPSFile document(Document(16, 16, {full, none}));
    const int16_t first[] = {1}, second[] = {2};
    const ARGBBuffer all = document.GetLayerListDataX(1, first, nullptr);
    const ARGBBuffer few = document.GetLayerListDataX(1, second, nullptr);
    int replaced = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(At(all, x, y), (ARGB{255, 9, 9, 9}));
            replaced += At(few, x, y)[0] == 255;
        }
    EXPECT_LT(replaced, 16);  // only where the table holds 0
}

TEST(CPSFileComposition, MasksAndInversion)
{
    TestLayer masked{0, 0, 4, 4, "norm", {255, 0, 0, 0}};
    masked.mask = true;
    masked.maskValue = 255;
    masked.maskTop = 1, masked.maskLeft = 1, masked.maskBottom = 3, masked.maskRight = 3;
    // Same rectangle, but 0 inside and inverted. The inside turns to 255, and so does the 0 that
    // applies outside, so the whole layer shows.
    TestLayer inverted = masked;
    inverted.maskFlags = 0x04;
    inverted.maskValue = 0;
    const CPSFile document(Document(4, 4, {masked, inverted}));
    const ARGBBuffer plain = document.GetLayerData(document.GetLayer(1));
    EXPECT_EQ(At(plain, 0, 0)[0], 0);
    EXPECT_EQ(At(plain, 1, 1)[0], 255);
    const ARGBBuffer flipped = document.GetLayerData(document.GetLayer(2));
    EXPECT_EQ(At(flipped, 0, 0)[0], 255);
    EXPECT_EQ(At(flipped, 2, 2)[0], 255);
}

TEST(CPSFileComposition, SuppliedPixelsAndPictures)
{
    TestLayer background{0, 0, 4, 4, "norm", {255, 200, 200, 200}};
    TestLayer frame{1, 1, 3, 3, "norm", {255, 0, 0, 0}};
    const CPSFile document(Document(4, 4, {background, frame}));

    QImage world(4, 4, QImage::Format_ARGB32);
    // Opaque blue everywhere, though layer 2 covers only the middle 2 x 2: pixel (0, 0) must still
    // show the background's 200.
    CPSFile::FillGWorldPixels(world, 0xFF0000FF);
    CPSExternalLayerList external;
    external.AddLayerData(document.ExtractLayerDataFromGWorld(world, 2), 2);
    // A negative number takes that layer's pixels from the external list, so -2 paints blue where
    // the document's own layer 2 is black.
    const int16_t list[] = {1, -2};
    const ARGBBuffer canvas = document.GetLayerListDataX(2, list, &external);
    EXPECT_EQ(At(canvas, 1, 1), (ARGB{255, 0, 0, 255}));
    EXPECT_EQ(At(canvas, 0, 0), (ARGB{255, 200, 200, 200}));
    // A missing supplied layer ends the composition there.
    const int16_t stops[] = {-1, 2};
    // Nothing was supplied for layer 1, so layer 2 after it is not painted either.
    EXPECT_EQ(At(document.GetLayerListDataX(2, stops, &external), 1, 1), kTransparentWhite);

    QImage page(4, 4, QImage::Format_ARGB32);
    CPSFile::FillGWorldPixels(page, 0xFFFFFFFF);
    const int16_t frameOnly[] = {2};
    ASSERT_EQ(document.DrawLayerListInGWorldX(page, 1, frameOnly, nullptr), 0);
    EXPECT_EQ(page.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(page.pixel(0, 0), 0xFFFFFFFFu);
    // A picture must have the document's size: 3 x 4 against 4 x 4 gives -50 when drawing and an
    // empty buffer when extracting.
    QImage wrong(3, 4, QImage::Format_ARGB32);
    EXPECT_EQ(document.DrawLayerListInGWorldX(wrong, 1, frameOnly, nullptr), -50);
    EXPECT_TRUE(document.ExtractLayerDataFromGWorld(wrong, 2).IsEmpty());
    // With false the image has the layer's own size, with true the document's.
    EXPECT_EQ(document.GetLayerAsCGImage(2, false).size(), QSize(2, 2));
    EXPECT_EQ(document.GetLayerAsCGImage(2, true).size(), QSize(4, 4));
}

namespace {

std::vector<uint8_t> Block(const std::string& key, const std::vector<uint8_t>& data)
{
    Writer block;
    block.Text("8BIM" + key);
    block.U32(uint32_t(data.size()));
    block.Append(data);
    return block.bytes;
}

void Double(Writer& out, double value)
{
    // Copies the bit pattern, since a cast would convert the number; the high half is written
    // first.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    out.U32(uint32_t(bits >> 32)), out.U32(uint32_t(bits));
}

// The older text block: one face, one style, one line of `text`, an RGB colour.
std::vector<uint8_t> OldTextBlock(const std::string& font, double size, const std::string& text)
{
    Writer t;
    t.U16(1);
    for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0})
        Double(t, v);
    t.U16(6), t.U16(1);  // font information: one face
    t.U16(0), t.U32(0);  // mark, type
    for (const std::string& name : {font, std::string("Family"), std::string("Bold")})
        t.U8(uint32_t(name.size())), t.Text(name);
    t.U16(0), t.U32(0);  // script, no design axes
    t.U16(1);            // one style record
    Writer style;
    // Sizes are 16.16 fixed point: 18 becomes 0x00120000. Zeros then fill the record to 26 bytes.
    style.U32(0), style.U32(uint32_t(size * 65536));
    style.bytes.resize(26);
    t.Append(style.bytes);
    t.bytes.resize(t.bytes.size() + 26);                         // text information
    t.U16(1), t.U32(uint32_t(text.size())), t.U16(0), t.U16(2);  // one line, centred
    // Each character is a 16-bit code followed by a style index, here 0. The uint8_t cast keeps a
    // negative char from being sign-extended.
    for (char c : text)
        t.U16(uint8_t(c)), t.U16(0);
    t.U16(1), t.U16(0xFFFF), t.U16(0x8000), t.U16(0), t.U16(0);  // RGB colour
    t.U8(1);
    return Block("tySh", t.bytes);
}

// Layer effects holding a drop shadow.
std::vector<uint8_t> ShadowBlock(int32_t angle, int32_t distance, uint8_t opacity)
{
    Writer e;
    e.U16(0), e.U16(6);
    e.Text("8BIMcmnS"), e.U32(7), e.U32(0), e.U8(1), e.U16(0);
    e.Text("8BIMdsdw"), e.U32(51), e.U32(41), e.U32(0);
    // Also 16.16 fixed point: an angle of 90 is 0x005A0000.
    for (int32_t v : {5, 0, angle, distance})
        e.U32(uint32_t(v) << 16);
    // The high bytes of the components, 10, 20 and 30, are what the test finds in the shadow's
    // colour.
    e.U16(0), e.U16(0x1000), e.U16(0x2000), e.U16(0x3000), e.U16(0);
    e.Text("8BIMnorm"), e.U8(1), e.U8(0), e.U8(opacity);
    e.bytes.resize(e.bytes.size() + 10);
    return Block("lrFX", e.bytes);
}

}  // namespace

TEST(CPSFileText, OlderTextBlockAndDropShadow)
{
    TestLayer text{2, 3, 12, 40, "norm", {255, 0, 0, 0}};
    std::vector<uint8_t> blocks = ShadowBlock(90, 5, 75);
    const std::vector<uint8_t> words = OldTextBlock("Helvetica-BoldItalic", 18, "Play\rall");
    blocks.insert(blocks.end(), words.begin(), words.end());
    TestLayer plain{0, 0, 1, 1, "norm", {255, 0, 0, 0}};
    // The empty first entry keeps the blocks in step with the layers, so that they reach layer 2
    // and layer 1 has no text.
    const CPSFile document(Document(48, 16, {plain, text}, {{}, blocks}));
    PSTextInfo info;
    EXPECT_FALSE(document.GetTextLayerInfo(1, info));
    ASSERT_TRUE(document.GetTextLayerInfo(2, info));
    // No installed font has that name: it stands as it is, its style read from it.
    EXPECT_STREQ(info.fontName.data(), "Helvetica-BoldItalic");
    EXPECT_EQ(info.style, PSTextInfo::kTextBold | PSTextInfo::kTextItalic);
    EXPECT_EQ(info.size, 18);
    EXPECT_EQ(info.justification, 2);
    EXPECT_EQ(info.color, 0xFFFF8000u);
    EXPECT_EQ(info.antiAlias, 3);
    // The carriage return comes out as two characters, a backslash and an r.
    EXPECT_STREQ(info.text.data(), "Play\\rall");
    EXPECT_EQ(info.right, 40);
    EXPECT_EQ(info.shadowOffsetX, 0);
    // An angle of 90 puts the whole distance of 5 on the vertical axis, with a negative sign.
    EXPECT_EQ(info.shadowOffsetY, -5);
    // The alpha is the opacity byte as stored, 75 = 0x4B, not scaled to 255.
    EXPECT_EQ(info.shadowColor, 0x4B102030u);
    EXPECT_EQ(info.shadowEnabled, 1);
}
