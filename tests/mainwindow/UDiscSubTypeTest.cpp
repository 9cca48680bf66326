/*
 * Checks the static lookups that lead between disc types, disc subtypes and drawer tabs. Types and
 * subtypes are both plain int32_t with overlapping values, so 26 is a disc type in one call and a
 * subtype in another. The first test goes from a type or tab to subtypes, the second from a
 * subtype back to its fields, and the third covers replacement, spanning and names, ending with a
 * walk over what tabs 1 and 2 list.
 */
#include "mainwindow/UDiscSubType.h"
#include "core/LException.h"

#include <gmock/gmock.h>

TEST(DiscSubtypes, LookupsByDiscTypeAndTabTakeTheFirstRow)
{
    UDiscSubType::Initialize();
    const std::pair<int32_t, int32_t> defaults[] = {{22, 25}, {23, 26}, {4, 14}, {18, 12}, {30, 30}, {24, 0}};
    for (const auto& [discType, subtype] : defaults)
        EXPECT_EQ(UDiscSubType::DefaultDiscSubType(discType), subtype) << discType;
    EXPECT_EQ(UDiscSubType::TabFromDiscType(26), 2);
    EXPECT_EQ(UDiscSubType::TabFromDiscType(99), 1);
    // Rows 1 and 2 share one entry, which shows as subtype 26.
    EXPECT_EQ(UDiscSubType::GetSubtypeFromIndexInTab(1, 1), 26);
    // Each triple is n, tab and expected subtype, with n counted from 1. Tab 1 has five entries,
    // so n = 6 gives 0, as does the first entry of the empty tab 3. Zero is also a real subtype,
    // the default of disc type 24, so the result alone does not prove that n was out of range.
    const std::tuple<int32_t, int32_t, int32_t> nth[] = {{1, 1, 25}, {2, 1, 26}, {3, 1, 36}, {5, 1, 12},
                                                         {6, 1, 0},  {1, 2, 31}, {4, 2, 30}, {1, 3, 0}};
    for (const auto& [n, tab, subtype] : nth)
        EXPECT_EQ(UDiscSubType::NthSubtype(n, tab), subtype) << n << " of tab " << tab;
    EXPECT_EQ(UDiscSubType::CountSubtypes(1), 5);
    EXPECT_EQ(UDiscSubType::CountSubtypes(2), 4);
    EXPECT_EQ(UDiscSubType::CountSubtypes(3), 0);
}

TEST(DiscSubtypes, FieldsOfASubtypeFallBackToTheFirstRow)
{
    EXPECT_EQ(UDiscSubType::DiscTypeFromDiscSubtype(14), 4);
    EXPECT_EQ(UDiscSubType::DiscTypeFromDiscSubtype(0), 22);
    EXPECT_EQ(UDiscSubType::GetMediaRequirement(14), UDiscSubType::kCDUnlessSingleMode1);
    EXPECT_EQ(UDiscSubType::GetMediaRequirement(31), UDiscSubType::kAnyMedium);
    EXPECT_EQ(UDiscSubType::TabFromDiscSubType(38), 2);
    EXPECT_EQ(UDiscSubType::IndexInTabFromDiscSubType(14), 1);
    EXPECT_STREQ(UDiscSubType::GetOptionsViewName(12), "QuilvarDVDVideoOptions");
    // EXPECT_STREQ tells null from an empty string, so the result here must be "" and not a null
    // pointer.
    EXPECT_STREQ(UDiscSubType::GetOptionsViewName(37), "");
    for (const int32_t outside : {-1, 40})
        EXPECT_THROW(UDiscSubType::DiscTypeFromDiscSubtype(outside), LException) << outside;
}

TEST(DiscSubtypes, LegacySpanningAndNames)
{
    // The value -7 shows whether the output was written: a legacy subtype stores its replacement,
    // any other leaves the variable alone.
    int32_t replacement = -7;
    EXPECT_TRUE(UDiscSubType::IsLegacySubtype(17, &replacement));
    EXPECT_EQ(replacement, 14);
    replacement = -7;
    EXPECT_FALSE(UDiscSubType::IsLegacySubtype(14, &replacement));
    EXPECT_EQ(replacement, -7);
    EXPECT_TRUE(UDiscSubType::IsLegacySubtype(9, nullptr));
    EXPECT_TRUE(UDiscSubType::SubtypeSupportsSpanning(1));
    EXPECT_FALSE(UDiscSubType::SubtypeSupportsSpanning(2));
    EXPECT_FALSE(UDiscSubType::SubtypeSupportsSpanning(-1));

    // The two values for which DiscTypeFromDiscSubtype throws only give an empty name here.
    EXPECT_TRUE(UDiscSubType::GetSubtypeName(40).IsEmpty());
    EXPECT_TRUE(UDiscSubType::GetSubtypeName(-1).IsEmpty());
    // Every entry the drawer lists has a name, and no listed one is a legacy subtype.
    for (const int32_t tab : {1, 2}) {
        EXPECT_FALSE(UDiscSubType::GetFormatsTabName(tab).IsEmpty()) << tab;
        for (int32_t n = 1; n <= UDiscSubType::CountSubtypes(tab); ++n) {
            const int32_t subtype = UDiscSubType::NthSubtype(n, tab);
            EXPECT_FALSE(UDiscSubType::GetSubtypeName(subtype).IsEmpty()) << subtype;
            EXPECT_FALSE(UDiscSubType::IsLegacySubtype(subtype, nullptr)) << subtype;
        }
    }
}
