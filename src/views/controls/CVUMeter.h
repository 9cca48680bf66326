#pragma once

#include <cstdint>

class CVUMeter;

// What a meter needs of the sound player that feeds it. The player keeps, per channel, the peak
// absolute sample since its last delivery (full scale 2^31 - 1) and the run of consecutive full-scale
// samples; from its periodic step on the main thread it calls VUMeterTime of every registered meter,
// and PlayerDied of each when it goes.
class CVUMeterSource {
public:
    virtual ~CVUMeterSource() = default;
    // Adding a meter that is already there changes nothing.
    virtual void AddVUMeter(CVUMeter* meter) = 0;
    virtual void RemoveVUMeter(CVUMeter* meter) = 0;
};

// The listener side: a meter is attached to at most one player at a time.
class CVUMeter {
public:
    static constexpr int32_t kMaxChannels = 10;
    static constexpr int32_t kFullScale = 0x7FFFFFFF;

    explicit CVUMeter(CVUMeterSource* player = nullptr);
    virtual ~CVUMeter();
    CVUMeter(const CVUMeter&) = delete;
    CVUMeter& operator=(const CVUMeter&) = delete;

    // The default reduces the data to two channels for the two-channel form.
    virtual void VUMeterTime(const int32_t* levels, const int32_t* clipRuns, int32_t channels);
    virtual void VUMeterTime(int16_t, int16_t, bool, bool) {}
    // The player is going: forget it without unregistering.
    virtual void PlayerDied() { fPlayer = nullptr; }
    virtual void ResetToZero() {}
    virtual void SetPlayer(CVUMeterSource* player);
    CVUMeterSource* GetPlayer() const { return fPlayer; }

private:
    CVUMeterSource* fPlayer = nullptr;
};
