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

using RecorderDriver = DiscInfoApp;

}  // namespace

TEST_F(RecorderDriver, IsTheCurrentRecordersDriveAndNoneWithoutOne)
{
    Load(MediumKind::kCdR, {}, true);
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_FALSE(gRecorder->IsVirtual());
    const TDriver driver = UGreatestHits::GetRecorderDriver();
    EXPECT_NE(driver, TDriver::Null);
    EXPECT_EQ(driver, TDriver::GetDeviceDriver(gRecorder->GetDeviceRef()));

    URecorder::SetCurrentRecorder(nullptr);
    EXPECT_EQ(UGreatestHits::GetRecorderDriver(), TDriver::Null);
}
