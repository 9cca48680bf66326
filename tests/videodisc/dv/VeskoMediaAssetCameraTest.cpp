/*
 * Checks how a camcorder asset is announced, how its limits and size estimates are worked out, and
 * how an imported tape becomes a video asset. The monitor, the announcer and the installed device
 * layer are shared static state, so a test that sets them takes them out again before its local
 * objects go. The conversion test runs the whole chain, from a stamped tape in a ReplayingLayer to
 * a file in the converted folder and its scene index.
 */
#include "videodisc/dv/VeskoMediaAssetCamera.h"

#include "ReplayingLayer.h"
#include "core/CProgressIndicator.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/streams/video/DVFrameParameters.h"
#include "support/ErrorOf.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Reports fixed facts and keeps the last SetIsBusy value, which shows after a conversion whether
// the camera was released.
class FakeCamera : public FWDV_Camera {
public:
    FakeCamera(uint32_t device, bool pal) : fDevice(device), fPAL(pal) {}
    uint32_t GetDevice() const override { return fDevice; }
    bool IsPAL() const override { return fPAL; }
    TCFString GetName() const override { return TCFString("Holiday camcorder"); }
    bool IsAlive() const override { return true; }
    void SetIsBusy(bool busy) override { fBusy = busy; }
    uint32_t fDevice;
    bool fPAL;
    bool fBusy = false;
};

class OneCamera : public FWDV_CameraMonitor {
public:
    std::vector<FWDV_Camera*> GetCameras() const override { return fCameras; }
    std::vector<FWDV_Camera*> fCameras;
};

// Owns the asset that the announcer hands over. GetPrimaryCamera points to that same object and
// gives null once it is destroyed.
std::unique_ptr<VeskoMediaAsset> gAnnounced;

TEST(VeskoMediaAssetCameraTest, WithoutAMonitorNoCamcorderAssetIsMade)
{
    VeskoMediaAssetCamera::SetMonitor(nullptr);
    EXPECT_FALSE(VeskoMediaAssetCamera::CanAddCamera());
    VeskoMediaAssetCamera::DoAddCamera();
    EXPECT_EQ(VeskoMediaAssetCamera::GetPrimaryCamera(), nullptr);
    VeskoMediaAssetCamera asset;
    EXPECT_EQ(ErrorOf([&] { asset.InitializeWithDictionary(nullptr); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { asset.Save(nullptr); }), kErrParam);
}

TEST(VeskoMediaAssetCameraTest, AMonitorsCameraBecomesThePrimaryAssetOnce)
{
    FakeCamera camera(11, true), again(12, true);
    OneCamera monitor;
    monitor.fCameras = {&camera};
    VeskoMediaAssetCamera::SetMonitor(&monitor);
    VeskoMediaAssetCamera::SetAnnouncer(
        [](std::unique_ptr<VeskoMediaAsset> asset) { gAnnounced = std::move(asset); });
    ASSERT_TRUE(VeskoMediaAssetCamera::CanAddCamera());
    VeskoMediaAssetCamera::DoAddCamera();
    VeskoMediaAssetCamera* primary = VeskoMediaAssetCamera::GetPrimaryCamera();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary, gAnnounced.get());
    EXPECT_TRUE(primary->IsCamcorderAsset());
    EXPECT_EQ(primary->GetAssetDescription(2), "Holiday camcorder");
    EXPECT_THAT(primary->GetAssetDescription(1).UTF8(), ::testing::HasSubstr("PAL camcorder"));
    EXPECT_FALSE(VeskoMediaAssetCamera::CanAddCamera());
    VeskoMediaAssetCamera::CameraConnected(&again);
    EXPECT_EQ(VeskoMediaAssetCamera::GetPrimaryCamera(), primary);  // no second asset
    gAnnounced.reset();
    EXPECT_EQ(VeskoMediaAssetCamera::GetPrimaryCamera(), nullptr);
    // The monitor is a local object, so the static pointer to it must be cleared before the test
    // returns.
    VeskoMediaAssetCamera::SetMonitor(nullptr);
    VeskoMediaAssetCamera::SetAnnouncer(nullptr);
}

TEST(VeskoMediaAssetCameraTest, LimitsAndSizes)
{
    FakeCamera pal(1, true), ntsc(2, false);
    VeskoMediaAssetCamera palAsset(&pal), ntscAsset(&ntsc);
    EXPECT_EQ(palAsset.GetImportFrameLimit(), -1);
    palAsset.SetDVImportDurationLimit(4);
    // 4 seconds is below the shortest limit that counts, so the asset stays unlimited at -1.
    EXPECT_EQ(palAsset.GetImportFrameLimit(), -1);
    palAsset.SetDVImportDurationLimit(5);
    ntscAsset.SetDVImportDurationLimit(5);
    EXPECT_EQ(palAsset.GetImportFrameLimit(), 125);
    // 5 seconds at 29.97 frames a second are 149.85 frames, cut to 149.
    EXPECT_EQ(ntscAsset.GetImportFrameLimit(), 149);
    TMediaSettingsSystem settings;
    settings.mMux.mMuxRate = 10080000;
    VeskoMediaAssetCamera unlimited(&pal);
    // 10080000 bits a second are 1260000 bytes. Without a limit an hour is assumed, 1260000 *
    // 3600, which does not fit in 32 bits; with the 5-second limit it is 1260000 * 5.
    EXPECT_EQ(unlimited.GetEstimatedSize(settings), int64_t(4536000000));
    EXPECT_EQ(palAsset.GetEstimatedSize(settings), int64_t(6300000));
    EXPECT_EQ(palAsset.GetDurationSeconds(), 5);
}

class Progress : public CProgressIndicator {};

TEST(VeskoMediaAssetCameraTest, AnImportedTapeBecomesAMovieWithItsScenes)
{
    const TempFolder folder;
    UMediaConvertedItems::SetFolder((folder / "converted").string());
    // 130 frames whose time code jumps before frame 60.
    std::vector<uint8_t> tape = PALTape(130);
    ASSERT_EQ(tape.size(), size_t(130 * kDVFrameBytesPAL));
    for (size_t i = 0; i < 130; ++i) {
        // Frame 60 gets position 260, 201 after frame 59 and so well past the 75 that still count
        // as one scene. As 10 seconds and 10 frames it is stamped 0x90 and 0x50. The last frame is
        // at 13 seconds, so the minutes stay zero.
        const int position = int(i) + (i >= 60 ? 200 : 0);
        uint8_t* frame = tape.data() + i * kDVFrameBytesPAL;
        for (size_t at = 0; at + 80 <= size_t(kDVFrameBytesPAL); at += 80)
            if (frame[at] >> 5 == 1)
                for (size_t k = 0; k < 6; ++k)
                    if (uint8_t* pc = frame + at + 6 + 8 * k; pc[0] == 0x13) {
                        pc[1] = uint8_t(0x40 | (position % 25 / 10) << 4 | position % 25 % 10);
                        pc[2] = uint8_t(0x80 | (position / 25 / 10) << 4 | position / 25 % 10);
                        pc[3] = 0x80;
                        pc[4] = 0xC0;
                    }
    }
    ReplayingLayer layer(tape, kDVFrameBytesPAL);
    layer.fDevices = {Camera("camera", 7, 1, {kDVMediaTypeVideo})};
    layer.fTapeOpcode = kAVCPlay;
    layer.fTapeMode = kAVCPlayForward;
    FWDV_Reader::InstallDeviceLayer(&layer);

    FakeCamera camera(7, true);
    VeskoMediaAssetCamera asset(&camera);
    asset.SetRewindBeforeDVImport(false);
    asset.SetDVImportDurationLimit(5);  // 125 frames
    Progress progress;
    std::unique_ptr<VeskoMediaAssetVideo> video = asset.ConvertToVideo(&progress, false);
    // Taken out before the assertion, which on failure returns from the test and destroys the
    // local layer.
    FWDV_Reader::InstallDeviceLayer(nullptr);
    ASSERT_TRUE(video);
    // Times are in 90 kHz ticks, 3600 a frame at 25 frames a second: the second scene starts at
    // 216000, or 2.4 seconds.
    EXPECT_EQ(video->GetSceneIndexTimes(), std::vector<int64_t>{60 * 3600});
    const fs::path file = video->GetFileInfo()->GetFSSpec().GetPOSIXPath();
    EXPECT_EQ(file.parent_path(), folder / "converted");
    // The file may hold some frames more than the limit, so the checks ask for whole frames and at
    // least 125 of them.
    EXPECT_EQ(fs::file_size(file) % size_t(kDVFrameBytesPAL), 0u);
    EXPECT_GE(fs::file_size(file), size_t(125 * kDVFrameBytesPAL));
    EXPECT_FALSE(camera.fBusy);
    EXPECT_TRUE(asset.GetButton(FWDV_TransportConsole::kButtonPlayPause).IsActive());

    // A single scene gives no scene index.
    EXPECT_TRUE(
        asset.BuildVideoAsset(video->GetFileInfo()->GetFSSpec(), {125})->GetSceneIndexTimes().empty());
}

}  // namespace
