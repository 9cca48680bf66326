#pragma once

#include "SoxFiles.h"

#include "core/types/CResFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <gmock/gmock.h>

#include <map>
#include <optional>

// Sound Designer II files made for tests: samples, format, regions and markers as the recording programs
// store them.
namespace sd2 {

constexpr platform::ResType kString = platform::MakeResType("STR ");
constexpr platform::ResType kRegions = platform::MakeResType("ddRL");
constexpr platform::ResType kMarkers = platform::MakeResType("sdML");

inline void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}
inline std::vector<uint8_t> Pascal(const std::string& text)
{
    std::vector<uint8_t> bytes{uint8_t(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

struct Region {
    uint32_t id = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    std::string name;
};
// The region list as the recording programs store it: a version, where the entries start, their size,
// entries of 40 bytes with the name at 30, and six bytes of trailer.
inline std::vector<uint8_t> RegionList(const std::vector<Region>& regions)
{
    std::vector<uint8_t> list;
    PutU16(list, 1);
    PutU32(list, 10);
    PutU32(list, 40);
    for (const Region& region : regions) {
        std::vector<uint8_t> entry(6, 0);
        PutU32(entry, region.id);
        PutU32(entry, region.start);
        PutU32(entry, region.end);
        entry.resize(30, 0);
        const std::vector<uint8_t> name = Pascal(region.name);
        entry.insert(entry.end(), name.begin(), name.end());
        entry.resize(40, 0);
        list.insert(list.end(), entry.begin(), entry.end());
    }
    list.resize(list.size() + 6, 0);
    return list;
}

struct Marker {
    uint16_t kind = 1;
    uint32_t position = 0;
    std::string name;
    int16_t id = 0;
};
inline std::vector<uint8_t> MarkerList(const std::vector<Marker>& markers)
{
    std::vector<uint8_t> list(6, 0);
    PutU16(list, uint32_t(markers.size()));
    for (const Marker& marker : markers) {
        PutU16(list, marker.kind);
        PutU16(list, uint16_t(marker.id));
        PutU32(list, marker.position);
        list.resize(list.size() + 8, 0);
        PutU32(list, uint32_t(marker.name.size()));
        list.insert(list.end(), marker.name.begin(), marker.name.end());
    }
    return list;
}

// A Sound Designer II file: the samples as the data fork, their format as text resources 1000-1002 of the
// resource fork beside it.
struct SD2Format {
    std::optional<std::string> sampleBytes = "2";
    std::optional<std::string> rate = "44100.000";
    std::optional<std::string> channels = "2";
};
inline std::filesystem::path MakeSD2(const std::filesystem::path& file, const std::vector<uint8_t>& samples,
                                     const SD2Format& format,
                                     const std::map<platform::ResType, std::vector<uint8_t>>& more = {})
{
    WriteBytes(file, samples);
    const int16_t fork = UResFiles::Open(file.string(), kFileReadWritePermission);
    {
        const StCurResFile current(fork);
        const std::optional<std::string> texts[] = {format.sampleBytes, format.rate, format.channels};
        for (int16_t n = 0; n < 3; ++n)
            if (texts[n])
                UResFiles::Store(kString, int16_t(1000 + n), Pascal(*texts[n]));
        for (const auto& [type, bytes] : more)
            UResFiles::Store(type, 1000, bytes);
        // The fork must not be too small to be a real one.
        UResFiles::Store(platform::MakeResType("pad "), 128, std::vector<uint8_t>(256, 0));
    }
    EXPECT_EQ(UResFiles::Close(fork), kNoErr);
    return file;
}

}  // namespace sd2
