#pragma once

#include "videodisc/dv/FWDV_Reader.h"

#include <cstdint>

// How a transport button shows an icon code of the console: the base name of its skin pictures, and
// whether it is enabled and drawn pressed. An unknown code shows an enabled button without a picture.
struct FWDV_TransportIconLook {
    const char* image = "";
    bool enabled = true;
    bool pressed = false;
};

constexpr FWDV_TransportIconLook LookOfTransportIcon(int32_t icon)
{
    using C = FWDV_TransportConsole;
    switch (icon) {
    case C::kIconRewindDimmed: return {"V6FR", false, false};
    case C::kIconRewindLit: return {"V6FR", true, true};
    case C::kIconRewind: return {"V6FR", true, false};
    case C::kIconStopDimmed: return {"V6Stop", false, false};
    case C::kIconStop: return {"V6Stop", true, false};
    case C::kIconPlayDimmed: return {"V6Play", false, false};
    case C::kIconPause: return {"V6Pause", true, false};
    case C::kIconPauseLit: return {"V6Pause", true, true};
    case C::kIconPlay: return {"V6Play", true, false};
    case C::kIconFastForwardDimmed: return {"V6FF", false, false};
    case C::kIconFastForwardLit: return {"V6FF", true, true};
    case C::kIconFastForward: return {"V6FF", true, false};
    default: return {};
    }
}
