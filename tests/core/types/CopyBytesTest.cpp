#include "core/types/CopyBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Long copies at every alignment go in pieces: each must land whole, and a block moved towards the
// front of its own buffer (as a partly read queue block is compacted) must come out as memmove makes it.
TEST(CopyBytes, CopiesAndMovesTowardsTheFrontAsMemmoveDoes)
{
    struct Case {
        size_t from, to, count;
    };
    const Case cases[] = {
        {0, 0, 0},     {3, 0, 1},       {0, 64, 100000},  {5, 11, 100000}, {17, 3, 2048},
        {17, 3, 2049}, {700, 1, 90001}, {4096, 0, 70000}, {1, 0, 120000},  {2047, 16, 65536},
    };
    std::vector<uint8_t> source(300000);
    std::iota(source.begin(), source.end(), uint8_t(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", " + std::to_string(c.count));
        std::vector<uint8_t> ours(source.size(), 0xEE), theirs(source.size(), 0xEE);
        CopyBytes(ours.data() + c.to + 150000, source.data() + c.from, c.count);
        std::memcpy(theirs.data() + c.to + 150000, source.data() + c.from, c.count);
        EXPECT_EQ(theirs, ours);
        ours = source, theirs = source;
        CopyBytes(ours.data() + c.to, ours.data() + c.to + c.from + 1, c.count);
        std::memmove(theirs.data() + c.to, theirs.data() + c.to + c.from + 1, c.count);
        EXPECT_EQ(theirs, ours);
    }
}

}  // namespace
