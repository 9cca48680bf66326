#pragma once

// What the encoder needs of the window layer: messages, the standard alerts, the interface refresh,
// the free-space question, a beep and a progress dialog of its own. The window layer installs an
// implementation; without one messages are dropped, every alert answers its cancel item (so nothing
// is encoded that nobody agreed to), and free space is checked without asking anybody.

#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <memory>

class CProgressIndicator;

using EncoderParams = std::array<TCFString, 4>;

class MediaAssetEncoderServices {
public:
    virtual ~MediaAssetEncoderServices() = default;
    // Entry `index` of a string list with ^0 to ^3 replaced.
    virtual void PostMessage(int16_t list, int16_t index, const EncoderParams& params);
    // The same for a refusal, which shows as an error rather than as a notice.
    virtual void PostError(int16_t list, int16_t index, const EncoderParams& params);
    // A stop alert; answers the item chosen (1 ... buttons).
    virtual int16_t PresentStopAlert(int16_t alertID, int16_t cancelItem);
    // The main window's notification of changed settings.
    virtual void UpdateGUI(int32_t flags);
    // The free bytes of the converted-items folder's volume; with `ask`, too little room (the bytes and a
    // tenth) asks the user and throws 1 unless the user goes on. Without a window: throws -34 (disk
    // full) with a message in the error's text.
    virtual int64_t SpaceNeeded(int64_t bytes, bool ask);
    virtual void Beep() {}
    // Lets the window layer serve one round of events while a long step runs.
    virtual void ProcessOneEvent() {}
    // A progress dialog of the encoder's own (dialog 7209); null for none.
    virtual std::unique_ptr<CProgressIndicator> MakeProgressDialog();
};

// Answers the one installed before; null goes back to the quiet defaults.
MediaAssetEncoderServices* SetMediaAssetEncoderServices(MediaAssetEncoderServices* services);
MediaAssetEncoderServices& GetMediaAssetEncoderServices();
