// The recorder information table: the texts of the capabilities page, features and profiles; the rows
// of a simulated drive, their disclosure memory, and copying them as tab-separated text. Pictures of
// the table, light and dark, at 1x and 2x, go to the gallery folder when one is set.
#include "app/CRecorderInfoTable.h"
#include "app/URecorderInfo.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/CDragTask.h"

#include "support/ui/GallerySupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <algorithm>
#include <array>

namespace {

using ID = CRecorderInfoTableItemID;
using namespace URecorderInfo;

// Builds a 20-byte capabilities page that is zero except for the page code 0x2A in byte 0 and the
// given {offset, value} pairs. Offsets are not checked, so they must stay below 20; a pair for
// offset 0 would replace the page code.
std::vector<uint8_t> Page(std::initializer_list<std::pair<size_t, uint8_t>> bytes)
{
    std::vector<uint8_t> page(20, 0);
    page[0] = 0x2A;
    for (const auto& [at, value] : bytes)
        page[at] = value;
    return page;
}

TEST(URecorderInfo, PageFieldsReadAsTheirUnitsAndUnknownCodesAreNamedByNumber)
{
    struct Case {
        ECapabilityInfo kind;
        std::vector<uint8_t> page;
        QString shown;
    };
    // The loading mechanism is the top three bits of byte 6: 0x20 >> 5 is 1, which has a name,
    // while 0x60 gives 3 and 0xE0 gives 7, which are shown as bare numbers. Volume levels are two
    // bytes, high byte first, so 0x01 0x00 is 256. The buffer size 0x8000 is 32,768 units of 1,024
    // bytes, or 33,554,432 bytes, shown as 33.6 MB; read as a signed 16-bit number it would be
    // negative.
    const std::array cases{
        Case{kCapabilityLoadingMechanism, Page({{6, 0x20}}), "Tray"},
        Case{kCapabilityLoadingMechanism, Page({{6, 0x60}}), "3"},
        Case{kCapabilityLoadingMechanism, Page({{6, 0xE0}}), "7"},
        Case{kCapabilityLength, Page({{17, 0x30}}), "24 (I2S)"},
        Case{kCapabilityLength, Page({{17, 0x10}}), "16"},
        Case{kCapabilityVolumeLevels, Page({{10, 0x01}, {11, 0x00}}), "256"},
        Case{kCapabilityBufferSize, Page({{12, 0x80}, {13, 0x00}}), "33.6 MB"},  // unsigned, of 1,024 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(CapabilityValue(c.kind, 0, c.page).Ref(), c.shown) << c.shown.toStdString();
    // Bit rows: index 7 is DVD-R Write, byte 3 bit 4; a short page reads as zeros.
    EXPECT_EQ(CapabilityProperty(kCapabilityBit, 7, false).Ref(), "DVD-R Write");
    EXPECT_EQ(CapabilityValue(kCapabilityBit, 7, Page({{3, 0x10}})).Ref(),
              TCFString(kStrings, kStrYes).Ref());
    EXPECT_EQ(CapabilityValue(kCapabilityBit, 7, std::vector<uint8_t>{0x2A}).Ref(),
              TCFString(kStrings, kStrNo).Ref());
    // With true as the last argument the call gives the definition of the row instead of its short
    // name.
    EXPECT_TRUE(CapabilityProperty(kCapabilityBit, 38, true).Ref().contains("LRCK indicates left channel"));
    // The sizes pin the tables. The 40 comes back in the disclosure test, where closing the
    // capabilities takes away 40 bit rows and 4 field rows, so a new entry changes both places.
    EXPECT_EQ(CapabilitiesPageMapSize(), 40);
    EXPECT_EQ(FeaturesMapSize(), 51);
    EXPECT_EQ(ProfilesMapSize(), 33);

    // A code without an entry still gets a readable name with its four hex digits, but its
    // definition is empty.
    EXPECT_EQ(FeatureName(0x0030, false).Ref(), "Unknown (0x0030)");
    EXPECT_TRUE(FeatureName(0x0030, true).IsEmpty());
    EXPECT_EQ(FeatureName(0x010C, true).Ref(), "Firmware creation date report");
    EXPECT_EQ(ProfileName(0x0099).Ref(), "Unknown (0x0099)");

    // Three profiles, of which 0x0011 alone is current. The value is looked up by profile number,
    // not by position, and a profile that is listed but not current shows nothing.
    tProfileListBE list;
    list.fProfiles = {{0x001B, false}, {0x0011, true}, {0x0010, false}};
    EXPECT_EQ(FeatureValue(kFeatureProfile, 0, 0x0011, list).Ref(), TCFString(kStrings, kStrCurrent).Ref());
    EXPECT_TRUE(FeatureValue(kFeatureProfile, 0, 0x001B, list).IsEmpty());
    EXPECT_EQ(FeatureProperty(kFeatureProfile, 0, 0x0011).Ref(), "DVD-R Sequential Recording");
    // The third argument depends on the kind of row: for kFeatureProfile it is the profile number,
    // for kFeatureRow it is the state of the feature, where 2 reads as persistent and 0 as merely
    // supported.
    EXPECT_EQ(FeatureValue(kFeatureRow, 0x002B, 2, list).Ref(), TCFString(kStrings, kStrPersistent).Ref());
    EXPECT_EQ(FeatureValue(kFeatureRow, 0x002B, 0, list).Ref(), TCFString(kStrings, kStrSupported).Ref());
}

// Gives each test its own simulated drive with a DVD+R in it, and a real table in a shown window,
// filled from that drive with all containers open. A fatal failure in SetUp keeps the test body
// from running, so the tests may use the table without checking it.
class RecorderInfoTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The state file lies in the temporary folder and goes away with it.
        const std::string state = folder.filePath("drive.state").toStdString();
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(state, platform::scsi::MediumKind::kDvdPlusR),
                  kNoErr);
        // The drive is open during SetUp alone. All that the table shows later comes from the
        // facts read here and moved into the rows.
        std::unique_ptr<platform::scsi::Transport> transport;
        ASSERT_EQ(platform::scsi::OpenSimulatedDrive(state, false, transport), kNoErr);
        CRecorderFacts facts;
        ASSERT_EQ(facts.Read(*transport), kNoErr);
        rows.SetFacts(std::move(facts));

        window.resize(520, 420);
        window.setWindowTitle("Recorder Information");
        host = new QWidget(&window);
        host->setGeometry(0, 0, 520, 420);
        table = TScrollingView::CreateScrollingView<CRecorderInfoTable>(
            CHIView(host), THIViewID{0x52496E66 /* 'RInf' */, 1}, false);
        table->AddStandardColumns();
        table->CreateHeader();
        // The rows and the table must know each other before FillTable, which puts the rows into
        // that table. Passing true starts with every container open.
        table->SetOwner(&rows);
        rows.SetTable(table);
        rows.FillTable(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The row showing `property`, from 1; 0 when none does.
    STableIndex RowOf(const QString& property)
    {
        // Rows count from 1, which leaves 0 free for "not found". The first match in table order
        // wins, which matters because a profile and a feature can have the same name. Rows inside
        // a closed container are not among GetNumRows, so they are not found either.
        for (STableIndex row = 1; row <= table->GetNumRows(); ++row)
            if (table->GetTextForColumn(table->GetItemAt(row), CRecorderInfoTable::kPropertyColumn, false)
                    .Ref() == property)
                return row;
        return 0;
    }
    // Gives an empty string both for a missing row and for a row without a value; a test that
    // expects emptiness has to check RowOf as well.
    QString Value(const QString& property)
    {
        const STableIndex row = RowOf(property);
        return row == 0
                   ? QString()
                   : table->GetTextForColumn(table->GetItemAt(row), CRecorderInfoTable::kValueColumn, false)
                         .Ref();
    }

    QTemporaryDir folder;
    // Declared before the window so that it is destroyed after it: the table holds a pointer to
    // these rows as its owner.
    CRecorderInfoRows rows;
    QWidget window;
    QWidget* host = nullptr;
    CRecorderInfoTable* table = nullptr;
};

TEST_F(RecorderInfoTableTest, TheSimulatedDrivesIdentityProfilesAndFeaturesAreListed)
{
    const CRecorderFacts& facts = rows.GetFacts();
    ASSERT_TRUE(facts.hasConfiguration);
    EXPECT_EQ(Value(TCFString(kStrings, 1).Ref()), QString::fromStdString(facts.vendor).trimmed());
    // Without this check an empty vendor would match a missing row in the comparison above.
    EXPECT_FALSE(Value(TCFString(kStrings, 1).Ref()).isEmpty());
    EXPECT_EQ(Value(TCFString(kStrings, kStrCurrentProfile).Ref()), "DVD+R");
    // Every profile the drive lists has its row under the profile list; only the current one says so.
    ASSERT_FALSE(facts.profiles.fProfiles.empty());
    int32_t current = 0;
    for (const tProfileListBE::Profile& profile : facts.profiles.fProfiles) {
        const STableIndex row = RowOf(ProfileName(int16_t(profile.fNumber)).Ref());
        ASSERT_GT(row, 0) << profile.fNumber;
        // Depth 2, because a profile row lies inside the profile list, which itself lies inside a
        // header.
        EXPECT_EQ(table->IndexContainedAtDepth(row), 2);
        const bool shownCurrent =
            !table->GetTextForColumn(table->GetItemAt(row), CRecorderInfoTable::kValueColumn, false)
                 .IsEmpty();
        EXPECT_EQ(shownCurrent, profile.fCurrent) << profile.fNumber;
        current += shownCurrent ? 1 : 0;
    }
    // One disc is loaded, so one profile is current. The count also catches a table that marks
    // none.
    EXPECT_EQ(current, 1);
    // Each feature the drive reports at full length has one row; the DVD+R one is current.
    int32_t listed = 0;
    for (const CRecorderFacts::Feature& feature : facts.features) {
        // A feature whose data is shorter than the minimum in the map is not expected to have a
        // row. A code that the map does not know has no minimum and counts as full length; its row
        // is then found under its "Unknown" name.
        const auto known =
            std::find_if(FeaturesMap().begin(), FeaturesMap().end(),
                         [&](const FeatureEntry& entry) { return entry.code == feature.code; });
        const bool fullLength =
            known == FeaturesMap().end() || feature.additionalLength >= known->minimumLength;
        // Code 0 is the profile list itself, whose rows were checked above.
        if (feature.code == 0 || !fullLength)
            continue;
        EXPECT_GT(RowOf(FeatureName(int16_t(feature.code), false).Ref()), 0) << feature.code;
        ++listed;
    }
    // Keeps the loop from passing merely because nearly every feature was skipped.
    EXPECT_GT(listed, 5);
    EXPECT_EQ(Value("DVD+R"), TCFString(kStrings, kStrCurrent).Ref());
    EXPECT_GT(RowOf("Test Write"), 0) << "the capabilities page";
    // A row's help tag is the definition of what it shows.
    auto* cell = dynamic_cast<CRecorderInfoTableCell*>(table->GetCell(RowOf("DVD-RAM Read")));
    // The cast gives null for a missing cell or one of another class, so the test stops here
    // before using it.
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->ProvideTooltip().Ref(), CapabilityProperty(kCapabilityBit, 0, true).Ref());
}

TEST_F(RecorderInfoTableTest, DisclosureIsRememberedAcrossRefillsAndOptionActsByDepth)
{
    // SetUp filled the table with everything open, so this is the full count that the later ones
    // are measured against.
    const int32_t all = table->GetNumRows();
    const STableIndex capabilities = RowOf(TCFString(kStrings, kStrCapabilitiesHeader).Ref());
    ASSERT_GT(capabilities, 0);
    table->ToggleDisclosureAtIndex(capabilities, 0);
    EXPECT_EQ(table->GetNumRows(), all - 44) << "40 bits and 4 fields close";
    rows.FillTable(false);
    EXPECT_EQ(table->GetNumRows(), all - 44) << "a refill keeps it closed";
    rows.FillTable(true);
    EXPECT_EQ(table->GetNumRows(), all) << "a reset opens every container";

    // Option on an open header closes every header and everything inside.
    table->ToggleDisclosureAtIndex(1, CRecorderInfoTable::kOptionKey);
    EXPECT_EQ(table->GetNumRows(), 3);
    // Option on a closed header opens the headers but not the profile list below them.
    table->ToggleDisclosureAtIndex(1, CRecorderInfoTable::kOptionKey);
    // The name may belong to a feature row too, so finding it is not enough: a row of kind
    // kFeatureProfile would mean that the profile list had opened. Testing for a row above 0 first
    // keeps GetItemAt from being called with 0.
    EXPECT_EQ(RowOf("DVD+R Dual Layer") > 0 &&
                  table->GetItemAt(RowOf("DVD+R Dual Layer")).kind == kFeatureProfile,
              false);
    const STableIndex list = RowOf("Profile List");
    ASSERT_GT(list, 0);
    EXPECT_FALSE(table->IndexIsOpen(list));
    EXPECT_TRUE(table->IndexIsOpen(1));
}

TEST_F(RecorderInfoTableTest, CopyAndDragGiveTheSelectedRowsAsTabSeparatedText)
{
    CClipboard clipboard;
    gClipboard = &clipboard;
    // A known text beforehand shows whether a copy with nothing selected leaves the clipboard
    // alone or empties it.
    clipboard.PutString(TCFString("before"));
    table->CopySelectionToScrap();
    EXPECT_EQ(clipboard.GetString().Ref(), "before") << "nothing selected, nothing copied";

    const STableIndex profile = RowOf(TCFString(kStrings, kStrCurrentProfile).Ref());
    // The first call replaces the selection and the second, with true, adds to it. The lower row
    // is selected first on purpose, so that copying in selection order would give the lines the
    // wrong way round.
    table->SelectCell(profile, false, false);
    table->SelectCell(RowOf("Test Write"), true, false);
    table->CopySelectionToScrap();
    const QString text = clipboard.GetString().Ref();
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    // In the table's order, whatever the order of selecting.
    EXPECT_TRUE(lines[0].startsWith("Test Write\t"));
    EXPECT_EQ(lines[1], TCFString(kStrings, kStrCurrentProfile).Ref() + "\tDVD+R");

    CDragTask drag(table->GetView());
    table->AddDragFlavors(drag);
    EXPECT_GE(drag.CountItems(), 1);
    // The global must not keep pointing at the local clipboard once this test returns.
    gClipboard = nullptr;
}

TEST_F(RecorderInfoTableTest, PicturesLightAndDark)
{
    // The end of the configuration, with a row selected.
    table->SelectCell(table->GetNumRows() - 2, false, false);
    table->ScrollToIndex(table->GetNumRows());
    // The palette is set once for both ratios, and the short wait lets the window repaint with it.
    // That makes four pictures; the test checks just that they are not null, and how they look is
    // left to the eye.
    for (const bool dark : {false, true}) {
        window.setPalette(gallery::Palette(dark));
        QTest::qWait(30);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(window, ratio);
            EXPECT_FALSE(picture.isNull());
            gallery::Keep(picture, "recorder-info", dark, ratio);
        }
    }
}

}  // namespace
