// A menu VOB from outside read through the menu stream with buttons of any geometry: every navigation
// pack comes out with a button table that gives back each button's rectangle, neighbours that are
// buttons of the menu lying on the side they stand for, and nothing else of any pack changed.
#include "dvdengine/Strings.h"
#include "dvdengine/remux/CMenuStream.h"
#include "dvdengine/remux/NavPack.h"

#include "platform/ByteStream.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <vector>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

constexpr size_t kButtonBytes = 8;
constexpr size_t kTableEnd = kButtonTable + kButtonRecordSize * kMaxMenuButtons;

struct Rect {
    uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Edges are inclusive and wrap at 10 bits, as the table stores them. With x 1000 and width 100 the
// last column is 1099, which becomes 75, so x1 can be less than x0; width 0 at x 0 gives 1023.
Rect RectOf(const MenuButton& button)
{
    return {uint32_t(button.x) & 0x3FF, uint32_t(button.x + button.width - 1) & 0x3FF,
            uint32_t(button.y) & 0x3FF, uint32_t(button.y + button.height - 1) & 0x3FF};
}

// Takes kButtonBytes for each button, so the caller must limit count to what the input holds. The
// colours are fixed because no check depends on them.
std::vector<MenuButton> ButtonsFrom(platform::BigEndianReader& in, size_t count)
{
    std::vector<MenuButton> buttons(count);
    for (MenuButton& button : buttons) {
        button.x = in.U16();
        button.y = in.U16();
        button.width = in.U16();
        button.height = in.U16();
        button.selectColours = 0x12345678;
        button.actionColours = 0x9ABCDEF0;
    }
    return buttons;
}

// The rewritten pack against the source pack.
void CheckPack(ConstPack source, ConstPack out, std::span<const MenuButton> buttons)
{
    // Everything before the highlight part and after the button table must be untouched. Between
    // them, only the two count bytes and the table records are checked.
    FuzzRequire(std::equal(source.begin(), source.begin() + nav::kHighlight, out.begin()));
    FuzzRequire(std::equal(source.begin() + kTableEnd, source.end(), out.begin() + kTableEnd));
    // More buttons may be passed in than the table has room for; those beyond kMaxMenuButtons are
    // expected to be dropped.
    const size_t count = std::min(buttons.size(), size_t(kMaxMenuButtons));
    FuzzRequire(out[nav::kHighlight + 17] == count && out[nav::kHighlight + 18] == count);
    platform::BigEndianReader table(out.subspan(kButtonTable, kTableEnd - kButtonTable));
    for (size_t i = 0; i < kMaxMenuButtons; ++i) {
        // The start lies in bits 12 to 21 and the end in bits 0 to 9: x 16 and width 100 give 16
        // << 12 | 115. The other bits are not compared.
        const uint32_t across = table.U24();
        const uint32_t down = table.U24();
        // A braced list is evaluated from left to right, so the four reads keep the table's order.
        const uint8_t neighbours[4] = {table.U8(), table.U8(), table.U8(), table.U8()};
        const std::span<const uint8_t> command = table.Bytes(8);
        // The whole record has been read by now, so skipping an unused one keeps the reader in
        // step.
        if (i >= count) {
            FuzzRequire(across == 0 && down == 0 && neighbours[0] == 0 && command[0] == 0);
            continue;
        }
        const Rect own = RectOf(buttons[i]);
        FuzzRequire(((across >> 12) & 0x3FF) == own.x0 && (across & 0x3FF) == own.x1);
        FuzzRequire(((down >> 12) & 0x3FF) == own.y0 && (down & 0x3FF) == own.y1);
        // The command carries the button's number, counted from 1 like the neighbours.
        FuzzRequire(command[5] == i + 1);
        // Up, down, left, right: the button itself, or one on that side.
        for (int side = 0; side < 4; ++side) {
            const uint8_t n = neighbours[side];
            FuzzRequire(n >= 1 && n <= count);
            if (n == i + 1)
                continue;
            const Rect other = RectOf(buttons[n - 1]);
            // The comparison is strict and looks at one edge only, so overlapping buttons may be
            // neighbours. For a button on rows 100 to 149, the one above must start at 99 or less
            // and the one below must end at 150 or more.
            const bool onItsSide[] = {other.y0<own.y0, other.y1> own.y1, other.x0<own.x0, other.x1> own.x1};
            FuzzRequire(onItsSide[side]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    platform::BigEndianReader in(std::span<const uint8_t>(data, size));
    // The first byte asks for 0 to 47 buttons, cut to what the input can fill. With 100 bytes and
    // a first byte of 50, count is min(2, 98 / 8) = 2, and the VOB starts at offset 2 + 16 = 18.
    const size_t count = std::min<size_t>(in.U8() % 48, (size - 2) / kButtonBytes);
    // One to five packs per read, so that the stream is also read in pieces that do not divide its
    // length.
    const size_t packsPerRead = 1 + in.U8() % 5;
    const std::vector<MenuButton> buttons = ButtonsFrom(in, count);
    const std::span<const uint8_t> vob(data + in.Position(), size - in.Position());

    static const InputFolder folder;
    const auto path = folder / "menu.vob";
    WriteBytes(path, vob);
    HRESULT opened = E_FAIL;
    auto* stream = new CMenuStream(_bstr_t(path.c_str()), STGM_READ, &opened, buttons);
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(packsPerRead * kPackSize);
    ULONG read = 0;
    // The size bound stops a stream that never ends. Bytes delivered with a result other than S_OK
    // are not kept, so they would show up as a missing length below.
    while (opened == S_OK && out.size() <= vob.size() &&
           stream->Read(buffer.data(), ULONG(buffer.size()), &read) == S_OK && read > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + read);
    // The count has to be fetched before Release, which may destroy the stream.
    const uint32_t sectors = stream->SectorsDelivered();
    stream->Release();
    if (opened != S_OK)
        return 0;

    // A stream that opened must deliver the file's full length, so one ending in part of a pack
    // has to be refused at opening or returned whole.
    FuzzRequire(out.size() == vob.size() && sectors == vob.size() / kPackSize);
    for (size_t at = 0; at + kPackSize <= out.size(); at += kPackSize) {
        const ConstPack source(vob.data() + at, kPackSize);
        const ConstPack rewritten(out.data() + at, kPackSize);
        if (IsNavPack(source))
            CheckPack(source, rewritten, buttons);
        else
            FuzzRequire(std::equal(source.begin(), source.end(), rewritten.begin()));
    }
    return 0;
}
