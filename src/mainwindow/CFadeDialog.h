#pragma once

#include "audio/items/KRVFQuickFade.h"
#include "disc/UDisc.h"
#include "views/dialogs/CNibDialog.h"

#include "platform/Resources.h"

// The fade dialog of the audio track list: the length of a fade-in, crossfade or fade-out in seconds and
// its curve. Its title and prompt name the fade and the tracks it shapes. OK hands them back; Cancel
// changes nothing.
class CFadeDialog : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "Fade";
    static constexpr THIViewID kLengthID{uint32_t(platform::FourCharCode("FLen")), 0};
    static constexpr THIViewID kCurveID{uint32_t(platform::FourCharCode("FCrv")), 0};
    static constexpr THIViewID kPromptID{uint32_t(platform::FourCharCode("FPmt")), 0};
    // Window titles from kFirstTitle and prompts from kFirstPrompt, one per fade kind in its order.
    static constexpr int16_t kStrings = 1884;
    static constexpr int16_t kFirstTitle = 1;
    static constexpr int16_t kFirstPrompt = 4;

    // Over the front window; true with the fade changed when the user ended it with OK.
    static bool DoFadeDialog(const UDisc::FadeSite& site, KRVFQuickFade& fade);
    // Makes this the disc model's fade dialog.
    static void Install();
    // The dialog on screen now, else null.
    static CFadeDialog* GetRunning() { return sRunning; }

    CFadeDialog();
    void IFadeDialog(const UDisc::FadeSite& site, const KRVFQuickFade& fade);
    KRVFQuickFade GetFade() const;

private:
    static inline CFadeDialog* sRunning = nullptr;
};
