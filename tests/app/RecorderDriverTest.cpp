// The drive of the current recorder, as the questions about audio CDs in no drive ask for it: the one
// drive that cannot also read the disc a write needs.
#include "AppFixture.h"
#include "DiscInfoFixture.h"

#include "app/CVeskoApp.h"
#include "audio/sources/UGreatestHits.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"

#include <gtest/gtest.h>

using platform::scsi::MediumKind;

namespace {

class RecorderDriver : public DiscInfoDrive {
protected:
    void TearDown() override
    {
        URecorder::SetCurrentRecorder(nullptr);
        fApp.reset();
        DiscInfoDrive::TearDown();
    }
    std::unique_ptr<StartedApp<CVeskoApp>> fApp;
};

}  // namespace

TEST_F(RecorderDriver, IsTheCurrentRecordersDriveAndNoneWithoutOne)
{
    Load(MediumKind::kCdR, {}, true);
    fRecorder.reset();
    fApp = std::make_unique<StartedApp<CVeskoApp>>();
    (*fApp)->InitRecorders();
    ASSERT_NE(gRecorder, nullptr);
    ASSERT_FALSE(gRecorder->IsVirtual());
    const TDriver driver = UGreatestHits::GetRecorderDriver();
    EXPECT_NE(driver, TDriver::Null);
    EXPECT_EQ(driver, TDriver::GetDeviceDriver(gRecorder->GetDeviceRef()));

    URecorder::SetCurrentRecorder(nullptr);
    EXPECT_EQ(UGreatestHits::GetRecorderDriver(), TDriver::Null);
}
