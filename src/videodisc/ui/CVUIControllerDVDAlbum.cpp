/*
 * Keeps the DVD-Video format in force while the album's mode is on show. SwapIn sets the override,
 * and SwapOut or the destructor lifts it. All of them go through SetOverride, whose flag keeps a
 * repeated call from touching the preferences again.
 */
#include "videodisc/ui/CVUIControllerDVDAlbum.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UVeskoGUI.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/ui/CVideoSettingsSheet.h"

const std::array<uint32_t, 3> CVUIControllerDVDAlbum::kButtons{uint32_t(platform::FourCharCode("6Add")),
                                                               uint32_t(platform::FourCharCode("6Rmv")),
                                                               uint32_t(platform::FourCharCode("6Exp"))};

CVUIControllerDVDAlbum::CVUIControllerDVDAlbum(CV5Document& document, std::span<const uint32_t> buttons)
    : CVUIControllerVideo(document, buttons, kDiscType, kTableSignature)
{
}

CVUIControllerDVDAlbum::~CVUIControllerDVDAlbum()
{
    // A mode destroyed while on show lets the user's format be in force again.
    SetOverride(false);
}

void CVUIControllerDVDAlbum::SetOverride(bool on)
{
    // Without preferences the flag stays false, so a later call with true tries again.
    if (gPrefs != nullptr && on != fOverriding)
        gPrefs->SetVideoFormatOverride(on ? std::optional<int32_t>(kDVDVideoFormat) : std::nullopt);
    fOverriding = on && gPrefs != nullptr;
}

CPane* CVUIControllerDVDAlbum::SwapIn()
{
    // Set before the base fills the drawer, which reads the video format; SwapOut lifts it only
    // after the base is done.
    SetOverride(true);
    return CVUIControllerVideo::SwapIn();
}

void CVUIControllerDVDAlbum::SwapOut(bool destroy)
{
    CVUIControllerVideo::SwapOut(destroy);
    SetOverride(false);
}

void CVUIControllerDVDAlbum::DoMoreOptions(int32_t tab)
{
    if (!CVideoSettingsSheet::DoVideoSettingsSheet(GetDocument(), true, tab))
        return;
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIAll);
    if (CVideoDisc* disc = GetVideoDisc())
        disc->SetChanged(true);
}
