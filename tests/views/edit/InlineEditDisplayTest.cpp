// A label renamed in place on a real display, with real clicks, typing, pastes and keys. The test runs
// in a child of this program under Xvfb and openbox of its own; run on its own, without a display, it
// skips.
#include "support/ui/XDisplay.h"
#include "views/edit/CInlineEdit.h"
#include "views/filters/ISONameFilters.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>

namespace {

using namespace xdisplay;

// The owner of the label: keeps what is committed.
class Renamer : public CInlineEditClient {
public:
    OSStatus CommitInlineEditData(TCFString& text, const SInlineRefCon*, bool) override
    {
        commits.push_back(text.Ref());
        return noErr;
    }
    double GetInlineEditDelay() const override { return 0.3; }
    std::vector<QString> commits;
};

QLineEdit* OpenEdit(Renamer& renamer, QLabel* label)
{
    ClickAt(label, 8, label->height() / 2);
    if (!WaitUntil([&] { return renamer.IsInlineEditing(); }))
        return nullptr;
    RunEventsFor(100);
    return renamer.GetEditField();
}

TEST(OnInlineEditDisplay, ARenameTakesTypingRefusesBadPastesAndCommitsWithReturnOrEscape)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("INLINE_EDIT_DISPLAY");
    const std::unique_ptr<QWidget> window =
        UIBCarbonRuntime::CreateWindowFromNib(TCFString("Rename"), TCFString("Item"));
    auto* label = window->findChild<QLabel*>(QStringLiteral("name_1"));
    auto* button = window->findChild<QPushButton*>(QStringLiteral("push_1"));
    ASSERT_NE(label, nullptr);
    label->setText("HOLIDAY");
    int pushes = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pushes; });
    Renamer renamer;
    // A folder of a strict ISO disc: d-characters, at most 8.
    SInlineParams params;
    params.client = &renamer;
    SetupInlineEditISOParams(SISONameItem{0, SISONameItem::kFolder}, nullptr, params);
    CInlineText equip(CHIView(label), params, false);
    window->show();
    ASSERT_TRUE(WaitUntilSettled(window.get()));
    window->activateWindow();
    RunEventsFor(300);

    // Typed small letters arrive as capitals; a paste with a refused character or past the limit is
    // refused whole; Return commits.
    QLineEdit* field = OpenEdit(renamer, label);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(label->isVisible());
    TypeText("trip_1");
    EXPECT_EQ(field->text(), "TRIP_1");
    QApplication::clipboard()->setText("a b");
    PressKey("ctrl+v");
    EXPECT_EQ(field->text(), "TRIP_1");
    QApplication::clipboard()->setText("XYZ");
    PressKey("ctrl+v");
    EXPECT_EQ(field->text(), "TRIP_1");  // nine characters would pass the limit of eight
    QApplication::clipboard()->setText("XY");
    PressKey("ctrl+v");
    EXPECT_EQ(field->text(), "TRIP_1XY");
    Screenshot("inline-edit.png");
    PressKey("Return");
    ASSERT_TRUE(WaitUntil([&] { return !renamer.IsInlineEditing(); }));
    EXPECT_EQ(label->text(), "TRIP_1XY");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(renamer.commits, std::vector<QString>{"TRIP_1XY"});

    // Escape keeps what was typed: it commits like Return.
    field = OpenEdit(renamer, label);
    ASSERT_NE(field, nullptr);
    TypeText("other");
    PressKey("Escape");
    ASSERT_TRUE(WaitUntil([&] { return !renamer.IsInlineEditing(); }));
    ASSERT_EQ(renamer.commits.size(), 2u);
    EXPECT_NE(renamer.commits.back(), "TRIP_1XY");
    EXPECT_EQ(label->text(), renamer.commits.back());

    // A click elsewhere commits, then reaches what it was meant for.
    field = OpenEdit(renamer, label);
    ASSERT_NE(field, nullptr);
    TypeText("new");
    ClickAt(button, 20, 10);
    ASSERT_TRUE(WaitUntil([&] { return pushes == 1; }));
    EXPECT_EQ(label->text(), "NEW");
    EXPECT_FALSE(renamer.IsInlineEditing());
    EXPECT_EQ(renamer.commits.back(), "NEW");
}

TEST(InlineEditDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnInlineEditDisplay.*", "INLINE_EDIT_DISPLAY", 1740, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
