// The volume dialog of a volume-copy track: why volumes cannot be copied, which files may start by
// themselves, and the dialog in a real window under Xvfb answered with real keys. The
// SelectVolumeDisplay suite starts Xvfb and openbox and runs the OnSelectVolumeDisplay test in a child
// of this program; run on its own, without a display, that skips. Pictures go into the folder that
// SHEETS_SHOTS names, when it is set.
#include "SheetDisplay.h"
#include "core/types/UHFS.h"
#include "disc/CDataHFSVolume.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CSelectVolumeDLOG.h"
#include "support/TestFiles.h"
#include "support/ui/XDisplay.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace {

TEST(SelectVolume, EachReasonHasItsStateAndRefusal)
{
    struct Case {
        tVolumeFacts facts;
        bool optimize;
        uint32_t flags;
        int16_t refusal;
    };
    const auto facts = [](auto change) {
        tVolumeFacts f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {{}, false, 0, 0},
        {facts([](tVolumeFacts& f) { f.startup = true; }), false, kVolStartup, 4},
        {facts([](tVolumeFacts& f) { f.startup = f.application = true; }), true, 0, 0},
        {facts([](tVolumeFacts& f) { f.application = true; }), false, kVolApplication, 5},
        {facts([](tVolumeFacts& f) { f.remote = f.shared = true; }), false, kVolRemote | kVolShared, 6},
        {facts([](tVolumeFacts& f) { f.shared = true; }), false, kVolShared, 8},
        {facts([](tVolumeFacts& f) { f.fsID = kFSIDISO9660; }), false, kVolISO, 11},
        {facts([](tVolumeFacts& f) { f.signature = kFSIDHighSierra; }), false, kVolHighSierra, 12},
        {facts([](tVolumeFacts& f) { f.fsID = kFSIDAudioCD; }), false, kVolAudioCD, 13},
        {facts([](tVolumeFacts& f) {
             f.signature = 0xD2D7;
             f.fsID = 0x55DF;
         }),
         false, kVolMFS | kVolFS55DF, 14},
        {facts([](tVolumeFacts& f) { f.fsID = kFSIDForeign; }), false, kVolForeign, 7},
        {facts([](tVolumeFacts& f) { f.tooLargeForHFS = true; }), true, kVolTooLargeForHFS, 18},
        {facts([](tVolumeFacts& f) { f.tooLargeForHFS = true; }), false, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t flags = CSelectVolumeDLOG::StateFlags(c.facts, c.optimize);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(CSelectVolumeDLOG::RefusalIndex(flags), c.refusal) << std::hex << flags;
    }
    EXPECT_EQ(CSelectVolumeDLOG::StatusIndex(0), 13);
    EXPECT_EQ(CSelectVolumeDLOG::StatusIndex(kVolShared | kVolForeign), 4);
}

TEST(SelectVolume, OnlyAShortNamedFileAtTheTopOfItsVolumeStartsByItself)
{
    TempFolder temp;
    WriteText(temp / "deeper" / "start.app", "x");
    EXPECT_EQ(CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath((temp / "deeper").string())), 4);
    EXPECT_EQ(
        CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath((temp / "deeper" / "start.app").string())),
        3);
    // The process file system is a volume of its own, with files at its top.
    EXPECT_EQ(CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath("/proc/cpuinfo")), 0);
    EXPECT_EQ(CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath("/proc/sysrq-trigger")), 2)
        << "12 characters and more";
}

TEST(OnSelectVolumeDisplay, AUsableVolumeIsChosenByKeysWithTheTrackOptions)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    sheetdisplay::SheetHost host("SELECT_VOLUME_DISPLAY", QStringLiteral("CD-ROM"));
    ASSERT_TRUE(host.Settled());
    CWindow* parent = host.parent.get();

    // Optimising makes the startup volume usable; the first usable one is selected.
    CDataHFSVolume track;
    track.SetCanBeBootable(1);
    track.SetOptimizeOption(1);
    int16_t volume = 0;
    int rows = 0;
    bool okEnabled = false;
    sheetdisplay::WhenUp([] { return CSelectVolumeDLOG::GetCurrent(); }, "select-volume",
                         [&](CNibDialog& window) {
                             rows = qobject_cast<QTreeWidget*>(
                                        window.FindHIView(CSelectVolumeDLOG::kListID, true).Get())
                                        ->topLevelItemCount();
                             okEnabled = window.FindHIView(CSelectVolumeDLOG::kOKID, true)->isEnabled();
                             xdisplay::PressKey("alt+b");
                             RunEventsFor(150);
                             xdisplay::PressKey("Return");
                         });
    ASSERT_TRUE(CSelectVolumeDLOG::RunSelectVolumeDialog(track, volume, parent));
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(okEnabled);
    EXPECT_NE(volume, 0);
    EXPECT_EQ(track.GetBootable(), 1);
    EXPECT_EQ(track.GetOptimizeOption(), 1);
    const std::vector<tVolumeEntry> entries = CSelectVolumeDLOG::ListVolumes(true);
    const auto chosen = std::find_if(entries.begin(), entries.end(),
                                     [&](const tVolumeEntry& e) { return e.vRefNum == volume; });
    ASSERT_NE(chosen, entries.end());
    EXPECT_EQ(chosen->flags, 0u);

    // Escape leaves the track as it was.
    sheetdisplay::WhenUp([] { return CSelectVolumeDLOG::GetCurrent(); }, "select-volume-cancel",
                         [](CNibDialog&) {
                             xdisplay::PressKey("alt+o");
                             xdisplay::PressKey("Escape");
                         });
    EXPECT_FALSE(CSelectVolumeDLOG::RunSelectVolumeDialog(track, volume, parent));
    EXPECT_EQ(track.GetOptimizeOption(), 1);
}

TEST(SelectVolumeDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnSelectVolumeDisplay.*", "SELECT_VOLUME_DISPLAY", 800, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
