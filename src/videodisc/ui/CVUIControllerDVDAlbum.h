#pragma once

#include "videodisc/ui/CVUIControllerVideo.h"

#include <array>
#include <cstdint>

// The mode of the DVD album: a video disc project that is always authored as DVD-Video. It is the
// video disc's mode over the document's disc of type 20 and the table 'ATbL', without the DivX button;
// while it is on show the video format in force is DVD-Video, as an override in memory, so that the
// user's own stored choice is what a quit meanwhile keeps.
class CVUIControllerDVDAlbum : public CVUIControllerVideo {
public:
    static constexpr int16_t kDiscType = 20;
    static constexpr uint32_t kTableSignature = uint32_t(platform::FourCharCode("ATbL"));
    static constexpr int32_t kDVDVideoFormat = 3;
    // Add, remove and export.
    static const std::array<uint32_t, 3> kButtons;

    CVUIControllerDVDAlbum(CV5Document& document, std::span<const uint32_t> buttons);
    ~CVUIControllerDVDAlbum() override;

    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;
    void DoMoreOptions(int32_t tab) override;

private:
    void SetOverride(bool on);

    bool fOverriding = false;
};
