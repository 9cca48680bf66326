// The data disc's settings dialog in a real window under Xvfb and openbox, answered with real keys and
// clicks: what lands in the builder, and an image built afterwards as isoinfo reads it. The
// ISOSettingsDisplay suite runs the OnISOSettingsDisplay tests in a child of this program; run on their
// own, without a display, they skip. Pictures go into the folder that SHEETS_SHOTS names, when it is set.
#include "SheetDisplay.h"
#include "builders/CISOBuilder.h"
#include "builders/CISOLayout.h"
#include "builders/ISONames.h"
#include "mainwindow/CISODLOG.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/XDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class FileSink : public CSectorSink {
public:
    explicit FileSink(const fs::path& file) : fFile(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644))
    {
    }
    ~FileSink() override { ::close(fFile); }
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        ASSERT_EQ(::write(fFile, sectors.data(), sectors.size()), ssize_t(sectors.size()));
    }

private:
    int fFile;
};

void WriteImage(CISOBuilder& builder, const fs::path& image)
{
    builder.PrepareToBuild(nullptr);
    FileSink sink(image);
    builder.Build(sink, nullptr);
}

// A Joliet builder with versions appended, over a tree of long names.
std::unique_ptr<CISOBuilder> MakeBuilder(const fs::path& tree)
{
    WriteText(tree / "A rather long file name.text", "one\n");
    WriteText(tree / "second.txt", "two\n");
    WriteText(tree / "third.txt", "three\n");
    auto builder = std::make_unique<CISOBuilder>();
    builder->SetNaming(kISONamingJoliet);
    builder->SetAppendVersionNumbers(true);
    EXPECT_EQ(
        builder->AddHFSNode(nullptr, TFSSpec::FromPOSIXPath(tree.string()), nullptr, true, nullptr, nullptr),
        0);
    return builder;
}

template <class Widget>
Widget* View(CNibDialog& window, const THIViewID& id)
{
    return qobject_cast<Widget*>(window.FindHIView(id, true).Get());
}

void Press(const char* keys)
{
    xdisplay::PressKey(keys);
    RunEventsFor(150);
}

TEST(OnISOSettingsDisplay, TheTabsWriteIntoTheBuilderAndCancelKeepsIt)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    sheetdisplay::SheetHost host("ISO_SETTINGS_DISPLAY", QStringLiteral("Data disc"));
    ASSERT_TRUE(host.Settled());
    TempFolder work;
    std::unique_ptr<CISOBuilder> builder = MakeBuilder(work / "tree");

    bool dimmedWithLongNames = false, checkedWithLongNames = true, enabledAfter = false, checkedAfter = true;
    QString fileCount;
    auto dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-contents",
                         [&](CNibDialog& window) {
                             fileCount = View<QLabel>(window, CISODLOG::kFileCountID)->text();
                             Press("alt+s");
                             sheetdisplay::Shot(window.GetMacWindow(), "iso-settings");
                             Press("alt+n");
                             Press("Up");  // Joliet -> long ISO names
                             auto* versions = View<QCheckBox>(window, CISODLOG::kVersionsID);
                             dimmedWithLongNames = !versions->isEnabled();
                             checkedWithLongNames = versions->isChecked();
                             sheetdisplay::Shot(window.GetMacWindow(), "iso-settings-long-names");
                             Press("Up");
                             Press("Up");  // -> level 1
                             enabledAfter = versions->isEnabled();
                             checkedAfter = versions->isChecked();
                             Press("alt+v");
                             sheetdisplay::Click(window, CISODLOG::kPosixID);
                             Press("alt+l");
                             sheetdisplay::Shot(window.GetMacWindow(), "iso-layout");
                             Press("alt+s");
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host.parent.get()));
    EXPECT_THAT(fileCount.toStdString(), testing::HasSubstr("3"));
    EXPECT_TRUE(dimmedWithLongNames);
    EXPECT_FALSE(checkedWithLongNames);
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(checkedAfter) << "switching back leaves the box as the user left it";
    EXPECT_EQ(builder->GetNaming(), kISONamingLevel1);
    EXPECT_TRUE(builder->GetAppendVersionNumbers());
    EXPECT_TRUE(builder->GetUsePosixExtensions());
    EXPECT_FALSE(builder->GetUseAppleExtensions());

    // The image now has no Joliet tree, and 8.3 names with versions.
    const fs::path image = work / "level1.iso";
    WriteImage(*builder, image);
    const std::string descriptor = ShellOutput("isoinfo -d -i '" + image.string() + "'");
    EXPECT_THAT(descriptor, testing::HasSubstr("NO Joliet present"));
    const std::string listing = ShellOutput("isoinfo -l -i '" + image.string() + "'");
    EXPECT_THAT(listing, testing::HasSubstr("SECOND.TXT;1"));
    EXPECT_THAT(listing, testing::HasSubstr("A_RATHER.TEX;1"));

    // Cancel keeps what the builder had.
    dialog.reset();
    builder = MakeBuilder(work / "tree2");

    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-cancel",
                         [&](CNibDialog&) {
                             Press("alt+s");
                             Press("alt+a");
                             Press("Escape");
                         });
    EXPECT_FALSE(dialog->DoISODLOG(host.parent.get()));
    EXPECT_FALSE(builder->GetUseAppleExtensions());
    EXPECT_EQ(builder->GetNaming(), kISONamingJoliet);

    // The last file moves to the start; leaving the tab stores the order into the builder.
    QString first, movedName;
    bool buttonsDimmedAtFirst = false;
    dialog = std::make_unique<CISODLOG>(builder.get());
    dialog->IISODLOG();
    sheetdisplay::WhenUp([] { return CISODLOG::GetCurrent(); }, "iso-layout-move",
                         [&](CNibDialog& window) {
                             Press("alt+l");
                             buttonsDimmedAtFirst =
                                 !window.FindHIView(CISODLOG::kToStartID, true)->isEnabled();
                             auto* list = View<QListWidget>(window, CISODLOG::kLayoutID);
                             Press("alt+o");
                             Press("End");
                             movedName =
                                 list->currentItem() != nullptr ? list->currentItem()->text() : QString();
                             sheetdisplay::Click(window, CISODLOG::kToStartID);
                             first = list->item(0)->text();
                             Press("alt+c");
                             Press("Return");
                         });
    ASSERT_TRUE(dialog->DoISODLOG(host.parent.get()));
    EXPECT_TRUE(buttonsDimmedAtFirst);
    ASSERT_FALSE(movedName.isEmpty());
    EXPECT_EQ(first, movedName);
    CISOLayout stored(*builder);
    ASSERT_GT(stored.GetNumEntries(), 0);
    ASSERT_NE(stored.GetEntry(1).node, nullptr);
    EXPECT_EQ(stored.GetEntry(1).node->info.isoName.Ref(), movedName);
}

TEST(ISOSettingsDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnISOSettingsDisplay.*", "ISO_SETTINGS_DISPLAY", 800, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
