/*
 * Puts the CController re-quantiser behind the Requantiser interface in two forms, handed out
 * through maker functions. One form gets its MPEG type when the maker is built, so each object it
 * yields already holds a checked controller. The other holds no controller until a video buffer
 * arrives, stores the coding index it is given meanwhile, and reads through a tape shared with the
 * other objects of its maker. Controller() exposes the controller inside, which is how
 * ContinueFrom on one object reaches the state of another.
 */
#include "dvdengine/remux/Requantiser.h"

#include "dvdengine/requant/CController.h"

namespace dvdengine::remux {

int32_t Requantiser::TranscodeNoting(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength,
                                     std::vector<StartCodeAt>& codes, bool* noted)
{
    // Emptied first, so that start codes noted for an earlier buffer are not taken for this one's
    // when the caller reuses the vector.
    codes.clear();
    *noted = false;
    return TranscodeData(out, in, length, outLength);
}

namespace {

class ControllerRequantiser : public Requantiser {
public:
    // Must succeed before the object is handed out. It is not part of the interface, so MakeFor
    // calls it on the concrete type and drops the object on a nonzero result.
    int32_t Start(MPEGType type, bool byCost, bool bPictures)
    {
        if (byCost)
            fController.SetLevelRule(CController::LevelRule::kRateDistortion, bPictures);
        return fController.CheckMedia(type);
    }
    int32_t SetCodingTableIndex(int32_t index) override { return fController.SetCodingTableIndex(index); }
    int32_t SetCodingTableIndex(int32_t index, int32_t matricesOf) override
    {
        return fController.SetCodingTableIndex(index, matricesOf);
    }
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) override
    {
        return fController.TranscodeData(out, in, length, outLength);
    }
    int32_t CountData(const uint8_t* in, int64_t length, int64_t* outLength,
                      std::vector<StartCodeAt>& codes) override
    {
        return fController.CountData(in, length, outLength, &codes);
    }
    int32_t TranscodeNoting(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength,
                            std::vector<StartCodeAt>& codes, bool* noted) override
    {
        *noted = true;
        return fController.TranscodeData(out, in, length, outLength, &codes);
    }
    bool ContinueFrom(const Requantiser& last) override
    {
        const CController* controller = last.Controller();
        // The other object may hold no controller yet, as a taped one does before its first video;
        // then nothing is carried over.
        return controller != nullptr && fController.ContinueFrom(*controller);
    }
    const CController* Controller() const override { return &fController; }

private:
    CController fController;
};

// The controller is made with the first video, whose type it must know; the index given before it
// is applied as it is made.
class TapedRequantiser : public Requantiser {
public:
    TapedRequantiser(MacroblockTape& tape, bool byCost, bool bPictures)
        : fTape(tape), fByCost(byCost), fBPictures(bPictures)
    {
    }
    int32_t SetCodingTableIndex(int32_t index) override { return SetCodingTableIndex(index, index); }
    int32_t SetCodingTableIndex(int32_t index, int32_t matricesOf) override
    {
        if (fController)
            return fController->SetCodingTableIndex(index, matricesOf);
        const uint32_t size = uint32_t(CController::GetCodingTableSize());
        // The casts make one comparison catch both ends: -1 becomes 4294967295, which is past any
        // table size. So a stored index is never negative, and -1 in fIndex can only mean that
        // none was given.
        if (uint32_t(index) >= size || uint32_t(matricesOf) >= size)
            return kRequantInvalidIndex;
        fIndex = index;
        fMatrices = matricesOf;
        return kRequantOk;
    }
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength) override
    {
        return Start(in, length) ? fController->TranscodeData(out, in, length, outLength)
                                 : kTranscodeBadHeader;
    }
    int32_t CountData(const uint8_t* in, int64_t length, int64_t* outLength,
                      std::vector<StartCodeAt>& codes) override
    {
        // A failed Start leaves no controller behind, so the next buffer is tried afresh and may
        // still set the type.
        return Start(in, length) ? fController->CountData(in, length, outLength, &codes)
                                 : kTranscodeBadHeader;
    }
    int32_t TranscodeNoting(uint8_t* out, const uint8_t* in, int64_t length, int64_t* outLength,
                            std::vector<StartCodeAt>& codes, bool* noted) override
    {
        codes.clear();
        *noted = Start(in, length);
        // `*noted` follows Start alone: it stays true when the controller itself then returns a
        // failure.
        return *noted ? fController->TranscodeData(out, in, length, outLength, &codes) : kTranscodeBadHeader;
    }
    bool ContinueFrom(const Requantiser& last) override
    {
        const CController* controller = last.Controller();
        return fController && controller != nullptr && fController->ContinueFrom(*controller);
    }
    const CController* Controller() const override { return fController.get(); }

private:
    bool Start(const uint8_t* in, int64_t length)
    {
        if (fController)
            return true;
        // Built in a local and moved into fController only once the media check has passed, since
        // a set fController makes every later call skip this set-up.
        auto controller = std::make_unique<CController>();
        if (fByCost)
            controller->SetLevelRule(CController::LevelRule::kRateDistortion, fBPictures);
        if (controller->CheckMedia(CController::DetectMpegType(in, length)) != 0)
            return false;
        if (fIndex >= 0)
            controller->SetCodingTableIndex(fIndex, fMatrices);
        controller->UseTape(&fTape);
        fController = std::move(controller);
        return true;
    }

    // Held by reference: MeasureLevels makes one re-quantiser after another on the same worker's
    // tape, and forgets its contents before each run of indexes.
    MacroblockTape& fTape;
    bool fByCost = false;
    bool fBPictures = true;
    std::unique_ptr<CController> fController;
    int32_t fIndex = -1;
    int32_t fMatrices = -1;
};

std::unique_ptr<Requantiser> MakeFor(MPEGType type, bool byCost, bool bPictures)
{
    auto requantiser = std::make_unique<ControllerRequantiser>();
    if (requantiser->Start(type, byCost, bPictures) != 0)
        return nullptr;
    return requantiser;
}

}  // namespace

bool HoldsBPictures(const uint8_t* video, size_t length)
{
    return CController::HoldsBPictures(video, int64_t(length));
}

std::unique_ptr<Requantiser> MakeRequantiser(const uint8_t* video, size_t length, bool byCost, bool bPictures)
{
    const RequantiserMaker maker = MakeRequantiserMaker(video, length, byCost, bPictures);
    // Calling an empty std::function would throw, so an unknown type is turned into null here.
    return maker ? maker() : nullptr;
}

RequantiserMaker MakeRequantiserMaker(const uint8_t* video, size_t length, bool byCost, bool bPictures)
{
    const MPEGType type = CController::DetectMpegType(video, int64_t(length));
    if (type == kMpegNone)
        return nullptr;
    // Captures only values, not `video`, so the buffer may be released once the maker exists.
    return [type, byCost, bPictures] { return MakeFor(type, byCost, bPictures); };
}

RequantiserMaker MakeTapedRequantiserMaker(MacroblockTape& tape, bool byCost, bool bPictures)
{
    return [&tape, byCost, bPictures]() -> std::unique_ptr<Requantiser> {
        return std::make_unique<TapedRequantiser>(tape, byCost, bPictures);
    };
}

}  // namespace dvdengine::remux
