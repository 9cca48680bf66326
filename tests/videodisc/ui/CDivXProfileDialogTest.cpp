/*
 * Checks the DivX profile dialog both built directly, where its controls can be read without
 * running it, and through Run, which gives the answer a caller gets. The dialog asks a callback
 * for the text of a profile; the one used here puts the number into the text, so the label tells
 * which profile was asked for. Run blocks, so a timer set beforehand works the dialog while it is
 * open.
 */
#include "videodisc/ui/CDivXProfileDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

TCFString Description(int32_t profile)
{
    return TCFString(QStringLiteral("profile %1").arg(profile));
}

TEST(CDivXProfileDialog, ShowsTheProfilesAndWhatTheChosenOneMakes)
{
    CDivXProfileDialog dialog(nullptr, TCFString("Holiday"), 3, Description);
    auto* profiles = dialog.findChild<QComboBox*>();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->count(), 5);
    EXPECT_EQ(dialog.Profile(), 3);
    QLabel* description = nullptr;
    // The label is known only by the prefix that Description writes; if several matched, the last
    // would be taken.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().startsWith(QLatin1String("profile")))
            description = label;
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(), QStringLiteral("profile 3"));
    profiles->setCurrentIndex(0);
    EXPECT_EQ(dialog.Profile(), 0);
    EXPECT_EQ(description->text(), QStringLiteral("profile 0"));
    // A profile number the menu lacks starts at home theatre.
    CDivXProfileDialog unknown(nullptr, TCFString("Holiday"), 9, Description);
    EXPECT_EQ(unknown.Profile(), 2);

    const QString shots = qEnvironmentVariable("EDITORS_SHOTS");
    if (!shots.isEmpty()) {
        dialog.show();
        dialog.grab().save(QDir(shots).filePath(QStringLiteral("divx-profile-dialog.png")));
    }
}

TEST(CDivXProfileDialog, RunAnswersTheChoiceOrMinusOneWhenCancelled)
{
    for (const bool accept : {true, false}) {
        QTimer::singleShot(50, [accept] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                // Other top-level widgets may exist, so only a visible dialog is worked.
                if (dialog == nullptr || !dialog->isVisible())
                    continue;
                dialog->findChild<QComboBox*>()->setCurrentIndex(1);
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            }
        });
        // The dialog starts at 4 and the timer picks 1, so 1 proves that the choice is returned,
        // and -1 that Cancel drops a choice already made.
        EXPECT_EQ(CDivXProfileDialog::Run(nullptr, TCFString("Walk"), 4, Description), accept ? 1 : -1);
    }
}

}  // namespace
