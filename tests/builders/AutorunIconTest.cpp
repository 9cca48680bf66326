// AUTORUN.INF text and Windows icon files, the icons judged by the outside icon tools.

#include "builders/CAutorunFile.h"
#include "builders/UMakeICO.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// The copy keeps zero bytes and bytes above 0x7F, so the UTF-16 text below is compared over its
// whole length.
std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(AutorunFile, LinesComeInOrderWithCRLF)
{
    // With nothing set, the section header is still written, closed by CRLF.
    CAutorunFile empty;
    EXPECT_EQ(AsText(empty.GetAsBytes()), "[autorun]\r\n");

    CAutorunFile program;
    program.SetAppFilePath(TCFString("autorun.bat Photos"));
    EXPECT_EQ(AsText(program.GetAsBytes()), "[autorun]\r\nopen=autorun.bat Photos\r\n");

    // The setters run in the order label, icon, program, while the text comes out as open, icon,
    // label. The class fixes the order of the lines, not the caller.
    CAutorunFile full;
    full.SetLabel(TCFString("Holiday"));
    full.SetIcon(TCFString("disc.ico"));
    full.SetAppFilePath(TCFString("start.exe"));
    full.AddMenuItem({TCFString("play"), TCFString("Play the slideshow"), TCFString("show.exe /all")});
    EXPECT_EQ(AsText(full.GetAsBytes()),
              "[autorun]\r\nopen=start.exe\r\nicon=disc.ico\r\nlabel=Holiday\r\n"
              "shell\\play\\command=show.exe /all\r\nshell\\play=Play the slideshow\r\n");
}

TEST(AutorunFile, TextIsWindows1252WhenItFitsElseUTF16LE)
{
    CAutorunFile latin;
    // Both characters have a code in Windows-1252: é is 0xE9 and € is 0x80, so each takes one
    // byte.
    latin.SetLabel(TCFString(QStringLiteral(u"Café €")));
    EXPECT_EQ(AsText(latin.GetAsBytes()), "[autorun]\r\nlabel=Caf\xE9 \x80\r\n");

    CAutorunFile wide;
    // Ω is U+03A9 and has no Windows-1252 code, which turns the whole text into UTF-16LE, with no
    // byte order mark in front.
    wide.SetLabel(TCFString(QStringLiteral(u"Ω")));
    const std::string expected = "[autorun]\r\nlabel=\xA9\x03\r\n";
    std::string utf16;
    // Each ASCII byte gets a zero byte after it, while the pair A9 03 is already one UTF-16 unit
    // and goes over as it is. The loop stops before the final CRLF.
    for (size_t i = 0; i + 2 < expected.size(); ++i) {
        if (expected.compare(i, 2, "\xA9\x03") == 0) {
            utf16 += "\xA9\x03";
            ++i;
        } else {
            utf16 += expected[i];
            utf16 += '\0';
        }
    }
    // The explicit length of 4 is needed because a plain literal would end at its first zero byte.
    utf16 += std::string("\r\0\n\0", 4);
    EXPECT_EQ(AsText(wide.GetAsBytes()), utf16);
}

TEST(MakeICO, IconToolsReadBackTheSamePixels)
{
    constexpr unsigned kSize = UMakeICO::kIconSize;
    // Rows bottom-up, red, green, blue, alpha; alpha runs over every value so that 127 and 128 both occur.
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    // The channels follow different patterns, so a swapped channel or a flipped row shows. Pixel
    // 65 (row 1, column 1) is red 65, green 4, blue 254, alpha 65.
    for (unsigned i = 0; i < kSize * kSize; ++i) {
        pixels[i * 4] = static_cast<uint8_t>(i);
        pixels[i * 4 + 1] = static_cast<uint8_t>(i / kSize * 4);
        pixels[i * 4 + 2] = static_cast<uint8_t>(255 - i % kSize);
        pixels[i * 4 + 3] = static_cast<uint8_t>(i % 256 == 0 ? 0 : i % 256);
    }
    std::vector<uint8_t> ico;
    ASSERT_EQ(UMakeICO::ConvertRawDataOfWidthAndHeightToICO(pixels, kSize, kSize, ico), 0);
    // 62 bytes of headers, 64 * 64 * 4 = 16384 of pixels and 64 * 8 = 512 of mask make 16958.
    EXPECT_EQ(ico.size(), 16958u);
    EXPECT_EQ(ico.size(), UMakeICO::ICOFileSize(kSize, kSize));

    // Rows 0 and 1 hold alphas 0 to 127 (transparent), row 2 starts at 128 (opaque).
    const size_t mask = 62 + kSize * kSize * 4;
    // The mask has one bit per pixel, so a row of 64 takes 8 bytes and row 2 begins at byte 16.
    EXPECT_EQ(ico[mask], 0xFF);
    EXPECT_EQ(ico[mask + 8 + 7], 0xFF);
    EXPECT_EQ(ico[mask + 16], 0x00);
    TempFolder temp;
    WriteBytes(temp / "icon.ico", ico);
    const std::string listing = ShellOutput("icotool -l " + Quoted(temp / "icon.ico"));
    EXPECT_NE(listing.find("--width=64 --height=64 --bit-depth=32"), std::string::npos) << listing;
    ShellOutput("icotool -x -o " + Quoted(temp / "icon.png") + " " + Quoted(temp / "icon.ico"));
    ShellOutput("convert " + Quoted(temp / "icon.png") + " rgba:" + Quoted(temp / "icon.rgba"));
    const std::vector<uint8_t> back = ReadBytes(temp / "icon.rgba");
    ASSERT_EQ(back.size(), pixels.size());
    for (unsigned row = 0; row < kSize; ++row) {
        // Row 0 of the PNG is row 63 here, at byte 63 * 256 = 16128.
        const size_t from = size_t{kSize - 1 - row} * kSize * 4;  // the PNG runs top-down
        ASSERT_TRUE(std::equal(back.begin() + row * kSize * 4, back.begin() + (row + 1) * kSize * 4,
                               pixels.begin() + from))
            << "row " << row;
    }
}

TEST(MakeICO, TransparentIconsAndBadSizes)
{
    std::vector<uint8_t> clear(64 * 64 * 4, 0);
    std::vector<uint8_t> ico;
    ASSERT_EQ(UMakeICO::ConvertRawDataOfWidthAndHeightToICO(clear, 64, 64, ico), 0);
    EXPECT_TRUE(std::all_of(ico.begin() + 62 + 64 * 64 * 4, ico.end(), [](uint8_t b) { return b == 0xFF; }));

    // Width 10: mask rows of 2 bytes padded to 4, the last partial group in the second byte.
    std::vector<uint8_t> narrow(10 * 2 * 4, 0);
    ico.clear();
    ASSERT_EQ(UMakeICO::ConvertRawDataOfWidthAndHeightToICO(narrow, 10, 2, ico), 0);
    EXPECT_EQ(ico.size(), 62 + 80 + 2 * 4u);
    EXPECT_EQ(ico[62 + 80], 0xFF);
    // Pixels 8 and 9 use the top two bits, 0xC0; the bytes after them are padding and stay zero.
    EXPECT_EQ(ico[62 + 81], 0xC0);
    EXPECT_EQ(ico[62 + 82], 0x00);

    // The buffer has the right length for both sizes, so the size alone causes the refusal.
    for (unsigned size : {0u, 256u}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(UMakeICO::ConvertRawDataOfWidthAndHeightToICO(std::vector<uint8_t>(size * size * 4), size,
                                                                size, out),
                  kErrParam);
        EXPECT_TRUE(out.empty());
    }
    // The buffer holds 16384 bytes where 64 by 63 needs 16128.
    EXPECT_EQ(UMakeICO::ConvertRawDataOfWidthAndHeightToICO(clear, 64, 63, ico), kErrParam);
}
