/*
 * Checks that a GUI update reaches the main document first and then each notification target. The
 * fake document and targets append to one shared string, so a single comparison proves both who
 * was called and in what order. A target takes part from construction to destruction, so the
 * scopes in a test decide who hears a delivery.
 */
#include "core/ui/UVeskoGUI.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::string sHeard;

class Target : public UVeskoGUI::NotificationTarget {
public:
    Target(char name, std::function<void(int32_t)> also = {}) : fName(name), fAlso(std::move(also)) {}
    void HandleVeskoGUINotification(int32_t flags) override
    {
        // Recorded before the extra action runs, so a handler that throws has still left its mark.
        sHeard += fName + std::to_string(flags) + ' ';
        if (fAlso)
            fAlso(flags);
    }

private:
    char fName;
    std::function<void(int32_t)> fAlso;
};

class Document : public UVeskoGUI::MainDocument {
public:
    void UpdateFormatsDrawer() override { sHeard += "drawer "; }
    void RefreshContentsPane(bool changePane, bool refreshController) override
    {
        // The digits are changePane, then refreshController: "contents01" keeps the pane and
        // refreshes the controller.
        sHeard += std::string("contents") + (changePane ? "1" : "0") + (refreshController ? "1 " : "0 ");
    }
    void SetFillIndicatorPending() override { sHeard += "fill "; }
    void UpdateRecorderPane() override { sHeard += "recorder "; }
    void DeactivateCancelZivaButton() override { sHeard += "cancel-off "; }
    void DeactivatePauseEncodeButton() override { sHeard += "pause-off "; }
    bool IsWriting() const override { return false; }
};

Document sDocument;

}  // namespace

TEST(UVeskoGUI, TheDocumentFirstByItsStepsThenEveryTargetInOrder)
{
    sHeard.clear();
    UVeskoGUI::UpdateGUI(0x05);
    UVeskoGUI::DeactivateCancelZivaButton();
    EXPECT_EQ(sHeard, "");

    UVeskoGUI::SetMainDocumentLookup([]() -> UVeskoGUI::MainDocument* { return &sDocument; });
    const Target a('a');
    {
        const Target b('b');
        const Target c('c');
        UVeskoGUI::UpdateGUI(0x05);
        // 0x05 selects two document steps, while the targets get the whole value, 5.
        EXPECT_EQ(sHeard, "drawer fill a5 b5 c5 ");
    }
    sHeard.clear();
    UVeskoGUI::UpdateGUI(0);
    EXPECT_EQ(sHeard, "a0 ");
    sHeard.clear();
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIAll);
    UVeskoGUI::DeactivatePauseEncodeButton();
    EXPECT_EQ(sHeard, "drawer contents01 fill recorder a65535 pause-off ");
    // The lookup would outlast this test and let document steps into the strings later tests
    // compare.
    UVeskoGUI::SetMainDocumentLookup(nullptr);
}

TEST(UVeskoGUI, TargetsMadeOrDestroyedDuringADelivery)
{
    sHeard.clear();
    std::unique_ptr<Target> later;
    std::unique_ptr<Target> doomed;
    // During the first delivery d goes before its turn and stays unheard; l, made midway, waits
    // for the next delivery and comes after z.
    const Target first('f', [&](int32_t) {
        doomed.reset();
        if (!later)
            later = std::make_unique<Target>('l');
    });
    doomed = std::make_unique<Target>('d');
    const Target last('z');
    UVeskoGUI::UpdateGUI(1);
    EXPECT_EQ(sHeard, "f1 z1 ");
    sHeard.clear();
    UVeskoGUI::UpdateGUI(2);
    EXPECT_EQ(sHeard, "f2 z2 l2 ");
    later.reset();
    EXPECT_EQ(UVeskoGUI::CountTargets(), 2u);
}

TEST(UVeskoGUI, AHandlerThatThrowsStopsTheDelivery)
{
    sHeard.clear();
    const Target thrower('t', [](int32_t) { throw std::runtime_error("refused"); });
    // Registered behind the thrower, so its silence shows that the delivery stopped.
    const Target after('a');
    EXPECT_THROW(UVeskoGUI::UpdateGUI(4), std::runtime_error);
    EXPECT_EQ(sHeard, "t4 ");
}
