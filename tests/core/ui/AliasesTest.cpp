/*
 * Checks that unresolvable aliases are reported together in one dialog. ReportReader puts itself
 * in place as the modal answerer, so when the report opens its dialog, Answer receives the window,
 * copies what it shows into the public fields and presses OK. The test reads those fields after
 * the report has returned.
 */
#include "core/ui/UAliases.h"
#include "platform/windowing/Answering.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gmock/gmock.h>

#include <filesystem>

namespace {

// Looks at the dialog as the user would, then presses its OK button.
class ReportReader : public IModalAnswerer {
public:
    // SetModalAnswerer returns the answerer it replaces. The destructor puts that one back, so no
    // pointer to this object stays behind.
    ReportReader() : fBefore(SetModalAnswerer(this)) {}
    ~ReportReader() override { SetModalAnswerer(fBefore); }
    void Answer(QWidget& window, const ModalRequest& request) override
    {
        ++fShown;
        fMessage = request.message.toStdString();
        // A dialog without a list leaves the rows empty but is still closed below.
        if (const auto* const list = window.findChild<CFSpecList*>()) {
            for (int row = 0; row < list->count(); ++row) {
                fRows.push_back(list->item(row)->text().toStdString());
                fTips.push_back(list->item(row)->toolTip().toStdString());
            }
            // A width of 120 is too little for the long first path, so the text must be shortened.
            fNarrow = list->RowText(0, 120).UTF8();
        }
        // The click ends the dialog; without it the modal call would go on waiting.
        window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }
    int fShown = 0;
    std::string fMessage;
    std::vector<std::string> fRows;
    std::vector<std::string> fTips;
    std::string fNarrow;

private:
    IModalAnswerer* fBefore = nullptr;
};

}  // namespace

TEST(Aliases, SeveralUnresolvableAliasesAreListedInOneDialog)
{
    ReportReader reader;
    // With no aliases, no dialog may open.
    UAliases::ReportUnresolvableAliases({});
    EXPECT_EQ(reader.fShown, 0);
    // The aliases themselves exist; what they stood for does not.
    const TempFolder folder;
    const std::string deep = (folder / "projects/2026/holiday films/edited ^1/final cut").string();
    std::filesystem::create_directories(deep);
    for (const std::string& alias :
         {deep + "/Beach.mov", folder.Path().string() + "/Menu ^2.png", folder.Path().string() + "/missing"})
        WriteText(alias, "");
    UAliases::ReportUnresolvableAliases({TFSSpec::FromPOSIXPath(deep + "/Beach.mov"),
                                         TFSSpec::FromPOSIXPath(folder.Path().string() + "/Menu ^2.png"),
                                         TFSSpec::FromPOSIXPath(folder.Path().string() + "/missing")});
    ASSERT_EQ(reader.fShown, 1);
    EXPECT_THAT(reader.fMessage, testing::HasSubstr("could not be resolved"));
    ASSERT_EQ(reader.fRows.size(), 3u);
    // The tip is the full path, a space and the name. The caret and digit in these paths must come
    // through unchanged.
    EXPECT_EQ(reader.fTips[0], deep + "/Beach.mov Beach.mov");
    EXPECT_EQ(reader.fTips[1], folder.Path().string() + "/Menu ^2.png Menu ^2.png");
    // Cut in the middle: the start of the path and the name stay.
    EXPECT_THAT(reader.fNarrow, testing::StartsWith(folder.Path().string().substr(0, 4)));
    EXPECT_THAT(reader.fNarrow, testing::HasSubstr("…"));
    EXPECT_THAT(reader.fNarrow, testing::EndsWith("mov"));
}
