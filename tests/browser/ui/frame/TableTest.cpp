// The media-browser table with the keyboard and the header: sorting and unsorting by a click, typing
// to select, Return adding the selection, and the eject buttons of the list table.
#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/frame/TMediaBrowserSubView.h"
#include "browser/ui/storage/CMediaBrowserPlaylistStorage.h"
#include "platform/windowing/EventHandlers.h"
#include "support/browser/FakeMediaSource.h"

#include <QAbstractButton>
#include <QTest>
#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// Hears the commands that reach the window.
class Commands {
public:
    explicit Commands(QWidget* window)
    {
        // The handler asks for one event kind only, the processing of a command, so Heard can read
        // the direct object as a command without checking the kind first.
        fHandler.Install(window, {{kEventClassCommand, kEventCommandProcess}});
    }
    std::vector<uint32_t> heard;

private:
    OSStatus Heard(views::HICallRef, TCarbonEvent& event)
    {
        HICommandExtended command;
        if (event.GetParameter(ev::kParamDirectObject, command) == noErr)
            heard.push_back(command.commandID);
        // Reporting the command as not handled lets it travel on, so listening does not change
        // what the window does with it.
        return eventNotHandledErr;
    }
    // The handler is bound to this object's address, so a Commands must stay where it was built.
    // As a local of the test it also goes before the fixture's window.
    views::TViewEventHandler<Commands> fHandler{this, &Commands::Heard};
};

class Table : public testing::Test {
protected:
    void SetUp() override
    {
        FakeMediaSource::List& list = source.AddList("Films");
        // The titles stand in neither rising nor falling order, so a sort in either direction
        // moves rows.
        for (const char* title : {"Sunrise", "Metropolis", "Nosferatu", "Modern Times"})
            list.members.push_back(source.AddItem({title, "", "", 0, 0, 0, "", false}));
        window.resize(400, 300);
        table = CMediaBrowserTestTable::Create(CHIView(&window), {'Test', 1});
        table->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnTitle, CColumnDescriptor::kKindText,
                                           200, true, false, TCFString("Title"), 50));
        table->CreateHeader();
        table->SetTableStorage(new CMediaBrowserStorage(table, &source, nullptr, nullptr, true, -1), true);
        table->UpdateTable();
        window.show();
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        // Table rows count from 1, so the loop includes GetNumItems itself; starting at 0 would
        // ask for a row that is not there.
        for (STableIndex row = 1; row <= table->GetStorage()->GetNumItems(); ++row)
            titles.push_back(table->GetTitleForItem(row).UTF8());
        return titles;
    }

    // Declared before the window so that it is destroyed after it: the storage is given this
    // source's address.
    FakeMediaSource source;
    QWidget window;
    CMediaBrowserTestTable* table = nullptr;
};

TEST_F(Table, HeaderClicksSortReverseAndCommandClickUnsortsKeepingTheOrder)
{
    TMediabrowserTableHeaderView header(new QWidget(&window));
    header.SetTable(table);
    // Calling ControlHit directly with column 1 and a modifier mask keeps mouse positions and the
    // header's layout out of the test.
    header.ControlHit(1, 0);
    const std::vector<std::string> ascending{"Metropolis", "Modern Times", "Nosferatu", "Sunrise"};
    EXPECT_EQ(Titles(), ascending);
    table->SelectCell(4, false, false);  // "Sunrise"
    header.ControlHit(1, 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Sunrise", "Nosferatu", "Modern Times", "Metropolis"}));
    // Reversing four rows moves row r to 5 - r, so the selected "Sunrise" goes from row 4 to row
    // 1.
    EXPECT_EQ(table->GetFirstSelectedIndex(), 1) << "the selection follows its item";
    header.ControlHit(1, TMediabrowserTableHeaderView::kCommandKeyModifier);
    // Columns count from 1, so 0 means that no column sorts. The table and its storage each keep
    // this number, and both must be cleared.
    EXPECT_EQ(table->SortColumnNumber(), 0);
    EXPECT_EQ(table->GetStorage()->GetSortColumn(), 0u);
    // The source's own order also begins with "Sunrise"; "Nosferatu" in the second row shows that
    // the sorted order stayed.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Sunrise", "Nosferatu", "Modern Times", "Metropolis"}));
}

TEST_F(Table, TypingSelectsByTitleAndReturnAddsTheSelection)
{
    Commands commands(&window);
    table->GetView()->setFocus();
    QTest::keyClicks(table->GetView(), "no");
    // Nothing has sorted this table, so "Nosferatu" is still third as added. The typed letters are
    // small, so the match must ignore case.
    EXPECT_EQ(table->GetFirstSelectedIndex(), 3);
    QTest::keyClick(table->GetView(), Qt::Key_Return);
    EXPECT_THAT(commands.heard, testing::Contains(mbcommands::kAdd));
}

TEST_F(Table, OnlyEjectableListsShowAnEjectButtonAndItEjectsTheirList)
{
    source.lists[0].ejectable = false;
    FakeMediaSource::List& disc = source.AddList("Disc");
    disc.ejectable = true;
    QWidget other;
    other.resize(300, 200);
    // This table's rows are the source's lists rather than the items of one list: row 1 is
    // "Films", row 2 is "Disc".
    CMediaBrowserTestTable* lists = CMediaBrowserTestTable::Create(CHIView(&other), {'Test', 2});
    lists->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnTitle, CColumnDescriptor::kKindText, 200,
                                       true, false, TCFString("Title"), 50));
    lists->SetTableStorage(new CMediaBrowserPlaylistStorage(lists, &source, nullptr, nullptr), true);
    lists->UpdateTable();
    other.show();
    // Runs the events that showing the window has queued before the cells are asked for their
    // buttons.
    QTest::qWait(0);
    auto* first = dynamic_cast<CMediaBrowserTestCell*>(lists->GetCell(1));
    auto* second = dynamic_cast<CMediaBrowserTestCell*>(lists->GetCell(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetEjectButton(), nullptr);
    // A missing button and a hidden one both count as not shown.
    EXPECT_TRUE(first->GetEjectButton() == nullptr || first->GetEjectButton()->isHidden());
    EXPECT_FALSE(second->GetEjectButton()->isHidden());
    second->GetEjectButton()->click();
    // Comparing the whole vector also fails on a second eject or on the id of "Films".
    EXPECT_EQ(source.ejected, std::vector<Int64>{disc.id});
    // An item table never makes one.
    auto* item = dynamic_cast<CMediaBrowserTestCell*>(table->GetCell(1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetEjectButton(), nullptr);
}

}  // namespace
