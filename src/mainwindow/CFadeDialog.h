#pragma once

#include "audio/items/KRVFQuickFade.h"
#include "disc/UDisc.h"
#include "views/dialogs/CNibDialog.h"

#include "platform/Resources.h"

// The fade dialog of the audio track list: the length of a fade-in, crossfade or fade-out in seconds and
// its curve. OK hands them back; Cancel changes nothing.
class CFadeDialog : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "Fade";
    static constexpr THIViewID kLengthID{uint32_t(platform::FourCharCode("FLen")), 0};
    static constexpr THIViewID kCurveID{uint32_t(platform::FourCharCode("FCrv")), 0};
    static constexpr THIViewID kPromptID{uint32_t(platform::FourCharCode("FPmt")), 0};

    // Over the front window; true with the fade changed when the user ended it with OK.
    static bool DoFadeDialog(UDisc::FadeKind kind, KRVFQuickFade& fade);
    // Makes this the disc model's fade dialog.
    static void Install();
    // The dialog on screen now, else null.
    static CFadeDialog* GetRunning() { return sRunning; }

    CFadeDialog();
    void IFadeDialog(UDisc::FadeKind kind, const KRVFQuickFade& fade);
    KRVFQuickFade GetFade() const;

private:
    static inline CFadeDialog* sRunning = nullptr;
};
