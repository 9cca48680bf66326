/*
 * Answers what the main window shows for a disc from constant tables. A disc type leads to a
 * controller role or a content pane, and the role then indexes a second table with that
 * controller's mode number and bottom buttons. A third table ties the drawer's subtypes to disc
 * types, tabs and positions; the drawer reads it through one shared object, which has to be
 * installed in CDiscSubtypeTable first. A disc type or subtype that no row here matches gets a
 * neutral answer, not an error.
 */
#include "app/MainDiscTypes.h"

#include "mainwindow/UDiscSubType.h"
#include "platform/Errors.h"

#include <array>

namespace {

using platform::FourCharCode;
using E = EModeController;
using P = EContentPane;

constexpr uint32_t kDataButtons[] = {uint32_t(FourCharCode("6NuD")), uint32_t(FourCharCode("6NuF")),
                                     uint32_t(FourCharCode("6Add")), uint32_t(FourCharCode("6Rmv")),
                                     uint32_t(FourCharCode("6Inf"))};
constexpr uint32_t kAudioButtons[] = {uint32_t(FourCharCode("6Add")), uint32_t(FourCharCode("6Rmv")),
                                      uint32_t(FourCharCode("6Inf")), uint32_t(FourCharCode("6Exp")),
                                      uint32_t(FourCharCode("Ply6"))};
constexpr uint32_t kVideoButtons[] = {uint32_t(FourCharCode("6Add")), uint32_t(FourCharCode("6Rmv")),
                                      uint32_t(FourCharCode("6Exp")), uint32_t(FourCharCode("6DvX"))};
constexpr uint32_t kAddRemoveButtons[] = {uint32_t(FourCharCode("6Add")), uint32_t(FourCharCode("6Rmv")),
                                          uint32_t(FourCharCode("6Exp"))};

// N is deduced from the array, so the count follows a list that grows. A smaller count keeps only
// the leading buttons: kQuilvarDeviceFiles passes 2 and gets 6Add and 6Rmv without 6Exp, so the
// order within kAddRemoveButtons matters. The row stores a pointer to the array, which must
// therefore outlive it.
template <size_t N>
constexpr ModeControllerRole Role(E role, int32_t mode, const uint32_t (&buttons)[N], uint32_t count = N)
{
    return ModeControllerRole{role, mode, buttons, count};
}
constexpr ModeControllerRole Role(E role, int32_t mode)
{
    return ModeControllerRole{role, mode, nullptr, 0};
}

// In the order the document makes them. The DVD-copy controllers set their own buttons before they
// show; the folder copy of type 24 runs in the batch mode's number.
constexpr std::array<ModeControllerRole, kModeControllerCount> kRoles{
    Role(E::kData, 0, kDataButtons),
    Role(E::kAudio, 0, kAudioButtons),
    Role(E::kMerge, 0),
    Role(E::kOther, 0),
    Role(E::kDVD, 0, kDataButtons),
    Role(E::kMP3, 0, kDataButtons),
    Role(E::kVideo, 0, kVideoButtons),
    Role(E::kDVDAlbum, 0, kAddRemoveButtons),
    Role(E::kQuilvarDisc22, 22),
    Role(E::kQuilvarImage23, 23),
    Role(E::kQuilvarFolder, 31),
    Role(E::kQuilvarBinCue, 0),
    Role(E::kQuilvarBatch31, 31),
    Role(E::kQuilvarCompilation32, 32),
    Role(E::kQuilvarDisc26, 26),
    Role(E::kQuilvarImage27, 27),
    Role(E::kQuilvarFolder28, 28),
    Role(E::kQuilvarDeviceFiles, 30, kAddRemoveButtons, 2),
    Role(E::kQuilvarBatch33, 33),
    Role(E::kQuilvarCompilation34, 34),
};

struct TypeEntry {
    int16_t type;
    MainDiscType what;
};
// Each row fills in either a controller or a content pane, not both. Several types can share a
// pane, as 14 and 21 do with kDVD.
constexpr TypeEntry kTypes[] = {
    {6, {std::nullopt, P::kAudio}},
    {12, {std::nullopt, P::kData}},
    {13, {std::nullopt, P::kData}},
    {14, {std::nullopt, P::kDVD}},
    {16, {std::nullopt, P::kMP3}},
    {18, {E::kVideo, P::kNone}},
    {19, {E::kQuilvarBinCue, P::kNone}},
    {21, {std::nullopt, P::kDVD}},
    {22, {E::kQuilvarDisc22, P::kNone}},
    {23, {E::kQuilvarImage23, P::kNone}},
    {24, {E::kQuilvarFolder, P::kNone}},
    {26, {E::kQuilvarDisc26, P::kNone}},
    {27, {E::kQuilvarImage27, P::kNone}},
    {28, {E::kQuilvarFolder28, P::kNone}},
    {30, {E::kQuilvarDeviceFiles, P::kNone}},
    {31, {E::kQuilvarBatch31, P::kNone}},
    {32, {E::kQuilvarCompilation32, P::kNone}},
    {33, {E::kQuilvarBatch33, P::kNone}},
    {34, {E::kQuilvarCompilation34, P::kNone}},
};

}  // namespace

MainDiscType DescribeDiscType(int16_t type)
{
    for (const TypeEntry& entry : kTypes)
        if (entry.type == type)
            return entry.what;
    // A type without a row, such as 15, gets no controller and the pane kNone.
    return MainDiscType{};
}

const ModeControllerRole& DescribeModeController(EModeController role)
{
    // The enum value is the array index, so kRoles has to keep the order of EModeController. A row
    // out of place would give a controller another one's mode and buttons.
    return kRoles[size_t(role)];
}

// Expects a disc type, not a subtype; the two number ranges overlap. Type 26 gives tab 2 here,
// while subtype 26 in kFormats stands for type 23 on tab 1.
int32_t FormatsTabOfDiscType(int16_t type)
{
    // Tab 1 copies onto discs, tab 2 makes files for devices; the rest belong to no tab.
    switch (type) {
    case 22:
    case 23:
    case 24:
    case 31:
    case 32: return 1;
    case 26:
    case 27:
    case 28:
    case 30:
    case 33:
    case 34: return 2;
    default: return 0;
    }
}

// ---- The formats drawer -------------------------------------------------------------------------------

namespace {

constexpr int16_t kDiscTypeNamesList = 132;
constexpr int16_t kModeNamesList = 8145;
constexpr int16_t kNotAvailableIndex = 21;
constexpr int16_t kNotAvailableWhyIndex = 22;

// The drawer's rows, tab by tab in display order. 25, 26, 36, 37, 12, 31, 32, 38 and 30 are the
// subtype table's own; 27, 33 and 39 have no row there and name the folder and compilation kinds.
constexpr MainFormat kFormats[] = {
    {25, 22, 1, 0, true}, {26, 23, 1, 1, true}, {27, 24, 1, 2, true}, {36, 31, 1, 3, true},
    {37, 32, 1, 4, true}, {12, 18, 1, 5, true}, {31, 26, 2, 0, true}, {32, 27, 2, 1, true},
    {33, 28, 2, 2, true}, {38, 33, 2, 3, true}, {39, 34, 2, 4, true}, {30, 30, 2, 5, true},
};

}  // namespace

const CMainFormatsTable& CMainFormatsTable::Instance()
{
    // Built on the first call and kept until the program ends, so the pointer that InstallOnce
    // registers stays valid.
    static const CMainFormatsTable table;
    return table;
}

void CMainFormatsTable::InstallOnce()
{
    // A table that is already installed is kept, which makes repeated calls harmless.
    if (CDiscSubtypeTable::Installed() == nullptr)
        CDiscSubtypeTable::Install(&Instance());
}

std::span<const MainFormat> CMainFormatsTable::Formats()
{
    return kFormats;
}

const MainFormat* CMainFormatsTable::Find(int32_t subtype)
{
    for (const MainFormat& format : kFormats)
        if (format.subtype == subtype)
            return &format;
    return nullptr;
}

// The subtype counts only if its row agrees with the disc type. Type 26 with subtype 25 finds a
// row of type 22, rejects it and falls back to the row of type 26, whose subtype is 31.
const MainFormat* CMainFormatsTable::RowForDisc(int16_t discType, int32_t discSubtype)
{
    if (const MainFormat* own = Find(discSubtype); own != nullptr && own->discType == discType)
        return own;
    for (const MainFormat& format : kFormats)
        if (format.discType == discType)
            return &format;
    return nullptr;
}

bool CMainFormatsTable::IsDiscSubtype(int32_t subtype)
{
    // Searches the subtype table's mappings, not kFormats, so being listed in the drawer is not
    // enough to pass.
    for (const tDiscSubtypeMapping& row : UDiscSubType::Mappings())
        if (row.subtype == subtype)
            return true;
    return false;
}

int32_t CMainFormatsTable::TabFromDiscSubType(int32_t subtype) const
{
    const MainFormat* format = Find(subtype);
    return format != nullptr ? format->tab : kFormatsTabNone;
}

int32_t CMainFormatsTable::IndexInTabFromDiscSubType(int32_t subtype) const
{
    const MainFormat* format = Find(subtype);
    // 0 is the first position in a tab, so -1 marks a subtype without a row.
    return format != nullptr ? format->index : -1;
}

// Tabs 1 and 2 have six rows each. Callers can walk a tab with NthSubtype from 1 to this count as
// long as the index values in kFormats run from 0 without gaps.
int32_t CMainFormatsTable::CountSubtypes(int32_t tab) const
{
    int32_t count = 0;
    for (const MainFormat& format : kFormats)
        count += format.tab == tab ? 1 : 0;
    return count;
}

int32_t CMainFormatsTable::NthSubtype(int32_t n, int32_t tab) const
{
    // n counts from 1 while the index counts from 0, and the arguments swap places: n = 1 on tab 2
    // looks up index 0 and gives 31. An n of 0 becomes -1, matches nothing and returns 0.
    return GetSubtypeFromIndexInTab(tab, n - 1);
}

int32_t CMainFormatsTable::GetSubtypeFromIndexInTab(int32_t tab, int32_t index) const
{
    for (const MainFormat& format : kFormats)
        if (format.tab == tab && format.index == index)
            return format.subtype;
    return 0;
}

bool CMainFormatsTable::IsLegacySubtype(int32_t subtype, int32_t* replacement) const
{
    return UDiscSubType::IsLegacySubtype(subtype, replacement);
}

TCFString CMainFormatsTable::GetFormatsTabName(int32_t tab) const
{
    return UDiscSubType::GetFormatsTabName(tab);
}

TCFString CMainFormatsTable::GetSubtypeName(int32_t subtype) const
{
    const MainFormat* format = Find(subtype);
    // The string index is the disc type, not the subtype: subtype 25 reads string 22 of the list.
    return format != nullptr ? TCFString(kDiscTypeNamesList, format->discType) : TCFString();
}

bool CMainFormatsTable::IsSubtypeAvailable(int32_t subtype) const
{
    const MainFormat* format = Find(subtype);
    return format != nullptr && format->available;
}

// Puts the format's name in place of ^0 in the first string, then adds a space and the second
// string.
TCFString CMainFormatsTable::UnavailableText(int32_t subtype)
{
    QString text = TCFString(kModeNamesList, kNotAvailableIndex).Ref();
    text.replace(QStringLiteral("^0"), Instance().GetSubtypeName(subtype).Ref());
    return TCFString(text + QLatin1Char(' ') + TCFString(kModeNamesList, kNotAvailableWhyIndex).Ref());
}
