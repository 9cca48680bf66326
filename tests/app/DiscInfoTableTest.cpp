/*
 * Fills a CDiscInfoTable in a shown window from hand-built tDiscInfoFacts and compares the rows it
 * puts on show. DataTrack and TwoSessions build the facts, Fill turns them into rows, and the
 * fixture's Titles and RowOf read those rows back by their text. A test that needs another disc
 * changes a copy of the facts and fills the same table again, so units and open rows can carry
 * over from one fill to the next. The maker lookup also depends on a stored preference, and
 * copying on the global clipboard; the tests that set these put them back to empty or null at
 * their end.
 */
#include "app/CDiscInfoTable.h"
#include "core/prefs/CPreferences.h"
#include "framework/app/Globals.h"
#include "framework/views/CClipboard.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/CDragTask.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <gmock/gmock.h>

namespace {

using ID = CDiscInfoTableItemID;

// Gives the track both file systems, so that an open track has three rows beneath it: the ISO 9660
// name, the UDF name and the UDF revision. The UDF name is derived from the other, "FIRST" giving
// "FIRST_UDF", so a mix-up of the two shows in the titles.
tDiscTrackInfo DataTrack(uint8_t session, uint8_t number, int32_t start, int32_t length, std::string name)
{
    tDiscTrackInfo track;
    track.session = session;
    track.track = number;
    track.start = start;
    track.length = length;
    track.fileSystems = kFSISO9660 | kFSUDF;
    track.isoName = name;
    track.udfName = name + "_UDF";
    // The high byte is the major number and the low byte the minor one in two digits: 0x0102 is
    // shown as 1.02.
    track.udfRevision = 0x0102;
    return track;
}

// A disc of two closed sessions and the open one after them.
tDiscInfoFacts TwoSessions()
{
    tDiscInfoFacts facts;
    facts.discStatus = 1;
    facts.mediumName = "DVD+R";
    facts.profile = 0x1B;
    // Sizes are shown in decimal megabytes of 2,048-byte sectors: 1000 sectors are 2,048,000
    // bytes, "2 MB", and the 1536 used ones are 3,145,728 bytes, "3.1 MB".
    facts.freeSectors = 1000;
    facts.usedSectors = 1536;
    facts.tracks = {DataTrack(1, 1, 0, 512, "FIRST"), DataTrack(2, 2, 512, 1024, "SECOND")};
    // Each entry gives the number, whether the session is open, its start, its length and the
    // numbers of its tracks. The open session starts at 1536, where the second one ends (512 +
    // 1024), and has neither length nor tracks.
    facts.sessions = {{1, false, 0, 512, {1}}, {2, false, 512, 1024, {2}}, {3, true, 1536, 0, {}}};
    return facts;
}

// Gives each test a new window with an empty table in it, so no rows, selection or units pass from
// one test to another.
class DiscInfoTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(560, 400);
        window.setWindowTitle("Disc Info");
        // The window is the parent of this widget and deletes it, so the fixture has nothing to
        // free here.
        auto* host = new QWidget(&window);
        host->setGeometry(0, 0, 560, 400);
        table = TScrollingView::CreateScrollingView<CDiscInfoTable>(CHIView(host), THIViewID{0x5461626C, 0},
                                                                    false);
        table->AddStandardColumns();
        table->CreateHeader();
        window.show();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a table
        // whose window never came up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Rows() lists only the rows on show, so the contents of a closed item are missing here. A
    // label and its value are one title with a tab between them.
    QStringList Titles()
    {
        QStringList titles;
        for (const ID& id : table->Rows())
            titles << table->GetTextForColumn(id, CDiscInfoTable::kTitleColumn);
        return titles;
    }
    // Table rows count from 1, list positions from 0. A title that is not on show gives -1 + 1 =
    // 0, which is no row, and a title that occurs twice gives the first one.
    STableIndex RowOf(const QString& title) { return STableIndex(Titles().indexOf(title) + 1); }
    QWidget window;
    CDiscInfoTable* table = nullptr;
};

TEST_F(DiscInfoTableTest, SessionsHoldTheirTracksAndEachTrackItsVolumes)
{
    // The second argument opens every container, so the list below is the whole table. ElementsAre
    // checks the order and the number of rows too, so a row too many fails as well.
    table->Fill(TwoSessions(), true);
    EXPECT_THAT(Titles(),
                testing::ElementsAre("Medium", "Medium:\tDVD+R", "Free space:\t2 MB", "Used space:\t3.1 MB",
                                     "Content", "Format:\tISO 9660, UDF 1.02", "Tracks:\t2", "Sessions:\t3",
                                     "Sessions and Tracks", "Session 1", "Track 1", "ISO 9660:\tFIRST",
                                     "UDF:\tFIRST_UDF", "UDF revision:\t1.02", "Session 2", "Track 2",
                                     "ISO 9660:\tSECOND", "UDF:\tSECOND_UDF", "UDF revision:\t1.02",
                                     "Session 3 (open for writing)"));
    const STableIndex open = RowOf("Session 3 (open for writing)");
    EXPECT_EQ(table->GetTextForColumn(table->GetItemAt(open), CDiscInfoTable::kSizeColumn),
              "Not yet written");
    const ID track = table->GetItemAt(RowOf("Track 2"));
    // The heading holds the session and the session holds the track, hence 2. Without a session
    // level the same track is at 1, as the next test expects.
    EXPECT_EQ(table->ItemContainedAtDepth(track), 2);
    table->SetUnits(CDiscInfoTable::Units::kBlocks);
    EXPECT_EQ(table->GetTextForColumn(track, CDiscInfoTable::kStartColumn), "512");
    EXPECT_EQ(table->GetTextForColumn(track, CDiscInfoTable::kSizeColumn), "1024");
    // In time, the start is the absolute address, 150 sectors (two seconds) after the program area's start.
    table->SetUnits(CDiscInfoTable::Units::kTime);
    // The track starts at sector 512; 512 + 150 = 662 sectors, and at 75 a second that is 8
    // seconds and 62 sectors over.
    EXPECT_EQ(table->GetTextForColumn(track, CDiscInfoTable::kStartColumn), "00:08:62");
}

TEST_F(DiscInfoTableTest, OneClosedSessionHasNoSessionLevelAndABlankDiscNoTracks)
{
    tDiscInfoFacts facts = TwoSessions();
    facts.discStatus = 2;
    // Keeps only the first track, so that the facts agree with the single session set next.
    facts.tracks.resize(1);
    facts.sessions = {{1, false, 0, 512, {1}}};
    table->Fill(facts, true);
    const ID track = table->GetItemAt(RowOf("Track 1"));
    // If "Track 1" were missing, RowOf would give 0; this stops the test before the item is used
    // as a track.
    ASSERT_TRUE(track.IsTrackID());
    EXPECT_EQ(table->ItemContainedAtDepth(track), 1);
    EXPECT_FALSE(Titles().contains("Session 1"));

    // With neither tracks nor sessions the heading "Sessions and Tracks" stays, with nothing
    // beneath it. The 2000 free sectors are 4,096,000 bytes, shown as 4.1 MB.
    tDiscInfoFacts blank;
    blank.mediumName = "DVD-RW";
    blank.erasable = true;
    blank.freeSectors = 2000;
    table->Fill(blank, true);
    EXPECT_THAT(Titles(), testing::ElementsAre(
                              "Medium", "Medium:\tDVD-RW", "Free space:\t4.1 MB", "Used space:\t0 KB",
                              "Content", "Contents:\tNothing yet: the disc is blank", "Sessions and Tracks"));

    // A full rewritable disc tells what an erase gives back; a full write-once one that it is full.
    facts.erasable = true;
    facts.freeSectors = 0;
    // The size after erasing comes from the capacity: 2048 sectors of 2,048 bytes are 4,194,304
    // bytes, shown as 4.2 MB.
    facts.capacity = 2048;
    table->Fill(facts, true);
    EXPECT_TRUE(Titles().contains("Free space:\tnone; 4.2 MB after erasing"))
        << Titles().join('|').toStdString();
    // The capacity stays set, so the erasable flag alone decides between the two texts.
    facts.erasable = false;
    table->Fill(facts, true);
    EXPECT_TRUE(Titles().contains("Free space:\tnone; the disc is full or closed"));
}

// What the medium structure tells, row by row: the disc size, the layers with a DVD's track path, and the
// regions and copy protection of a disc that tells them. What it does not tell has no row.
TEST_F(DiscInfoTableTest, TheRowsOfWhatTheMediumStructureTells)
{
    struct Case {
        // Zero in any of these three means that the medium did not tell it: no row for the size or
        // the layers, and no path named in the layers row.
        uint8_t size, layers, path;
        bool copyright;
        uint8_t protection, mask;
        std::vector<const char*> rows;
        // These are looked for as parts of the joined text, while the rows above must match a
        // whole title. "Region" thus rules out both "Region:" and "Regions:".
        std::vector<const char*> absent;
    } cases[] = {
        {kDiscSize120mm,
         1,
         0,
         false,
         0,
         0,
         {"Disc size:\t120 mm", "Layers:\tOne"},
         {"Region", "Copy protection"}},
        {kDiscSize80mm,
         2,
         kOppositeTrackPath,
         false,
         0,
         0,
         {"Disc size:\t80 mm", "Layers:\tTwo (opposite track path)"},
         {}},
        {kDiscSize120mm, 2, kParallelTrackPath, false, 0, 0, {"Layers:\tTwo (parallel track path)"}, {}},
        // A BD tells no track path.
        {kDiscSize120mm, 2, 0, false, 0, 0, {"Layers:\tTwo"}, {"track path"}},
        {0,
         0,
         0,
         true,
         0,
         0x00,
         {"Regions:\tAll regions", "Copy protection:\tNone"},
         {"Disc size", "Layers"}},
        {0, 0, 0, true, 1, 0xFD, {"Region:\t2", "Copy protection:\tCSS"}, {}},
        {0, 0, 0, true, 2, 0x7C, {"Regions:\t1, 2, 8", "Copy protection:\tCPRM"}, {}},
        {0, 0, 0, true, 1, 0xFF, {"Regions:\tNone"}, {}},
        // A protection system of no known kind.
        {0, 0, 0, true, 7, 0, {"Regions:\tAll regions"}, {"Copy protection"}},
    };
    for (const Case& c : cases) {
        // Starting from new facts in each round keeps one case's values out of the next.
        tDiscInfoFacts facts = TwoSessions();
        facts.discSize = c.size;
        facts.layers = c.layers;
        facts.trackPath = c.path;
        facts.hasCopyright = c.copyright;
        facts.protection = c.protection;
        facts.regionMask = c.mask;
        table->Fill(facts, true);
        const QString all = Titles().join('|');
        for (const char* row : c.rows)
            EXPECT_TRUE(Titles().contains(row)) << row << " in " << all.toStdString();
        for (const char* text : c.absent)
            EXPECT_FALSE(all.contains(text)) << text << " in " << all.toStdString();
    }
}

// A track with an ISRC or CD-Text opens onto them, even without a volume; the catalogue number and the
// disc's CD-Text are content items.
TEST_F(DiscInfoTableTest, TheCatalogueNumberAndATracksCode)
{
    tDiscInfoFacts facts;
    facts.discStatus = 2;
    facts.mediumName = "CD-R";
    facts.profile = 0x09;
    facts.mcn = "0123456789012";
    tDiscTrackInfo sound;
    sound.session = sound.track = 1;
    sound.kind = ETrackKind::kAudio;
    sound.length = 300;
    sound.isrc = "QVAB12600042";
    sound.cdTextTitle = "Opening";
    sound.cdTextPerformer = "Mira Quell";
    // A copy with its codes cleared: the two tracks then differ only in number, start and these
    // texts, so the texts alone explain why one opens and the other does not.
    tDiscTrackInfo plain = sound;
    plain.track = 2;
    plain.start = 300;
    plain.isrc.clear();
    plain.cdTextTitle.clear();
    plain.cdTextPerformer.clear();
    facts.cdTextTitle = "Small Hours";
    facts.cdTextPerformer = "The Lanterns";
    facts.tracks = {sound, plain};
    facts.sessions = {{1, false, 0, 600, {1, 2}}};
    table->Fill(facts, true);
    const QStringList titles = Titles();
    EXPECT_TRUE(titles.contains("Catalogue number:\t0123456789012")) << titles.join('|').toStdString();
    const qsizetype first = titles.indexOf("Track 1");
    // Without this, a missing track would give -1 and the checks below would read from the top of
    // the table.
    ASSERT_GE(first, 0);
    EXPECT_TRUE(titles.contains("CD-Text title:\tSmall Hours"));
    EXPECT_TRUE(titles.contains("CD-Text performer:\tThe Lanterns"));
    // The order is fixed: title, performer, then ISRC, directly beneath their track.
    EXPECT_EQ(titles.value(first + 1), "CD-Text title:\tOpening");
    EXPECT_EQ(titles.value(first + 2), "CD-Text performer:\tMira Quell");
    EXPECT_EQ(titles.value(first + 3), "ISRC:\tQVAB12600042");
    EXPECT_TRUE(table->ItemIsContainer(table->GetItemAt(RowOf("Track 1"))));
    EXPECT_FALSE(table->ItemIsContainer(table->GetItemAt(RowOf("Track 2"))));
    // The cleared code of the second track must leave no empty "ISRC:" row behind.
    EXPECT_EQ(titles.filter(QRegularExpression("^ISRC:")).size(), 1);
}

TEST_F(DiscInfoTableTest, DisclosureIsKeptAcrossFillsAndOptionActsByDepth)
{
    table->Fill(TwoSessions(), true);
    const int32_t all = table->GetNumRows();
    table->ToggleDisclosureAtIndex(RowOf("Session 1"), 0);
    // Closing the session hides four rows: Track 1 and its three volume rows. The session's own
    // row stays.
    EXPECT_EQ(table->GetNumRows(), all - 4);
    table->Fill(TwoSessions(), false);
    EXPECT_EQ(table->GetNumRows(), all - 4) << "a refill keeps it closed";
    table->Fill(TwoSessions(), true);
    EXPECT_EQ(table->GetNumRows(), all) << "the gathering's fills open everything again";

    // Option on an open session closes every session and track; on a closed one it opens the sessions
    // and leaves their tracks closed.
    table->ToggleDisclosureAtIndex(RowOf("Session 2"), TDisclosureRows<ID>::kOptionKey);
    // Track 1 belongs to the other session, so its absence shows that the key acted on all
    // sessions and not just on the one clicked.
    EXPECT_FALSE(Titles().contains("Track 1"));
    EXPECT_TRUE(Titles().contains("Session 3 (open for writing)"));
    // The row is looked up by its title each time, because opening and closing shifts the index of
    // what follows.
    table->ToggleDisclosureAtIndex(RowOf("Session 1"), TDisclosureRows<ID>::kOptionKey);
    EXPECT_TRUE(Titles().contains("Track 1"));
    EXPECT_TRUE(Titles().contains("Track 2"));
    EXPECT_FALSE(Titles().contains("ISO 9660:\tFIRST"));
    EXPECT_FALSE(table->IndexIsOpen(RowOf("Track 1")));
}

TEST_F(DiscInfoTableTest, CopyAndDragGiveTheSelectedRowsAsTabSeparatedText)
{
    CClipboard clipboard;
    // The global points at a local object, so it must be set back to null before this test
    // returns.
    gClipboard = &clipboard;
    table->Fill(TwoSessions(), true);
    table->SetUnits(CDiscInfoTable::Units::kBlocks);
    table->SelectCell(RowOf("Track 2"), false, false);
    // The second argument adds to the selection. Track 2 was selected first, yet the text below
    // starts with Track 1: rows are copied in table order.
    table->SelectCell(RowOf("Track 1"), true, false);
    table->CopySelectionToScrap();
    // Columns are parted by tabs and rows by line feeds, with none after the last row. In blocks
    // the start and size are the plain sector numbers.
    EXPECT_EQ(clipboard.GetString().Ref(), "Track 1\t0\t512\nTrack 2\t512\t1024");

    CDragTask drag(table->GetView());
    table->AddDragFlavors(drag);
    EXPECT_GE(drag.CountItems(), 1);
    EXPECT_FALSE(table->DragIsAcceptable(nullptr));
    gClipboard = nullptr;
}

}  // namespace

// The maker lookup is a setting: without one there is no Info button and nothing to open; with one, only
// an http or https page is opened, with the identifier escaped into one value.
TEST_F(DiscInfoTableTest, TheMakersInfoButtonFollowsTheLookupSetting)
{
    const TCFString key(CDiscInfoTable::kMakerLookupKey);
    struct Case {
        const char* setting;
        const char* identifier;
        const char* url;  // empty: none
    } cases[] = {
        {"", "MKM 001", ""},
        {"https://makers.example/find?id=^0", "MKM 001/ä&x",
         "https://makers.example/find?id=MKM%20001%2F%C3%A4%26x"},
        {"http://makers.example/^0.html", "RITEK", "http://makers.example/RITEK.html"},
        {"https://makers.example/find", "RITEK", ""},  // no place for the identifier
        {"file:///tmp/^0", "RITEK", ""},
        {"javascript:alert('^0')", "RITEK", ""},
        {"https://makers.example/^0", "", ""},
    };
    for (const Case& c : cases) {
        CPreferences::SaveNamedString(TCFString(c.setting), key);
        // Compared fully encoded, since the default text of a QUrl would show some escapes
        // decoded. The slash becomes %2F, the ampersand %26 and the "ä" its two UTF-8 bytes
        // %C3%A4, so none of them can end the value early. A refused page is an empty URL, whose
        // text is empty.
        EXPECT_EQ(
            CDiscInfoTable::MakerLookupURL(QString::fromUtf8(c.identifier)).toString(QUrl::FullyEncoded),
            QString::fromUtf8(c.url))
            << c.setting << " " << c.identifier;
    }

    tDiscInfoFacts facts = TwoSessions();
    facts.manufacturerID = "MKM 001";
    // Refills the table, lets Qt handle its pending events, then walks the cells and returns the
    // items of those that have an Info button. The refill makes the table follow a setting saved
    // just before the call.
    const auto buttons = [&] {
        table->Fill(facts, true);
        QApplication::processEvents();
        std::vector<ID> rows;
        for (TTableViewCell* cell = table->GetFirstCell(); cell != nullptr; cell = table->GetNextCell(cell))
            if (auto* row = dynamic_cast<CDiscInfoTableCell*>(cell); row != nullptr && row->GetInfoButton())
                rows.push_back(row->GetCellData());
        return rows;
    };
    CPreferences::SaveNamedString(TCFString(""), key);
    EXPECT_TRUE(buttons().empty());
    CPreferences::SaveNamedString(TCFString("https://makers.example/find?id=^0"), key);
    EXPECT_EQ(buttons(), std::vector<ID>{ID(ID::kMedium, kMediumMakerID)});
    // A picture of the window is saved only when this variable names a folder for it; the checks
    // do not depend on it.
    if (const char* shots = getenv("DISC_INFO_SHOTS")) {
        QTest::qWait(100);
        window.grab().save(QString::fromUtf8(shots) + "/disc-info-maker-lookup.png");
    }
    // Looked up by item and not by title; the offset counts from 0 and table rows from 1, hence
    // the 1 added.
    const STableIndex makerRow =
        STableIndex(std::find(table->Rows().begin(), table->Rows().end(), ID(ID::kMedium, kMediumMakerID)) -
                    table->Rows().begin() + 1);
    EXPECT_FALSE(table->DoManufacturerIDLookup(makerRow + 1)) << "only the identifier's row looks up";
    CPreferences::SaveNamedString(TCFString(""), key);
    EXPECT_TRUE(buttons().empty()) << "the button goes with the setting";
}

// The used space counts each track's sectors at what a sector of its kind holds, as its own row does:
// an audio CD's 2,352 bytes, a Video CD track's 2,324, data's 2,048; sectors between tracks as data.
TEST_F(DiscInfoTableTest, UsedSpaceCountsWhatEachTrackHolds)
{
    struct Case {
        const char* disc;
        std::vector<std::pair<ETrackKind, int32_t>> tracks;  // kind and length, one after the other
        // Counts the gap between tracks too: 1125 + 1000 sectors of tracks and 150 between them
        // make 2275. In bytes that is 2,646,000 + 2,048,000 + 307,200 = 5,001,200, shown as 5 MB.
        int32_t usedSectors;
        const char* used;
    };
    const Case cases[] = {
        {"one 15 s audio track", {{ETrackKind::kAudio, 1125}}, 1125, "Used space:\t2.6 MB"},
        {"two audio tracks",
         {{ETrackKind::kAudio, 1125}, {ETrackKind::kAudio, 751}},
         1876,
         "Used space:\t4.4 MB"},
        {"audio, then data after its gap",
         {{ETrackKind::kAudio, 1125}, {ETrackKind::kData, 1000}},
         2125 + 150,
         "Used space:\t5 MB"},
        {"a Video CD track", {{ETrackKind::kMPEG, 2000}}, 2000, "Used space:\t4.6 MB"},
    };
    for (const Case& c : cases) {
        tDiscInfoFacts facts;
        facts.discStatus = 2;
        facts.mediumName = "CD-R";
        facts.profile = 0x09;
        facts.usedSectors = c.usedSectors;
        int32_t start = 0;
        uint8_t number = 1;
        for (const auto& [kind, length] : c.tracks) {
            tDiscTrackInfo track;
            track.session = 1;
            track.track = number++;
            track.kind = kind;
            track.start = start;
            track.length = length;
            facts.tracks.push_back(track);
            // Leaves the gap after an audio track, so the data track of the mixed disc starts at
            // 1125 + 150 = 1275.
            start += length + (kind == ETrackKind::kAudio ? 150 : 0);
        }
        table->Fill(facts, true);
        EXPECT_TRUE(Titles().contains(c.used)) << c.disc << ": " << Titles().join('|').toStdString();
        table->SetUnits(CDiscInfoTable::Units::kBlocks);
        // In blocks the row gives the sector count as it is, whatever the kinds of the tracks.
        EXPECT_TRUE(Titles().contains("Used space:\t" + QString::number(c.usedSectors))) << c.disc;
        // The units belong to the table and not to the facts, so they are set back for the next
        // case, which expects bytes.
        table->SetUnits(CDiscInfoTable::Units::kBytes);
    }
}
