#include "dvdengine/remux/Requantiser.h"

#include "dvdengine/requant/CController.h"

namespace dvdengine::remux {

namespace {

class ControllerRequantiser : public Requantiser {
public:
    int32_t Start(MPEGType type) { return fController.CheckMedia(type); }
    int32_t SetCodingTableIndex(int32_t index) override { return fController.SetCodingTableIndex(index); }
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) override
    {
        return fController.TranscodeData(out, in, length, outLength);
    }

private:
    CController fController;
};

std::unique_ptr<Requantiser> MakeFor(MPEGType type)
{
    auto requantiser = std::make_unique<ControllerRequantiser>();
    if (requantiser->Start(type) != 0)
        return nullptr;
    return requantiser;
}

}  // namespace

std::unique_ptr<Requantiser> MakeRequantiser(const uint8_t* video, size_t length)
{
    const RequantiserMaker maker = MakeRequantiserMaker(video, length);
    return maker ? maker() : nullptr;
}

RequantiserMaker MakeRequantiserMaker(const uint8_t* video, size_t length)
{
    const MPEGType type = CController::DetectMpegType(video, int64_t(length));
    if (type == kMpegNone)
        return nullptr;
    return [type] { return MakeFor(type); };
}

}  // namespace dvdengine::remux
