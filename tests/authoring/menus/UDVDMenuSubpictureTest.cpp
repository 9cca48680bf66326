// The highlight overlay of a menu page from the program's themes, encoded as the page's subpicture and
// multiplexed with its still and its navigation pack: libdvdread reads our buttons' rectangles,
// neighbours and colours back from the pack, and spuunmux (of dvdauthor) decodes the overlay with its
// highlights inside those rectangles, in the colours the unit names.
#include "authoring/menus/CSubpicture.h"
#include "authoring/menus/UDVDMenuFrame.h"
#include "authoring/menus/UDVDMenuHighlights.h"

#include "MenuFonts.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/UVeskoThemes.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A DVD sector, which is also the size of one pack, so sector numbers times this give byte offsets
// in the cell.
constexpr size_t kSector = 2048;

// If the source name is absolute, joining discards the program's folder, so both kinds of build
// path lead to the themes.
fs::path ThemeFolder()
{
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path() / "../../../resources/themes";
}

// The palette the unit's colour indexes name, in RGB, as spuunmux reads a ".rgb" palette.
constexpr uint32_t kPalette[16] = {0x000000, 0x202020, 0x404040, 0x606060, 0x808080, 0xA0A0A0,
                                   0xC0C0C0, 0xE0E0E0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                   0xFF00FF, 0x00FFFF, 0x804000, 0xFFFFFF};

// The caller chooses the mode: smooth for the picture, but nearest pixel for the overlay, whose
// alpha values are classes and must not be blended.
QImage ToFrame(const QImage& page, bool pal, Qt::TransformationMode mode)
{
    return page.scaled(720, pal ? 576 : 480, Qt::IgnoreAspectRatio, mode);
}

// One menu cell: a system sector for the navigation pack, the still, the subpicture unit.
std::vector<uint8_t> MenuCell(const QImage& page, std::span<const uint8_t> spu, bool pal,
                              const HLInfo& buttons, const NavColours& colours)
{
    // The encoder gets a buffer of twice the still limit, which is then cut to the length it
    // reports, because the pack count is worked out from the real size.
    std::vector<uint8_t> still(UDVDMenu::kMaxStillBytes * 2);
    const uint32_t stillLength =
        UDVDMenu::GWorldToMPEG(page, still, pal, nullptr, 1, UDVDMenu::kMPEGAspect4x3);
    EXPECT_GT(stillLength, 0u);
    still.resize(stillLength);
    // The buffer is allocated for exactly this number of packs, the first being the system sector.
    // The check after muxing confirms that the three steps filled as many.
    const uint32_t packs = 1 + UDVDMenu::VideoPackCount(still.size()) + UDVDMenu::SPUPackCount(spu.size());
    std::vector<uint8_t> vob(packs * kSector);
    int64_t scr = 0;
    // Each mux step returns the number of the next free sector, and the following step writes
    // there: after the system sector, the video starts at sector 1, byte 2048. The steps therefore
    // have to run in this order.
    uint32_t sector = UDVDMenu::MuxSystemSector(vob, 0, scr);
    const uint32_t videoStart = sector;
    sector = UDVDMenu::MuxVideoFrame(std::span(vob).subspan(sector * kSector), still, sector, scr,
                                     UDVDMenu::kMenuPresentationTime);
    const uint32_t lastVideo = sector - 1;
    sector = UDVDMenu::MuxSPUFrame(std::span(vob).subspan(sector * kSector), spu, sector, scr,
                                   UDVDMenu::kMenuPresentationTime);
    EXPECT_EQ(packs, sector);
    (void)videoStart;

    std::vector<MediaInformationEntry> table(2);
    table[0].mFirstSector = 0;
    table[0].mSectorCount = int32_t(sector);
    table[0].mSCR = 0;
    table[0].mVideoStart = UDVDMenu::kMenuPresentationTime;
    table[0].mLastVideoSector = int32_t(lastVideo);
    table[0].mNavWork = 1 << 16 | 1;
    table[1].mFirstSector = int32_t(sector);
    // The second entry marks the end of the cell: the first sector after it and a time one frame
    // later. In units of 1/90000 second a frame is 3600 at 25 per second and 3003 at 29.97.
    table[1].mVideoStart = UDVDMenu::kMenuPresentationTime + (pal ? 3600 : 3003);
    const HLInfo highlights[] = {buttons};
    // Comes last because the table needs the final sector counts. The pack is copied to the start
    // of the cell, where the first sector was kept for it.
    UNavPack::GenerateNavPacks(
        table, pal, [&](UNavPack::Pack nav) { std::copy(nav.begin(), nav.end(), vob.begin()); }, highlights,
        0, colours);
    return vob;
}

// Gives the first number stored under that attribute name, or -1 when there is none. Only unsigned
// digits match.
int Attribute(const std::string& element, const std::string& name)
{
    const std::regex pattern(name + "=\"([0-9]+)\"");
    std::smatch match;
    if (!std::regex_search(element, match, pattern))
        return -1;
    return std::stoi(match[1]);
}

TEST(UDVDMenuSubpicture, PageOverlayComesBackThroughSpuunmux)
{
    NeedFonts();
    const fs::path path = ThemeFolder() / "plain-slate.psd";
    const CPSFile file(ReadBytes(path), TCFString("plain-slate.psd"));
    CVeskoTheme theme;
    ASSERT_TRUE(UVeskoThemes::ValidateThemePSFile(file, theme));
    // A copy, since the second button is altered below and the theme should keep its own layout.
    tVideoMenuMeasurements layout = *theme.GetVideoMeasurements(4);
    const int items = std::min(layout.buttonCount, 4);
    ASSERT_GE(items, 2);
    // The second item has no selected look: its caption is its highlight.
    layout.buttons[1].selectedFrameLayer = 0;
    layout.buttons[1].selectedFrameRect = Rect();

    // What the builder lists for the overlay: the selected looks of every button on the page.
    auto spec = std::make_unique<DVDMenuPageSpec>();
    spec->themeFile = &file;
    spec->layout = &layout;
    spec->buttonCount = uint32_t(items);
    spec->smartButtons = true;
    // Appends a layer at the current count and skips ids that are not positive, so missing
    // selected looks leave no gap in the list.
    auto add = [&spec](int16_t layer) {
        if (layer > 0)
            spec->layers[size_t(spec->layerCount++)] = layer;
    };
    for (int i = 0; i < items; ++i) {
        add(layout.buttons[size_t(i)].selectedFrameLayer);
        spec->buttonTexts[size_t(3 * i)] = TCFString(("Movie " + std::to_string(i + 1)).c_str());
    }
    for (const tMenuButtonMeasurements& smart : layout.smartButtons)
        add(smart.selectedFrameLayer);
    add(layout.navigation.forwardSelected.layer);
    // The overlay is drawn once, at the page's own size, and scaled separately for each standard
    // below.
    const QImage overlay = UDVDMenu::CreateMenuSubpictureGWorld(*spec);
    ASSERT_FALSE(overlay.isNull());

    for (const bool pal : {false, true}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        const TempFolder folder;
        HLInfo buttons;
        UDVDMenu::CreateHLInfo(buttons, items, 1, 0, 0, 1, pal, layout);

        // The overlay's classes kept through the scaling: no new alpha values between them.
        const QImage frameOverlay = ToFrame(overlay, pal, Qt::FastTransformation);
        SubpictureInfo info;
        CSubpicture::InitSubpictureInfo(info, pal);
        info.colors = {9, 10, 12, 0};  // emphasis 2, emphasis 1, pattern, background
        info.contrasts = {15, 15, 15, 0};
        std::vector<uint8_t> unit(1 << 20);
        const uint32_t size = CSubpicture::GWorldToSubpicture(frameOverlay, info, unit);
        ASSERT_GT(size, CSubpicture::kHeaderSize);
        // The encoder puts a header before the unit. Muxing takes the bare unit, so the header is
        // skipped.
        const std::span<const uint8_t> spu(unit.data() + CSubpicture::kHeaderSize,
                                           size - CSubpicture::kHeaderSize);

        const QImage page = ToFrame(file.GetImageAsGWorld(), pal, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
        NavColours colours;
        // The same indexes and contrasts as in the subpicture, so the decoded highlights have the
        // colours compared below. Contrast 15 is opaque and 0 is transparent.
        colours.selectionColours = {9, 10, 12, 0};
        colours.selectionContrasts = {15, 15, 15, 0};
        std::vector<uint8_t> vob = MenuCell(page, spu, pal, buttons, colours);
        WriteBytes(folder.Path() / "VIDEO_TS.VOB", vob);

        std::string palette;
        // One colour per line as six hexadecimal digits, in palette order, since the line number
        // is the colour's index.
        for (uint32_t rgb : kPalette) {
            char line[16];
            std::snprintf(line, sizeof line, "%06x\n", rgb);
            palette += line;
        }
        const fs::path paletteFile = folder.Path() / "palette.rgb";
        WriteBytes(paletteFile, std::span(reinterpret_cast<const uint8_t*>(palette.data()), palette.size()));
        // The command runs inside the folder because the palette, the cell and the output are
        // given by bare names; menu.xml and its pictures land there too.
        ShellOutput("cd " + Quoted(folder.Path().string()) + " && spuunmux -F " + (pal ? "PAL" : "NTSC") +
                    " -p palette.rgb -o menu VIDEO_TS.VOB");
        const std::vector<uint8_t> xmlBytes = ReadBytes(folder.Path() / "menu.xml");
        const std::string xml(xmlBytes.begin(), xmlBytes.end());

        // The buttons as the navigation pack carries them.
        pci_t pci;
        // The PCI data follows the pack header (14 bytes), the system header (24), the packet
        // header (6) and one byte of substream id, which makes 45, or 0x2D.
        navRead_PCI(&pci, vob.data() + 0x2D);
        ASSERT_EQ(buttons.buttonCount, pci.hli.hl_gi.btn_ns);
        // Only the items can be chosen by number, while the total checked before it takes in all
        // the page's buttons.
        EXPECT_EQ(items, pci.hli.hl_gi.nsl_btn_ns);
        for (int n = 1; n <= buttons.buttonCount; ++n) {
            SCOPED_TRACE("button " + std::to_string(n));
            const HLButton& ours = buttons.buttons[size_t(n - 1)];
            const btni_t& theirs = pci.hli.btnit[n - 1];
            EXPECT_EQ((std::array<int, 8>{ours.left, ours.right, ours.top, ours.bottom, ours.up, ours.down,
                                          ours.toLeft, ours.toRight}),
                      (std::array<int, 8>{int(theirs.x_start), int(theirs.x_end), int(theirs.y_start),
                                          int(theirs.y_end), int(theirs.up), int(theirs.down),
                                          int(theirs.left), int(theirs.right)}));
            EXPECT_EQ(1u, theirs.btn_coln);
        }
        // Selected: emphasis 2, emphasis 1, pattern and background colours, then their contrasts.
        EXPECT_EQ(0x9AC0FFF0u, pci.hli.btn_colit.btn_coli[0][0]);

        // The overlay's pixels: where it is opaque, the colour of emphasis 2; elsewhere nothing.
        std::smatch image;
        ASSERT_TRUE(std::regex_search(xml, image, std::regex("image=\"([^\"]+)\""))) << xml;
        const QImage decoded = QImage(QString::fromStdString((folder.Path() / image[1].str()).string()))
                                   .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(decoded.isNull());
        // The decoded picture covers only part of the frame and is placed by its offsets. A
        // missing offset reads as -1 and is taken as 0.
        const int xoffset = std::max(0, Attribute(xml, "xoffset")),
                  yoffset = std::max(0, Attribute(xml, "yoffset"));
        int opaque = 0, wrong = 0, missing = 0;
        for (int y = info.top; y <= info.bottom; ++y)
            for (int x = 1; x < 719; ++x) {
                // The top two bits of alpha give four classes. Values from 192 up are class 3,
                // drawn in emphasis 2, while 191 is still class 2.
                const bool ours = qAlpha(frameOverlay.pixel(x, y)) >> 6 == 3;
                const int dx = x - xoffset, dy = y - yoffset;
                const bool inside = dx >= 0 && dy >= 0 && dx < decoded.width() && dy < decoded.height();
                const QRgb theirs = inside ? decoded.pixel(dx, dy) : 0;
                // An opaque pixel of ours must be present and green, palette entry 9. Elsewhere
                // only a solid pixel of that same green counts as wrong, so the other classes may
                // show their own colours.
                if (ours) {
                    ++opaque;
                    if (qAlpha(theirs) == 0)
                        ++missing;
                    else if ((theirs & 0xFFFFFF) != kPalette[9])
                        ++wrong;
                } else if (qAlpha(theirs) == 255 && (theirs & 0xFFFFFF) == kPalette[9]) {
                    ++wrong;
                }
            }
        // An overlay with almost nothing on it would pass the two checks below without proving
        // anything.
        EXPECT_GT(opaque, 500);
        EXPECT_EQ(0, missing);
        EXPECT_EQ(0, wrong);

        // Each item's highlight lies inside its button.
        for (int i = 0; i < items; ++i) {
            // The items' buttons come first in the list, so index i is item i. The second item has
            // no selected layer, so its count can only come from its caption.
            const HLButton& b = buttons.buttons[size_t(i)];
            int inButton = 0;
            for (int y = b.top; y <= b.bottom; ++y)
                for (int x = std::max<int>(b.left, 1); x <= std::min<int>(b.right, 718); ++x)
                    inButton += qAlpha(frameOverlay.pixel(x, y)) >> 6 == 3;
            EXPECT_GT(inButton, 20) << "item " << i + 1;
        }
    }
}

}  // namespace
