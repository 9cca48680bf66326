#include "dvdcopy/ui/CQuilvarProgressSheet.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <QPushButton>

#include <gtest/gtest.h>

// The Stop button, Escape (a reject) and the close box each ask; only a yes stops, and the sheet stays
// on show either way until the copy ends and takes it down.
TEST(CQuilvarProgressSheet, AStopTakesEffectOnlyWhenTheUserConfirmsIt)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Copying"));
    int asked = 0;
    bool answer = false;
    sheet.SetStopConfirmation([&] {
        ++asked;
        return answer;
    });
    QProgressDialog& dialog = sheet.GetDialog();
    auto* const stop = dialog.findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);

    const std::function<void()> ways[] = {[stop] { stop->click(); }, [&dialog] { dialog.reject(); },
                                          [&dialog] { dialog.close(); }};
    for (const auto& way : ways) {
        way();
        EXPECT_FALSE(sheet.IsCancelled());
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(asked, 3);
    EXPECT_NO_THROW(sheet.CheckCancelCondition());

    answer = true;
    dialog.reject();
    EXPECT_TRUE(sheet.IsCancelled());
    EXPECT_TRUE(dialog.isVisible());
    try {
        sheet.CheckCancelCondition();
        ADD_FAILURE() << "a confirmed stop must end the copy";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrUserCanceled);
    }
    // A stop once taken is not asked about again.
    stop->click();
    EXPECT_EQ(asked, 4);
}

TEST(CQuilvarProgressSheet, WithoutAConfirmationAStopIsTakenAtOnce)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Copying"));
    sheet.GetDialog().reject();
    EXPECT_TRUE(sheet.IsCancelled());
}
