// The IFOs of a folder being laid out come from whatever the user added.
#include "builders/udf/UDVDVideoLayout.h"

#include "core/LException.h"

#include <cstddef>
#include <cstdint>

// The input is the manager's IFO followed by one title set's IFO; both get a BUP and a VOB.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t half = size / 2;
    const std::vector<uint8_t> manager(data, data + half), titleSet(data + half, data + size);
    const std::vector<UDVDVideoLayout::FileInfo> files = {
        {"VIDEO_TS.IFO", manager.size()},  {"VIDEO_TS.BUP", manager.size()},  {"VIDEO_TS.VOB", 40960},
        {"VTS_01_0.IFO", titleSet.size()}, {"VTS_01_0.BUP", titleSet.size()}, {"VTS_01_1.VOB", 1 << 20},
    };
    try {
        const auto plan = UDVDVideoLayout::Plan(files, [&](size_t index, size_t length) {
            const std::vector<uint8_t>& bytes = index < 3 ? manager : titleSet;
            return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
        });
        UDVDVideoLayout::SpanSectors(files, plan);
    } catch (const LException&) {
    }
    return 0;
}
