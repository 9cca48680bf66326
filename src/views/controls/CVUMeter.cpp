/*
 * Keeps a meter registered with the player it listens to and reduces multi-channel data to the
 * two-channel form. PlayerDied clears the pointer, so neither the destructor nor SetPlayer then
 * calls a player that has gone.
 */
#include "views/controls/CVUMeter.h"

namespace {

constexpr int32_t kClipRunThatCounts = 5;  // a run longer than this is a clip

}  // namespace

CVUMeter::CVUMeter(CVUMeterSource* player) : fPlayer(player)
{
    if (fPlayer != nullptr)
        fPlayer->AddVUMeter(this);
}

CVUMeter::~CVUMeter()
{
    if (fPlayer != nullptr)
        fPlayer->RemoveVUMeter(this);
}

void CVUMeter::SetPlayer(CVUMeterSource* player)
{
    if (player == fPlayer)
        return;
    if (fPlayer != nullptr)
        fPlayer->RemoveVUMeter(this);
    fPlayer = player;
    if (fPlayer != nullptr)
        fPlayer->AddVUMeter(this);
}

void CVUMeter::VUMeterTime(const int32_t* levels, const int32_t* clipRuns, int32_t channels)
{
    if (channels <= 0 || levels == nullptr || clipRuns == nullptr) {
        // Missing data is passed on as level -1 on both sides, the same mark a mono sound gives
        // its absent second channel.
        VUMeterTime(-1, -1, false, false);
        return;
    }
    const auto low = [](int32_t level) { return int16_t(uint16_t(uint32_t(level) & 0xFFFF)); };
    if (channels == 1) {
        VUMeterTime(low(levels[0]), -1, clipRuns[0] > kClipRunThatCounts, false);
        return;
    }
    // Channels after the second are ignored.
    VUMeterTime(low(levels[0]), low(levels[1]), clipRuns[0] > kClipRunThatCounts,
                clipRuns[1] > kClipRunThatCounts);
}
