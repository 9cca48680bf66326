/*
 * Answers questions about disc subtypes from one constant table, in both directions. Lookups by
 * subtype go through an index built once, which turns the number into a row; lookups by disc type,
 * or by tab and position, scan the table and take the first match, so the order of the rows
 * decides between duplicates. Legacy numbers have a small table of their own, which the other
 * lookups do not consult.
 */
#include "mainwindow/UDiscSubType.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <utility>

namespace {

constexpr const char* kCopyOptions = "OptBCopyQuilvar2";
constexpr const char* kVideoOptions = "QuilvarDVDVideoOptions";
constexpr int32_t kDVD = UDiscSubType::kDVD;
constexpr int32_t kAny = UDiscSubType::kAnyMedium;
constexpr int32_t kCDUnlessMode1 = UDiscSubType::kCDUnlessSingleMode1;

// Rows 1 and 2 share one entry of the drawer: it shows subtype 26, and a disc of subtype 14 selects it.
constexpr tDiscSubtypeMapping kDiscSubtypeMappings[] = {
    {25, 22, kDVD, 1, 0, kCopyOptions},
    {26, 23, kDVD, 1, 1, kCopyOptions},
    {14, 4, kCDUnlessMode1, 1, 1, kCopyOptions},
    {36, 31, kDVD, 1, 2, kCopyOptions},
    {37, 32, kDVD, 1, 3, ""},
    {12, 18, kDVD, 1, 4, kVideoOptions},
    {31, 26, kAny, 2, 0, ""},
    {32, 27, kAny, 2, 1, ""},
    {38, 33, kAny, 2, 2, ""},
    {30, 30, kAny, 2, 3, ""},
};

// Old subtypes that are no longer offered, and what replaces them.
constexpr std::pair<int32_t, int32_t> kLegacyInfos[] = {{4, 0}, {5, 0}, {9, 6}, {16, 14}, {17, 14}};

using TableIndex = std::array<int32_t, UDiscSubType::kNumSubtypes>;

// The row of each subtype number; a number without a row maps to row 0.
TableIndex BuildTableIndex()
{
    // Value initialization sets all entries to 0, which is what sends numbers without a row to row
    // 0. A row whose subtype is kNumSubtypes or more would never be entered, so that constant must
    // grow with the table.
    TableIndex index{};
    for (int32_t subtype = 0; subtype < UDiscSubType::kNumSubtypes; ++subtype) {
        for (size_t row = 0; row < std::size(kDiscSubtypeMappings); ++row) {
            if (kDiscSubtypeMappings[row].subtype == subtype) {
                index[size_t(subtype)] = int32_t(row);
                break;
            }
        }
    }
    return index;
}

// Built on first use, so that no lookup can see an index that is not filled yet.
const TableIndex& SubtypeRows()
{
    static const TableIndex index = BuildTableIndex();
    return index;
}

template <class Match>
const tDiscSubtypeMapping* FirstRow(Match match)
{
    for (const tDiscSubtypeMapping& row : kDiscSubtypeMappings)
        if (match(row))
            return &row;
    return nullptr;
}

bool InRange(int32_t subtype)
{
    return subtype >= 0 && subtype < UDiscSubType::kNumSubtypes;
}

}  // namespace

std::span<const tDiscSubtypeMapping> UDiscSubType::Mappings()
{
    return kDiscSubtypeMappings;
}

void UDiscSubType::Initialize()
{
    // Builds the index now instead of at the first lookup; calling it again does nothing more.
    SubtypeRows();
}

const tDiscSubtypeMapping& UDiscSubType::Row(int32_t subtype)
{
    // The check protects the array access below. A number in range but without a row does not
    // fail: subtype 0 gets row 0, the one of subtype 25.
    if (!InRange(subtype))
        LException::Throw(kErrParam);
    return kDiscSubtypeMappings[size_t(SubtypeRows()[size_t(subtype)])];
}

int32_t UDiscSubType::DefaultDiscSubType(int32_t discType)
{
    const auto* row = FirstRow([discType](const auto& each) { return each.discType == discType; });
    // No row has subtype 0, so 0 can only mean that the disc type was not found. Disc type 23, for
    // example, gives 26.
    return row != nullptr ? row->subtype : 0;
}

int32_t UDiscSubType::TabFromDiscType(int32_t discType)
{
    const auto* row = FirstRow([discType](const auto& each) { return each.discType == discType; });
    // An unknown disc type falls back to the tab of row 0, which is tab 1.
    return row != nullptr ? row->tab : Row(0).tab;
}

int32_t UDiscSubType::GetSubtypeFromIndexInTab(int32_t tab, int32_t index)
{
    // Tab 1, index 1 matches the rows of both 26 and 14; 26 stands first and is the answer. The
    // way back is not symmetric: 14 gives index 1, but index 1 never gives 14.
    const auto* row =
        FirstRow([tab, index](const auto& each) { return each.tab == tab && each.indexInTab == index; });
    return row != nullptr ? row->subtype : 0;
}

int32_t UDiscSubType::NthSubtype(int32_t n, int32_t tab)
{
    // Counts from 1, while the table's positions start at 0: n of 2 in tab 1 gives 26.
    return GetSubtypeFromIndexInTab(tab, n - 1);
}

int32_t UDiscSubType::CountSubtypes(int32_t tab)
{
    int32_t count = 0;
    int32_t previousIndex = -1;
    for (const tDiscSubtypeMapping& row : kDiscSubtypeMappings) {
        // Neighbouring rows with the same position count as one entry, so tab 1 has six rows but
        // five entries. This works only while rows that share an entry stand next to each other.
        if (row.tab == tab && row.indexInTab != previousIndex)
            ++count;
        previousIndex = row.indexInTab;
    }
    return count;
}

int32_t UDiscSubType::DiscTypeFromDiscSubtype(int32_t subtype)
{
    return Row(subtype).discType;
}

int32_t UDiscSubType::GetMediaRequirement(int32_t subtype)
{
    return Row(subtype).mediaRequirement;
}

int32_t UDiscSubType::TabFromDiscSubType(int32_t subtype)
{
    return Row(subtype).tab;
}

int32_t UDiscSubType::IndexInTabFromDiscSubType(int32_t subtype)
{
    return Row(subtype).indexInTab;
}

const char* UDiscSubType::GetOptionsViewName(int32_t subtype)
{
    return Row(subtype).optionsViewName;
}

TCFString UDiscSubType::GetFormatsTabName(int32_t tab)
{
    return TCFString::Res(kTabNamesID, int16_t(tab));
}

TCFString UDiscSubType::GetSubtypeName(int32_t subtype)
{
    // Unlike Row, this answers an empty name for a number out of range and does not throw.
    if (!InRange(subtype))
        return TCFString();
    // The string list is addressed from 1, so subtype 0 has string 1.
    return TCFString::Res(kSubtypeNamesID, int16_t(subtype + 1));
}

bool UDiscSubType::IsLegacySubtype(int32_t subtype, int32_t* replacement)
{
    for (const auto& [old, now] : kLegacyInfos) {
        if (old == subtype) {
            // Written only on a match: 16 stores 14, while for a subtype that is not listed the
            // caller's variable keeps its value.
            if (replacement != nullptr)
                *replacement = now;
            return true;
        }
    }
    return false;
}

bool UDiscSubType::SubtypeSupportsSpanning(int32_t subtype)
{
    // Decided by the number alone, without the table, in which neither 0 nor 1 has a row.
    return subtype == 0 || subtype == 1;
}
