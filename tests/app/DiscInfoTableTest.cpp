#include "app/CDiscInfoTable.h"

#include <QMimeData>
#include <gmock/gmock.h>

namespace {

// Opens the drag data the table makes for its rows.
class TableUnderTest : public CDiscInfoTable {
public:
    std::unique_ptr<QMimeData> DragOf(const QList<QTreeWidgetItem*>& items) const
    {
        return std::unique_ptr<QMimeData>(mimeData(items));
    }
};

tDiscInfoFacts TwoSessions()
{
    tDiscInfoFacts facts;
    facts.discStatus = 1;
    tDiscTrackInfo first;
    first.session = 1;
    first.track = 1;
    first.length = 512;
    first.fileSystems = kFSISO9660;
    tDiscTrackInfo second = first;
    second.session = 2;
    second.track = 2;
    second.start = 512;
    second.length = 1024;
    facts.tracks = {first, second};
    facts.sessions = {{1, false, 0, 512, {1}}, {2, false, 512, 1024, {2}}};
    return facts;
}

TEST(DiscInfoTable, SessionsHoldTheirTracksAndUnitsChangeTheSizes)
{
    TableUnderTest table;
    table.Fill(TwoSessions());
    ASSERT_EQ(table.topLevelItemCount(), 2);
    EXPECT_EQ(table.topLevelItem(1)->text(0), "Session 2");
    ASSERT_EQ(table.topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(table.topLevelItem(1)->child(0)->text(0), "Track 2");
    EXPECT_EQ(table.topLevelItem(1)->child(0)->text(3), "Data — ISO 9660");
    table.SetUnits(CDiscInfoTable::Units::kBlocks);
    EXPECT_EQ(table.topLevelItem(1)->text(2), "1024 blocks");

    // A rebuild keeps the selection.
    table.topLevelItem(1)->child(0)->setSelected(true);
    table.Fill(TwoSessions());
    EXPECT_EQ(table.SelectionText(), "Track 2\t512\t1024 blocks\tData — ISO 9660");
}

TEST(DiscInfoTable, ADragNamesRowsOnlyForThisProcess)
{
    TableUnderTest table;
    table.Fill(TwoSessions());
    const auto data = table.DragOf({table.topLevelItem(0)});
    const QByteArray token = data->data(CDiscInfoTable::kDragFormat);
    EXPECT_TRUE(CDiscInfoTable::IsOurDragToken(token));
    EXPECT_THAT(data->text().toStdString(), testing::StartsWith("Session 1\t0\t"));
    // Another process cannot make up a token: it holds a secret of this one.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    for (const QByteArray& forged : {pid + ":0\nSession 1\n", QByteArray("Session 1\n"), QByteArray()})
        EXPECT_FALSE(CDiscInfoTable::IsOurDragToken(forged)) << forged.toStdString();
}

}  // namespace
