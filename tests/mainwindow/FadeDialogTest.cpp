// The fade dialog names the fade it sets and the tracks it shapes, in its title and its prompt; Cancel
// hands back the fade as it was.
#include "mainwindow/CFadeDialog.h"

#include "audio/items/KRVFQuickFade.h"
#include "framework/app/CApplication.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The lambda in CancelWhenUp fills this through a reference, so it must outlive the DoFadeDialog
// call it is used with.
struct Shown {
    QString title;
    QString prompt;
    bool visible = false;
};

// Notes what the dialog shows once it is up, then cancels it.
void CancelWhenUp(Shown& shown)
{
    auto* poll = new std::function<void()>;
    *poll = [&shown, poll] {
        CFadeDialog* dialog = CFadeDialog::GetRunning();
        // A running dialog isn't enough: the poll also waits until its window is visible, so that
        // the title and prompt are read as a person would see them. Until then it tries again
        // every 20 ms.
        if (dialog == nullptr || !dialog->GetNibDialog()->GetMacWindow()->isVisible()) {
            QTimer::singleShot(20, *poll);
            return;
        }
        CNibDialog& window = *dialog->GetNibDialog();
        shown.visible = true;
        shown.title = window.GetMacWindow()->windowTitle();
        if (auto* prompt = qobject_cast<QLabel*>(window.FindHIView(CFadeDialog::kPromptID, true).Get()))
            shown.prompt = prompt->text();
        // Cancelling ends the dialog, which lets the blocked DoFadeDialog return false to the
        // test.
        dialog->ProcessHICommand(CDialogDirector::kHICommandCancel);
        delete poll;
    };
    QTimer::singleShot(20, *poll);
}

TEST(FadeDialog, ItsTitleAndPromptSayWhichFadeOfWhichTracksItSets)
{
    CApplication app;
    app.InitializeApp();
    // The single-track fades give 0 and an empty name for the second track. The name "Sun ^1"
    // looks like a text placeholder and must reach the prompt unchanged, not be replaced by
    // another name.
    const struct {
        UDisc::FadeSite site;
        const char* title;
        const char* prompt;
    } cases[] = {
        {{UDisc::kFadeIn, 1, TCFString("Morning"), 0, {}},
         "Fade In of Track 1",
         "Set how long the start of track 1, “Morning”, takes to rise from silence to full volume, and the "
         "shape of the rise."},
        {{UDisc::kCrossfade, 3, TCFString("Rain"), 4, TCFString("Sun ^1")},
         "Crossfade from Track 3 into Track 4",
         "Set how long the end of track 3, “Rain”, and the start of track 4, “Sun ^1”, overlap while the one "
         "fades into the other, and the shape of the fade."},
        {{UDisc::kFadeOut, 12, TCFString("Night"), 0, {}},
         "Fade Out of Track 12",
         "Set how long the end of track 12, “Night”, takes to fall from full volume to silence, and the "
         "shape of the fall."},
    };
    for (const auto& c : cases) {
        Shown shown;
        CancelWhenUp(shown);
        // The unchanged copy is what the fade is compared with after Cancel. Both are made afresh
        // for each case, so one case can't affect the next.
        const KRVFQuickFade before = KRVFQuickFade::sStandardCrossfades[2];
        KRVFQuickFade fade = before;
        EXPECT_FALSE(CFadeDialog::DoFadeDialog(c.site, fade));
        EXPECT_TRUE(shown.visible);
        EXPECT_EQ(shown.title.toStdString(), c.title);
        EXPECT_EQ(shown.prompt.toStdString(), c.prompt);
        EXPECT_EQ(fade, before);
        EXPECT_EQ(CFadeDialog::GetRunning(), nullptr);
    }
}

}  // namespace
