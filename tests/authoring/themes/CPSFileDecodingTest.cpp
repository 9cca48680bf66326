#include "authoring/themes/CPSDescriptor.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CPSTextData.h"
#include "authoring/themes/PSFormat.h"

#include "core/LException.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(uint8_t(v));
    return bytes;
}

void AppendFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(bits >> shift));
}

// Decodes one channel of `width` x 1 samples one byte apart.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& src, int32_t width, int32_t depth,
                            int32_t version = 1)
{
    std::vector<uint8_t> out(size_t(width) + 256, 0xAA);
    EXPECT_TRUE(CPSFile::UnpackChannels(src, out, width, 1, 1, 1, 1, false, depth, version));
    out.resize(size_t(width));
    return out;
}

// A header and empty sections: the smallest document the reader takes, with room for merged data.
std::vector<uint8_t> Document(int16_t version, int32_t width, int32_t height, int16_t channels, int16_t depth,
                              int16_t mode, const std::vector<uint8_t>& resources,
                              const std::vector<uint8_t>& merged)
{
    std::vector<uint8_t> d = {'8', 'B', 'P', 'S', 0, uint8_t(version), 0, 0, 0, 0, 0, 0};
    auto u16 = [&d](uint32_t v) { d.push_back(uint8_t(v >> 8)), d.push_back(uint8_t(v)); };
    auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
    u16(uint16_t(channels));
    u32(uint32_t(height));
    u32(uint32_t(width));
    u16(uint16_t(depth));
    u16(uint16_t(mode));
    u32(0);
    u32(uint32_t(resources.size()));
    d.insert(d.end(), resources.begin(), resources.end());
    if (version == 2)
        u32(0);
    u32(0);
    d.insert(d.end(), merged.begin(), merged.end());
    return d;
}

std::vector<uint8_t> AspectResource(double ratio)
{
    std::vector<uint8_t> r = {'8', 'B', 'I', 'M', 0x04, 0x28, 0, 0, 0, 0, 0, 12, 0, 0, 0, 1};
    uint64_t bits = 0;
    std::memcpy(&bits, &ratio, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        r.push_back(uint8_t(bits >> shift));
    return r;
}

}  // namespace

TEST(CPSFileDecoding, SamplesOfEveryDepth)
{
    // 1 bit: a set bit is black, a clear one white.
    EXPECT_EQ(Unpack(Bytes({0, 0, 0xA0}), 3, 1), Bytes({0, 255, 0}));
    // 16 bits keep the high byte.
    EXPECT_EQ(Unpack(Bytes({0, 0, 0x12, 0x34, 0xFF, 0x01}), 2, 16), Bytes({0x12, 0xFF}));
    // 32 bits: 1.0 gives 255, 0.5 gives 128, above 1 and below 0 are held, raw and in PackBits runs.
    std::vector<uint8_t> raw = {0, 0};
    for (float v : {1.0f, 0.5f, 7.0f, -2.0f})
        AppendFloat(raw, v);
    EXPECT_EQ(Unpack(raw, 4, 32), Bytes({255, 128, 255, 0}));
    std::vector<uint8_t> packed = {0, 1, 0, 18, 15};  // one row of 18 bytes: a literal of 16, then a run
    packed.insert(packed.end(), raw.begin() + 2, raw.end());
    packed.insert(packed.end(), {0xFF, 0x00});
    EXPECT_EQ(Unpack(packed, 4, 32), Bytes({255, 128, 255, 0}));
}

TEST(CPSFileDecoding, PackBitsRuns)
{
    // A -128 header is skipped; a run that passes the row's width is cut there.
    EXPECT_EQ(Unpack(Bytes({0, 1, 0, 6, 0x80, 0x01, 7, 8, 0xF0, 9}), 5, 8), Bytes({7, 8, 9, 9, 9}));
    // Counts that claim more than the data hold are refused.
    std::vector<uint8_t> out(300);
    EXPECT_FALSE(CPSFile::UnpackChannels(Bytes({0, 1, 0, 40, 0xFD, 1}), out, 4, 1, 1, 1, 1, false, 8, 1));
    // Raw rows that end early are refused rather than read past.
    EXPECT_FALSE(CPSFile::UnpackChannels(Bytes({0, 0, 1, 2}), out, 4, 1, 1, 1, 1, false, 8, 1));
    // So is an unknown compression.
    EXPECT_FALSE(CPSFile::UnpackChannels(Bytes({0, 4, 1, 2, 3, 4}), out, 4, 1, 1, 1, 1, false, 8, 1));
}

TEST(CPSFileDecoding, ChannelsInterleaveWithAlphaFirst)
{
    // Three raw planes of two pixels; the last one unpacked goes to byte 0.
    std::vector<uint8_t> out(2 * 4 + 256);
    ASSERT_TRUE(CPSFile::UnpackChannels(Bytes({0, 0, 1, 2, 3, 4, 5, 6}), out, 2, 1, 3, 3, 4, true, 8, 1));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), Bytes({5, 1, 3, 0, 6, 2, 4, 0}));
}

TEST(CPSFileDecoding, ColourTables)
{
    std::array<uint8_t, 768> table{};
    table[5] = 10, table[261] = 20, table[517] = 30;
    uint8_t pixel[4] = {255, 5, 0, 0};
    CPSFile::IndexedToARGB(pixel, 1, table);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), Bytes({255, 10, 20, 30}));
    // No ink is white; full ink in all four is near black.
    uint8_t inks[10] = {255, 255, 255, 255, 255, 200, 0, 0, 0, 0};
    ASSERT_EQ(CPSFile::ACMYKToARGB(inks, 2), 0);
    EXPECT_GE(inks[1], 250);
    EXPECT_GE(inks[3], 250);
    EXPECT_EQ(inks[4], 200);
    EXPECT_LE(inks[5], 40);
}

TEST(CPSFileDecoding, HeaderSizesMustFitTheFile)
{
    // Sizes whose pixels no data back, in either version and whatever 32-bit products they make.
    const struct {
        int16_t version;
        int32_t width, height;
        int16_t channels, mode;
    } cases[] = {
        {1, 30000, 30000, 4, 4},                             // 30,000 x 30,000 x 5 bytes does not fit 32 bits
        {2, 300000, 300000, 4, 4}, {2, 65536, 65537, 3, 3},  // wraps to a small 32-bit product
        {1, 30001, 10, 3, 3},                                // too wide for version 1
        {1, 0, 10, 3, 3},          {1, 10, 10, 0, 3},
    };
    for (const auto& c : cases) {
        const auto merged = Bytes({0, 1, 0, 2, 0xFF, 0});  // one PackBits row
        EXPECT_EQ(ErrorOf([&] {
                      CPSFile(Document(c.version, c.width, c.height, c.channels, 8, c.mode, {}, merged), "");
                  }),
                  kErrFileDamaged)
            << c.width << " x " << c.height;
    }
    // The same merged data behind a size they back load.
    std::vector<uint8_t> merged = {0, 0};
    merged.resize(2 + 3 * 4 * 2, 0x80);
    const CPSFile small(Document(1, 4, 2, 3, 8, 3, {}, merged), "small.psd");
    EXPECT_EQ(small.GetImageData().Pixel(3, 1)[2], 0x80);
    EXPECT_EQ(small.GetTitle().UTF8(), "small");
    EXPECT_EQ(small.GetPreview().size(), QSize(256, 192));
}

// The thumbnail resource, a JPEG made by ImageMagick, is the preview; a damaged one gives way to the
// merged image.
TEST(CPSFileDecoding, PreviewFromTheThumbnailResource)
{
    TempFolder folder;
    ShellOutput("convert -size 40x30 gradient:red-blue " + Quoted((folder / "thumb.jpg").string()));
    const std::vector<uint8_t> jpeg = ReadBytes(folder / "thumb.jpg");
    std::vector<uint8_t> merged(2 + 3 * 8 * 6, 0);
    for (bool damaged : {false, true}) {
        std::vector<uint8_t> resource = {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0};
        auto u32 = [&resource](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                resource.push_back(uint8_t(v >> shift));
        };
        u32(uint32_t(28 + jpeg.size() + jpeg.size() % 2));
        for (uint32_t v : {1u, 40u, 30u, 120u, 3600u, uint32_t(jpeg.size())})
            u32(v);
        resource.insert(resource.end(), {0, 24, 0, 1});
        resource.insert(resource.end(), jpeg.begin(), jpeg.end());
        if (jpeg.size() % 2)
            resource.push_back(0);
        if (damaged)
            resource[8 + 4 + 28] = 0;  // no JPEG start
        const CPSFile document(Document(1, 8, 6, 3, 8, 3, resource, merged), "preview.psd");
        const QImage preview = document.GetPreview();
        EXPECT_EQ(preview.size(), damaged ? QSize(256, 192) : QSize(40, 30));
        if (!damaged) {
            EXPECT_GT(qRed(preview.pixel(20, 2)), 200);
        }
    }
}

TEST(CPSFileDecoding, DisplayAspectFromPixelAspect)
{
    std::vector<uint8_t> merged(2 + 3 * 720 * 480, 0);
    const struct {
        std::vector<uint8_t> resource;
        double display;
    } cases[] = {
        {AspectResource(0.9), 4.0 / 3},
        {AspectResource(1.2), 16.0 / 9},
        {{}, 1.5},
    };
    for (const auto& c : cases) {
        const CPSFile document(Document(1, 720, 480, 3, 8, 3, c.resource, merged), "aspect.psd");
        EXPECT_DOUBLE_EQ(document.GetDisplayAspectRatio(), c.display);
    }
}

TEST(CPSFileDecoding, TextSettings)
{
    const std::string engine =
        "<< /FillColor << /Type 1 /Values [ 1.0 1.0 0.5 0 ] >> /Bad << /Type 7 /Values [ 1 ] >>"
        " /FontSize 24.0 /Font 1 >>";
    const CPSTextData data(reinterpret_cast<const uint8_t*>(engine.data()), int32_t(engine.size()));
    uint32_t argb = 0;
    ASSERT_EQ(CPSFile::GetColorFromDict(data, data.GetDictElem(0, "FillColor"), argb), 0);
    EXPECT_EQ(argb, 0xFFFF8000u);
    EXPECT_EQ(CPSFile::GetColorFromDict(data, data.GetDictElem(0, "Bad"), argb), -50);
    EXPECT_EQ(data.GetRefType(0), CPSTextData::kRefDict);
    int32_t font = -1;
    ASSERT_TRUE(data.GetInteger(data.GetDictElem(0, "Font"), font));  // not "FontSize"
    EXPECT_EQ(font, 1);

    TCFString family;
    int16_t style = 0;
    EXPECT_EQ(CPSFile::PostScriptNameToFontNameAndStyle(TCFString("DejaVuSans-Bold"), family, style), 0);
    EXPECT_EQ(family.UTF8(), "DejaVu Sans");
    EXPECT_EQ(style, PSTextInfo::kTextBold);
    EXPECT_EQ(CPSFile::PSAntiAliasIDToNum("AnSm"), 3);
    EXPECT_EQ(CPSFile::PSToATSUAlignment(2), 0x20000000);
}

// Nesting that no document needs is refused, not followed until the stack runs out.
TEST(CPSFileDecoding, DeepNestingIsRefused)
{
    const std::string deep = std::string(200000, '[');
    const CPSTextData text(reinterpret_cast<const uint8_t*>(deep.data()), int32_t(deep.size()));
    int32_t count = 0;
    EXPECT_EQ(ErrorOf([&] { text.SkipArray(0, count); }), -50);

    // A descriptor whose only item holds a descriptor, and so on.
    std::vector<uint8_t> nested;
    for (int i = 0; i < 5000; ++i)
        nested.insert(nested.end(), {0, 0, 0, 0, 'n', 'u', 'l', 'l', 0,   0,   0,   0,   'n', 'u', 'l', 'l',
                                     0, 0, 0, 1, 0,   0,   0,   0,   'k', 'e', 'y', ' ', 'O', 'b', 'j', 'c'});
    const CPSDescriptor descriptor(nested.data(), int32_t(nested.size()));
    int32_t pos = 0;
    EXPECT_EQ(ErrorOf([&] { descriptor.SkipDict(pos); }), -50);
    char name[256];
    EXPECT_EQ(descriptor.GetDictInfo(0, name, count), 1);
    EXPECT_STREQ(name, "null");
}

namespace {

// A theme as ImageMagick writes one: a background, a half-transparent box and a soft radial glow, each
// layer's channels listed colour first and transparency last. `flags` go to the writing convert.
std::filesystem::path ImageMagickTheme(const TempFolder& folder, const std::string& name,
                                       const std::string& flags, int seed = 1)
{
    const std::string base = Quoted((folder / "base.png").string()),
                      box = Quoted((folder / "box.png").string()),
                      glow = Quoted((folder / "glow.png").string());
    ShellOutput("convert -seed " + std::to_string(seed) +
                " -size 160x120 xc:'rgb(40,60,150)' -attenuate 0.3 " + "+noise Gaussian " + base);
    ShellOutput("convert -size 80x60 xc:'rgba(224,192,32,0.5)' " + box);
    ShellOutput("convert -size 100x100 radial-gradient:'rgba(255,255,200,1)-rgba(255,255,200,0)' " + glow);
    const std::filesystem::path theme = folder / name;
    ShellOutput("convert \\( " + base + " " + box + " -geometry +10+20 -composite " + glow +
                " -geometry +50+10 -composite \\) " + base + " \\( " + box + " -repage +10+20 \\) \\( " +
                glow + " -repage +50+10 \\) " + flags + " " + Quoted(theme.string()));
    return theme;
}

// ImageMagick's reading of one picture of the document (0 the merged image, n the n-th layer) as RGBA.
std::vector<uint8_t> ImageMagickPixels(const std::filesystem::path& theme, int index)
{
    const std::filesystem::path out = theme.parent_path() / ("layer" + std::to_string(index) + ".rgba");
    ShellOutput("convert " + Quoted(theme.string() + "[" + std::to_string(index) + "]") +
                " -depth 8 rgba:" + Quoted(out.string()));
    return ReadBytes(out);
}

}  // namespace

// Layers whose transparency comes after their colours keep it: a soft or half-transparent layer is not
// drawn opaque. Each layer is judged against ImageMagick's own reading of it.
TEST(CPSFileDecoding, ChannelsAreReadByTheirIdsInAnyOrder)
{
    TempFolder folder;
    const auto theme = ImageMagickTheme(folder, "theme.psd", "-alpha on -type TrueColorAlpha");
    const CPSFile document(ReadBytes(theme), TCFString("theme"));
    ASSERT_EQ(document.GetLayerCount(), 3);
    for (int16_t n = 1; n <= 3; ++n) {
        const PSLayer& layer = document.GetLayer(n);
        ASSERT_EQ(layer.channelCount, 4);
        EXPECT_EQ(layer.channels[3].id, psformat::kTransparencyChannel)
            << "ImageMagick lists transparency last";
        const ARGBBuffer ours = document.GetLayerData(layer);
        const std::vector<uint8_t> theirs = ImageMagickPixels(theme, n);
        ASSERT_EQ(int64_t(theirs.size()), ours.PixelCount() * 4) << n;
        int worst = 0;
        for (int64_t i = 0; i < ours.PixelCount(); ++i) {
            const uint8_t* p = ours.Data() + i * 4;
            const uint8_t* q = theirs.data() + i * 4;
            worst = std::max(worst, std::abs(p[0] - q[3]));
            if (q[3] > 0)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(p[k + 1] - q[k]));
        }
        EXPECT_LE(worst, 1) << "layer " << n;
    }
}

// ImageMagick counts a layer section of odd length as it is and puts the merged image right after it;
// that image is read, as ImageMagick reads it. The same document claiming 30,000 x 30,000 pixels is
// refused without taking memory for them: a child with a gigabyte of address space reads it.
TEST(CPSFileDecoding, AnOddLayerSectionAndAHugeClaimedSize)
{
    TempFolder folder;
    std::filesystem::path theme;
    std::vector<uint8_t> bytes;
    const auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    // The section's length follows the grain's compressed size: the first seed that makes it odd.
    for (int seed = 1; seed <= 32; ++seed) {
        theme = ImageMagickTheme(folder, "odd.psd", "", seed);
        bytes = ReadBytes(theme);
        size_t at = 26;
        at += 4 + u32(at);  // colour mode data
        at += 4 + u32(at);  // image resources
        if (u32(at) % 2 == 1)
            break;
        bytes.clear();
    }
    ASSERT_FALSE(bytes.empty()) << "ImageMagick wrote no odd layer section";
    const CPSFile document(bytes, TCFString("odd"));
    const ARGBBuffer ours = document.GetImageData();
    const std::vector<uint8_t> theirs = ImageMagickPixels(theme, 0);
    ASSERT_EQ(int64_t(theirs.size()), ours.PixelCount() * 4);
    int worst = 0;
    for (int64_t i = 0; i < ours.PixelCount(); ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(ours.Data()[i * 4 + 1 + k] - theirs[size_t(i * 4 + k)]));
    EXPECT_LE(worst, 1);

    for (size_t side : {14u, 18u})
        bytes[side] = 0, bytes[side + 1] = 0, bytes[side + 2] = 0x75, bytes[side + 3] = 0x30;
    size_t merged = 26;
    merged += 4 + u32(merged);
    merged += 4 + u32(merged);
    merged += 4 + u32(merged);
    // As it is, and with a merged image of a compression that no reader knows.
    for (const uint8_t compression : {uint8_t(1), uint8_t(9)}) {
        bytes[merged + 1] = compression;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{1ull << 30, 1ull << 30};
            setrlimit(RLIMIT_AS, &limit);
            int code = 0;
            try {
                const CPSFile huge(bytes, TCFString("huge"));
                huge.GetImageData();
                for (int16_t n = 1; n <= huge.GetLayerCount(); ++n)
                    huge.GetLayerData(huge.GetLayer(n));
            } catch (const LException& failure) {
                code = failure.GetErrorCode() == kErrFileDamaged ? 50 : 1;
            } catch (...) {
                code = 2;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 50)
            << "the huge document is refused as damaged (" << int(compression) << ")";
    }
}
