#pragma once

// The one process-wide pause switch of long encodings. The user sets it from the progress view;
// workers consult it at their natural points. Once a disc is being written, pausing would starve the
// recorder, so the write holds a StDisablePauseEncoder for the whole burn.
class UPauseEncoder {
public:
    static void SetIsPaused(bool paused);
    // False while pausing is disabled, else the switch.
    static bool IsPaused();
    // False while pausing is disabled.
    static bool CanPause();
    // Returns at once unless paused; otherwise sleeps in steps of 10 ms until that changes. A caller
    // that must also notice a cancel polls IsPaused itself.
    static void BlockWhilePaused();
};

// Disables pausing while it lives. Guards do not nest: the first to go re-enables pausing.
class StDisablePauseEncoder {
public:
    StDisablePauseEncoder();
    ~StDisablePauseEncoder();
    StDisablePauseEncoder(const StDisablePauseEncoder&) = delete;
    StDisablePauseEncoder& operator=(const StDisablePauseEncoder&) = delete;
};
