#include "core/UPlatforms.h"

#include "core/types/TCFString.h"
#include "core/types/Utilities.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

namespace {

// A resource type's converter is what keeps a file written here readable on a host of the other byte
// order, so the start-up must leave every type of ours with one.
TEST(UPlatforms, StartUpGivesTheProgramsResourceTypesTheirConverters)
{
    UPlatforms::Initialize();
    UPlatforms::Initialize();  // a second start-up changes nothing
    EXPECT_TRUE(platform::HasFlipper(kUnicodeStringListType));
    EXPECT_TRUE(platform::HasFlipper(platform::FourCharCode("PREF")));

    const std::vector<uint8_t> host = UUnicodeResources::BuildUnicodeStringList({TCFString("Ab")});
    platform::ResourceMap map;
    ASSERT_EQ(map.Store(kUnicodeStringListType, 128, host), 0);
    // Stored big-endian: a count of 1, a length of 2, then "A" and "b" as UTF-16.
    EXPECT_EQ(map.Get(kUnicodeStringListType, 128)->data, (std::vector<uint8_t>{0, 1, 0, 2, 0, 'A', 0, 'b'}));
    std::vector<uint8_t> loaded;
    ASSERT_EQ(map.Load(kUnicodeStringListType, 128, loaded), 0);
    EXPECT_EQ(loaded, host);
}

}  // namespace
