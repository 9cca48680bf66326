// The icons of the messages that the libraries below the windows post through the window layer: a
// failure or a refusal shows the error icon, a notice the notice's; and a failure whose code has no
// words keeps its number out of its sentence.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "audio/items/USoundItem.h"
#include "disc/UDisc.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "videodisc/encoder/MediaAssetEncoderServices.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <gmock/gmock.h>

#include <functional>

TEST(MessageIcons, FailuresAndRefusalsShowTheErrorIconAndNoticesTheNoticesIcon)
{
    StartedApp<CQuilvarApp> app;
    struct Case {
        const char* what;
        std::function<void()> post;
        int16_t icon;
        const char* number;  // under the sentence, or null for nothing there
    };
    const Case cases[] = {
        {"a sound file that cannot be opened",
         [] { USoundItem::GetServices().PostMessage(TCFString("\"Take 3.aif\" cannot be opened.")); },
         kAlertStopAlert, nullptr},
        {"a disc's failure told in words",
         [] { UDisc::PostErrorText(TCFString("The track could not be read.")); }, kAlertStopAlert, nullptr},
        {"a disc's notice", [] { UDisc::PostText(TCFString("The disc is ready.")); }, kAlertNoteAlert,
         nullptr},
        {"an encoder's refusal of empty slideshows and folders",
         [] { GetMediaAssetEncoderServices().PostError(kEncoderMessagesList, kEncoderMessageEmptyBoth, {}); },
         kAlertStopAlert, nullptr},
        {"the encoder's notice of PCM sound",
         [] { GetMediaAssetEncoderServices().PostMessage(kEncoderNoAC3List, kEncoderMessageNoAC3, {}); },
         kAlertNoteAlert, nullptr},
        {"a copy that failed with a bare code", [] { PostQuilvarFailure(98, -4242); }, kAlertStopAlert,
         "-4242"},
        {"a medium whose free space is unknown", [] { PostQuilvarFailure(171, -5); }, kAlertStopAlert, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertsSeen seen;
        c.post();
        ASSERT_EQ(seen.fTypes.size(), 1u);
        EXPECT_EQ(seen.fTypes[0], c.icon);
        EXPECT_FALSE(seen.fTexts[0].isEmpty());
        EXPECT_THAT(seen.fTexts[0].toStdString(),
                    testing::Not(testing::ContainsRegex("error [0-9]|\\(error")));
        if (c.number != nullptr)
            EXPECT_THAT(seen.fExplanations[0].toStdString(),
                        testing::HasSubstr(std::string("(") + c.number + ")"));
        else
            EXPECT_TRUE(seen.fExplanations[0].isEmpty()) << seen.fExplanations[0].toStdString();
    }
}
