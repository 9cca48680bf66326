/*
 * Compares text styles and converts style scraps to and from their big-endian clipboard bytes.
 * Writer and reader must keep the same field order and widths.
 */
#include "framework/text/TextStyle.h"

#include "core/Failure.h"
#include "platform/ByteStream.h"

bool operator==(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool operator==(const TextStyle& a, const TextStyle& b)
{
    return a.font == b.font && a.face == b.face && a.size == b.size && a.color == b.color;
}

std::vector<uint8_t> FlattenStyleScrap(const StyleScrap& scrap)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U16(uint16_t(scrap.size()));
    for (const StyleRun& run : scrap) {
        out.S32(run.start);
        out.S16(run.lineHeight);
        out.S16(run.ascent);
        out.S16(run.style.font);
        out.U8(run.style.face);
        // The filler brings a run to kStyleRunSize: 4 + 2 + 2 + 2 + 1 + 1 + 2 + 6 = 20 bytes.
        out.U8(0);
        out.S16(run.style.size);
        out.U16(run.style.color.red);
        out.U16(run.style.color.green);
        out.U16(run.style.color.blue);
    }
    return bytes;
}

StyleScrap UnflattenStyleScrap(std::span<const uint8_t> bytes)
{
    try {
        platform::BigEndianReader in(bytes);
        const uint16_t count = in.U16();
        // Checked before the runs are allocated: 45 remaining bytes hold 2 whole runs, so a count
        // of 3 fails. Bytes left over after the last run are ignored.
        if (count > in.Remaining() / kStyleRunSize)
            platform::Fail(-1702);
        StyleScrap scrap(count);
        for (StyleRun& run : scrap) {
            run.start = in.S32();
            run.lineHeight = in.S16();
            run.ascent = in.S16();
            run.style.font = in.S16();
            run.style.face = in.U8();
            in.Skip(1);
            run.style.size = in.S16();
            run.style.color.red = in.U16();
            run.style.color.green = in.U16();
            run.style.color.blue = in.U16();
        }
        return scrap;
    } catch (const std::exception&) {
        // A standard exception from the reading, such as a failed allocation, reaches the caller
        // as the same -1702.
        Fail(-1702);
    }
}
