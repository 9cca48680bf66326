#include "dvdengine/remux/Requantiser.h"

namespace dvdengine::remux {

// The transcode controller is not in this build yet: every VOBU keeps its source video, and the rate
// control, which runs only with a re-quantiser, takes no steps.
std::unique_ptr<Requantiser> MakeRequantiser(const uint8_t* /*video*/, size_t /*length*/)
{
    return nullptr;
}

}  // namespace dvdengine::remux
