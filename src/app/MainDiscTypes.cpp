#include "app/MainDiscTypes.h"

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
    return MainDiscType{};
}

const ModeControllerRole& DescribeModeController(EModeController role)
{
    return kRoles[size_t(role)];
}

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
