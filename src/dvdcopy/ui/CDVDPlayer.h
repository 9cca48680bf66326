#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <cstdint>

// The program's DVD player: it plays a title of a VIDEO_TS folder or a disc in the viewer window. The
// player itself is not part of this build, so every request answers kErrPlayerNotAvailable.
class CDVDPlayer {
public:
    static constexpr int32_t kErrPlayerNotAvailable = kErrUnimplemented;

    static CDVDPlayer* GetInstance();

    // Plays the title (1-based) of the folder in a viewer named `windowTitle`.
    int32_t Q2PreviewTitle(const TFSSpec& videoTS, int32_t title, const TCFString& windowTitle);
    int32_t StopPlayback();
    bool IsPlaying() const { return false; }
};
