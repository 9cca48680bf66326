// A document window with an audio CD for the audio-disc tests: the bottom buttons the controller takes
// over (wired to its commands as the main document wires them), the controller and its content pane.
#pragma once

#include "ControllerWindow.h"
#include "disc/COtherDiscs.h"
#include "framework/app/CDocument.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CV5AudioPane.h"
#include "mainwindow/CV5UIControllerAudio.h"
#include "mainwindow/CXAudioTrackList.h"
#include "mainwindow/IAudioDiscDocument.h"
#include "support/Shell.h"
#include "views/controls/V8VUMeterView.h"
#include "views/hiview/TViewRegistrar.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace audiodiscfixture {

using controllerwindow::Code;

// The main window's document as far as the audio pane needs one.
class Document : public CDocument, public controllerwindow::Views, public IAudioDiscDocument {
public:
    // The controller is built before the pane because the pane is handed its raw pointer. The
    // buttons in between may be wired at any point, since their handlers look up the controller
    // only when clicked.
    Document() : CDocument(false)
    {
        // The order is top, left, bottom, right, so the height goes into the third value: {60, 60,
        // 480, 880} for a window 820 wide and 420 high.
        const Rect bounds{60, 60, 60 + kHeight, 60 + kWidth};
        SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, false, false, this));
        window = GetWindow();
        QWidget* root = window->GetWidget();
        window->GetMacWindow()->setWindowTitle(QStringLiteral("Audio CD"));
        Add(root, "66PH", 12, kHeight - 38, 1, 28);
        // This view fills the window down to the 46-pixel strip that holds the buttons, 820 by
        // 374, the same size the pane is given below.
        Add(root, "Cent", 0, 0, kWidth, kHeight - 46);
        disc.SetDiscName(TCFString("Holiday Mix"));
        controller = std::make_unique<CV5UIControllerAudio>(*this, *this);
        // Each view is tagged with its four-character code as the view ID. The level meter needs a
        // view class of its own, so it is made apart and skips the button code.
        for (const uint32_t button : mainviews::kAllBottomButtons) {
            if (button == Code("8VUm")) {
                const TRect frame(float(PlayerButtonX(button)), float(kHeight - 38), 40, 28);
                meter = CreateTViewPlus<V8VUMeterView>(&frame, root);
                meter->GetCHIView().SetHIViewID(THIViewID{button, 0});
                continue;
            }
            auto* view = new QPushButton(Label(button), root);
            CHIView(view).SetHIViewID(THIViewID{button, 0});
            // Buttons 56 wide on a 60-pixel step leave a gap of 4 between neighbours in the
            // player's row. Those outside that row start at x = 0.
            view->setGeometry(PlayerButtonX(button), kHeight - 38, 56, 28);
            // A command of 0 means the button has none and stays unconnected, as with "6Add",
            // "6Inf" and "6Tim". The button is also the context object of the connection, so the
            // handler goes when the button does.
            if (const int32_t command = CommandOf(button))
                QObject::connect(view, &QPushButton::clicked, view,
                                 [this, command] { controller->DoCommand(command); });
        }
        pane = std::make_unique<CV5AudioPane>();
        pane->IV5AudioPane(this, this, window, controller.get(), kWidth, kHeight - 46, 0, 0, kSizingStretch,
                           kSizingStretch);
    }
    // The controller is swapped out while the pane still exists. The pane then goes first because
    // it was given the controller's raw pointer; from there on GetCurrentContentPane() returns
    // null.
    ~Document() override
    {
        controller->SwapOut(false);
        pane.reset();
        controller.reset();
    }

    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
    bool DoSave() override { return true; }

    // CV5Document
    CPane* GetCurrentContentPane() override { return pane.get(); }
    CV5UIController* GetCurrentUIController() override { return controller.get(); }
    CWindow* GetDocumentWindow() override { return window; }

    // IAudioDiscDocument
    CDisc* GetAudioTracksDisc() override { return &disc; }
    // A test sets `writing` itself to play a disc being written; nothing in this class changes it.
    bool IsWriting() override { return writing; }
    CDirectorOwner* GetDirectorOwner() override { return this; }
    // Only the last state asked for is kept, so a test sees the outcome and not how often it was
    // set.
    void EnableOrDisablePlayerButtons(bool enabled) override { playerButtonsEnabled = enabled; }
    // Counts the notifications, so that a test can compare the number before and after a step.
    void AudioDiscChanged() override { ++changes; }

    // Valid only while the pane exists, which is from the end of the constructor to the
    // destructor.
    CXAudioTrackList& List() const { return *pane->GetTrackList(); }

    static constexpr int kWidth = 820;
    static constexpr int kHeight = 420;
    // Declared ahead of the controller and the pane: members are destroyed in reverse order, so
    // the disc outlives both.
    CAudioDisc disc;
    CWindow* window = nullptr;
    std::unique_ptr<CV5UIControllerAudio> controller;
    std::unique_ptr<CV5AudioPane> pane;
    int changes = 0;
    bool writing = false;
    bool playerButtonsEnabled = false;
    // Points to the meter made in the constructor's button loop; it stays null if the list of
    // bottom buttons has no "8VUm".
    V8VUMeterView* meter = nullptr;

private:
    // The player's buttons stand in a row of their own, as in the main window; the others are placed
    // by the controller.
    static int PlayerButtonX(uint32_t button)
    {
        // The slot follows from the place in kPlayerButtons: the first stands at 300, the second
        // at 360, the third at 420. A button that is not in the list gets 0.
        int x = 300;
        for (const uint32_t player : mainviews::kPlayerButtons) {
            if (player == button)
                return x;
            x += 60;
        }
        return 0;
    }
    static int32_t CommandOf(uint32_t button)
    {
        // A new button with a command needs its entry here, or it is drawn but does nothing when
        // clicked.
        const std::map<uint32_t, int32_t> commands = {{Code("6Rmv"), CV5UIControllerAudio::cmdRemove},
                                                      {Code("6Exp"), CV5UIControllerAudio::cmdExtract},
                                                      {Code("6Ply"), CV5UIControllerAudio::cmdPlay},
                                                      {Code("6Pau"), CV5UIControllerAudio::cmdPlayPause},
                                                      {Code("6Stp"), CV5UIControllerAudio::cmdStop},
                                                      {Code("6FFw"), CV5UIControllerAudio::cmdNextTrack},
                                                      {Code("6FRw"), CV5UIControllerAudio::cmdPreviousTrack}};
        const auto found = commands.find(button);
        return found != commands.end() ? found->second : 0;
    }
    static QString Label(uint32_t button)
    {
        const std::map<uint32_t, QString> labels = {{Code("6Add"), "Add"},  {Code("6Rmv"), "Remove"},
                                                    {Code("6Inf"), "Info"}, {Code("6Exp"), "Extract"},
                                                    {Code("6Ply"), "Play"}, {Code("6Pau"), "Pause"},
                                                    {Code("6Stp"), "Stop"}, {Code("6FFw"), ">>"},
                                                    {Code("6FRw"), "<<"},   {Code("6Tim"), "00:00"}};
        // A code without an entry gives an empty text, so its button appears blank rather than
        // failing.
        const auto found = labels.find(button);
        return found != labels.end() ? found->second : QString();
    }
};

// A stereo CD-quality sound of `seconds` with sox: two tones under pink noise, so that it sounds like
// a recording rather than a test signal.
inline void MakeSound(const std::filesystem::path& file, double seconds, int lowTone, int highTone)
{
    // The length comes out with six decimals, 2.5 as "2.500000". It is used twice, for the
    // synthesis and for the point where the fade-out ends, and the two must agree.
    const std::string length = std::to_string(seconds);
    // The synthesis makes three channels: low tone, high tone and noise. The remix puts tone 1
    // plus noise on the left and tone 2 plus noise on the right. Fades of 0.05 s keep the ends
    // from clicking.
    const std::string command = "sox -q -n -r 44100 -c 2 -b 16 " + Quoted(file.string()) + " synth " +
                                length + " sine " + std::to_string(lowTone) + " sine " +
                                std::to_string(highTone) + " pinknoise remix 1,3 2,3 gain -9 fade 0.05 " +
                                length + " 0.05";
    // A fatal assertion leaves only this helper, not the calling test, which goes on without its
    // sound file unless it checks for the failure itself.
    ASSERT_EQ(Shell(command).status, 0) << command;
}

}  // namespace audiodiscfixture
