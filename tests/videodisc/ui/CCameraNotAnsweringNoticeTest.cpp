/*
 * Checks that a "Not Answering" window is visible while a camera check is stuck and gone once the
 * check gives up. The fake bus blocks configuration reads and uses its reset callback to record
 * the matching windows visible at that moment. The test runs the check to failure, compares what
 * was recorded, and only then releases the blocked reads, which must happen before the bus is
 * destroyed.
 */
#include "videodisc/ui/CCameraNotAnsweringNotice.h"

#include "framework/app/CApplication.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/views/CWindow.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A bus whose camera never answers the read of its configuration ROM until it is released.
class HangingBus : public FWDV_DeviceLayer {
public:
    int32_t OpenComponent() override { return 0; }
    void CloseComponent() override {}
    int32_t RegisterNotification(Notify) override { return 0; }
    void CancelNotification() override {}
    void RenewNotification() override {}
    int32_t GetDeviceList(std::vector<FWDV_DeviceEntry>&) override { return 0; }
    int32_t SetDeviceConfiguration(const FWDV_DeviceEntry&, int32_t) override { return 0; }
    int32_t OpenDevice() override { return 0; }
    int32_t CloseDevice() override { return 0; }
    int32_t Read(uint8_t*, int32_t, Completion) override { return 0; }
    int32_t CancelPendingIO() override { return 0; }
    int32_t AVCTransaction(const uint8_t*, uint8_t*, int32_t) override { return 0; }
    int32_t ReadQuadlet(uint32_t, uint16_t, uint32_t, uint32_t& value) override
    {
        std::unique_lock lock(fLock);
        ++fReading;
        // The predicate guards against spurious wakeups, and since fAnswers is never cleared,
        // reads arriving after the release return at once.
        fWake.wait(lock, [this] { return fAnswers; });
        --fReading;
        // Wakes Release(), which waits on the same condition variable for the count to reach zero.
        fWake.notify_all();
        value = 0;
        return 0;
    }
    int32_t BusReset() override
    {
        // While the check waits, the notice is up and drawn.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle().contains(QStringLiteral("Not Answering"))) {
                fTitles.push_back(window->windowTitle());
                // Saving a picture is optional; each later reset overwrites the same file.
                if (const char* folder = getenv("DISPLAY_SCREENSHOTS"))
                    window->grab().save(QString::fromUtf8(folder) + "/camera-not-answering.png");
            }
        return 0;
    }
    void Release()
    {
        std::unique_lock lock(fLock);
        fAnswers = true;
        fWake.notify_all();
        // Waiting for the readers to leave keeps fLock and fWake from being destroyed while a read
        // still sleeps on them.
        fWake.wait(lock, [this] { return fReading == 0; });
    }
    std::vector<QString> fTitles;

private:
    std::mutex fLock;
    std::condition_variable fWake;
    bool fAnswers = false;
    int fReading = 0;
};

}  // namespace

TEST(CameraNotAnsweringNotice, ShowsWhileTheCheckWaitsAndGoesWhenItGivesUp)
{
    CApplication app;
    CCameraNotAnsweringNotice::Install();
    HangingBus bus;
    FWDV_BusCamera camera(bus, 7, TCFString(FWDV_BusCamera::kUnreliableModel), false);
    camera.SetCheckTimingForTesting(50ms, 2);
    // The read is still blocked here, so this can return only if the read runs on another thread.
    EXPECT_FALSE(camera.IsAlive());
    ASSERT_EQ(bus.fTitles.size(), 2u);  // one notice, seen at both resets
    const auto open = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += window->isVisible() && window->windowTitle().contains(QStringLiteral("Not Answering"));
        return count;
    };
    // Checked before Release(), so the window must close without the camera ever answering.
    EXPECT_EQ(open(), 0);
    bus.Release();
    // The maker is set on the class, not on this camera, so it would outlive the test.
    FWDV_AliveCheck::SetNoticeMaker({});
}
