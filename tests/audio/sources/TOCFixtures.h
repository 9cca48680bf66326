#pragma once

#include <cstdint>
#include <vector>

// Full tables of contents as READ TOC format 2 answers them: 4-byte header and 11-byte descriptors.
struct TOCPoint {
    uint8_t session;
    uint8_t control;
    uint8_t point;
    uint8_t pmin, psec, pframe;
};

inline uint8_t ToBCD(uint8_t value)
{
    return uint8_t((value / 10) << 4 | (value % 10));
}

inline std::vector<uint8_t> FullTOC(const std::vector<TOCPoint>& points, bool bcd)
{
    std::vector<uint8_t> toc(4);
    for (const TOCPoint& p : points) {
        const bool track = p.point >= 1 && p.point <= 99;
        auto b = [&](uint8_t v) { return bcd ? ToBCD(v) : v; };
        toc.insert(toc.end(), {p.session, p.control, 0, track ? b(p.point) : p.point, 0, 0, 0, 0,
                               p.point == 0xA0 ? p.pmin : b(p.pmin), p.point == 0xA0 ? p.psec : b(p.psec),
                               p.point == 0xA0 ? p.pframe : b(p.pframe)});
    }
    const size_t length = toc.size() - 2;
    toc[0] = uint8_t(length >> 8);
    toc[1] = uint8_t(length);
    toc[2] = 1;
    toc[3] = points.empty() ? 1 : points.back().session;
    return toc;
}

// A CD Extra: three audio tracks in session 1 (lead-out at 10:00:00), a data track in session 2 at
// 12:32:00 (lead-out at 20:00:00).
inline std::vector<TOCPoint> CDExtraPoints()
{
    return {
        {1, 0x10, 0xA0, 1, 0x20, 0}, {1, 0x10, 0xA1, 3, 0, 0},    {1, 0x10, 0xA2, 10, 0, 0},
        {1, 0x10, 1, 0, 2, 0},       {1, 0x10, 2, 3, 0, 0},       {1, 0x10, 3, 6, 30, 0},
        {1, 0x50, 0xB0, 12, 30, 0},  {2, 0x14, 0xA0, 4, 0x20, 0}, {2, 0x14, 0xA1, 4, 0, 0},
        {2, 0x14, 0xA2, 20, 0, 0},   {2, 0x14, 4, 12, 32, 0},
    };
}
