// The search source over a small tree made in the shell: at every key typed, what it finds is what
// find's case-blind name match finds, and a text never searches for more than its own characters.
#include "browser/ui/search/CMBSpotlightSource.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

// `text` as find's -iname pattern that matches it literally anywhere in a name.
std::string LiteralPattern(const std::string& text)
{
    std::string pattern = "*";
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "*";
}

class SearchSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names in mixed case at several depths, a link to a folder (listed, not followed), names with the
        // characters that quoting and patterns use, and a hidden file and folder.
        ShellOutput("cd " + Quoted(fTree.Path().string()) +
                    " && mkdir -p 'Summer Walks/Coast' Archive/2019/Wedding 'Sound/walk-ins' .cache/walks"
                    " && touch 'Summer Walks/Coast/Walking the dog.MPG' 'Summer Walks/walk.mp3'"
                    " 'Archive/2019/WALKWAY.jpg' 'Archive/2019/Wedding/first dance.mov' 'Sound/sidewalk.aiff'"
                    " 'Sound/notes.txt' 'Sound/a*b.txt' 'Sound/[a].txt' 'Sound/say \"walk\".txt'"
                    " \"Sound/it's.txt\" 'Sound/x||y.txt' .hidden-walk .cache/walks/walkman.mp3"
                    " && ln -s ../Archive 'Sound/walk link'");
    }

    // Types the text, waits for the search to finish, and answers the paths of its items.
    std::set<std::string> Search(CMBSpotlightSource& source, const std::string& text)
    {
        source.SetFilter(TCFString(text, kCFStringEncodingUTF8));
        QElapsedTimer clock;
        clock.start();
        while (source.IsInProgress() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(source.IsInProgress());
        std::set<std::string> paths;
        for (long i = 0; i < source.GetNumItems(0); ++i)
            paths.insert(source.GetItemFSSpec(source.GetItemID(0, STableIndex(i))).GetPOSIXPath());
        return paths;
    }

    std::set<std::string> Find(const std::string& text)
    {
        return Lines(ShellOutput("find " + Quoted(fTree.Path().string()) + " -mindepth 1 -iname " +
                                 Quoted(LiteralPattern(text)) + " -not -path '*/.*'"));
    }

    TempFolder fTree;
};

}  // namespace

TEST_F(SearchSource, EveryKeyFindsWhatFindFinds)
{
    CMBSpotlightSource source;
    source.SetWhere(CMBSpotlightSource::kPlaceFolder, TFSSpec::FromPOSIXPath(fTree.Path().string()));
    std::string typed;
    for (char key : std::string("walKIN")) {
        typed += key;
        SCOPED_TRACE(typed);
        EXPECT_EQ(Search(source, typed), Find(typed));
    }
    EXPECT_GE(Find("walk").size(), 5u);
    // A found result keeps its id while the search goes on; one found anew after the text changed gets
    // a new id.
    Search(source, "walk");
    const Int64 first = source.GetItemID(0, STableIndex(0));
    const std::string firstPath = source.GetItemFSSpec(first).GetPOSIXPath();
    Search(source, "walk");
    EXPECT_EQ(source.GetItemID(0, STableIndex(0)), first);
    Search(source, "walkw");
    Search(source, "walk");
    const long again = source.GetIndexForItem(0, first);
    EXPECT_EQ(again, -1);
    EXPECT_GT(int64_t(source.GetItemID(0, STableIndex(0))), int64_t(first));
    EXPECT_EQ(source.GetItemFSSpec(source.GetItemID(0, STableIndex(0))).GetPOSIXPath(), firstPath);

    // Items come in the order of their names.
    std::vector<std::string> titles;
    for (long i = 0; i < source.GetNumItems(0); ++i)
        titles.push_back(
            QString::fromStdString(source.GetItemTitle(source.GetItemID(0, STableIndex(i))).UTF8())
                .toLower()
                .toStdString());
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));

    // An empty text stops the search and empties the items.
    EXPECT_TRUE(Search(source, "").empty());
}

TEST_F(SearchSource, TheTextIsOnlyEverItsOwnCharacters)
{
    CMBSpotlightSource source;
    source.SetWhere(CMBSpotlightSource::kPlaceFolder, TFSSpec::FromPOSIXPath(fTree.Path().string()));
    for (const std::string text : {"*", "[a]", "\"walk\"", "it's", "x||y", "?", "a*b", "\\", "walk\" || *"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Search(source, text), Find(text));
    }
    EXPECT_EQ(Search(source, "*").size(), 1u);
}

TEST_F(SearchSource, KindsAndPlacesChooseWhatIsSearched)
{
    CMBSpotlightSource source;
    const TFSSpec tree = TFSSpec::FromPOSIXPath(fTree.Path().string());
    source.SetWhere(CMBSpotlightSource::kPlaceFolder, tree);
    source.SetKind(CFolderSearch::kMusic);
    EXPECT_EQ(Search(source, "walk"), (std::set<std::string>{(fTree / "Summer Walks/walk.mp3").string(),
                                                             (fTree / "Sound/sidewalk.aiff").string()}));
    source.SetKind(CFolderSearch::kMovies);
    EXPECT_EQ(Search(source, "walk"),
              (std::set<std::string>{(fTree / "Summer Walks/Coast/Walking the dog.MPG").string()}));
    source.SetKind(CFolderSearch::kPictures);
    EXPECT_EQ(Search(source, "walk"), (std::set<std::string>{(fTree / "Archive/2019/WALKWAY.jpg").string()}));

    // The place pop-up: home, computer, network, a separator, the volumes, and with a chosen folder a
    // separator and the folder.
    const long lists = source.GetNumLists(true);
    EXPECT_GE(lists, 7);
    EXPECT_EQ(source.GetListID(0, true), CMBSpotlightSource::kPlaceHome);
    EXPECT_TRUE(source.IsSeparator(source.GetListID(3, true)));
    EXPECT_TRUE(source.IsSeparator(source.GetListID(lists - 2, true)));
    EXPECT_EQ(source.GetListID(lists - 1, true), CMBSpotlightSource::kPlaceFolder);
    EXPECT_EQ(source.GetListID(lists, true), 0);
    EXPECT_EQ(source.GetIndexOfListID(CMBSpotlightSource::kPlaceFolder), lists - 1);
    EXPECT_EQ(source.GetListTitle(source.GetListID(3, true)).UTF8(), "-");
    EXPECT_NE(
        source.GetListTitle(CMBSpotlightSource::kPlaceFolder).UTF8().find(fTree.Path().filename().string()),
        std::string::npos);
    EXPECT_EQ(source.RootsOf(CMBSpotlightSource::kPlaceHome).size(), 1u);
    EXPECT_FALSE(source.RootsOf(CMBSpotlightSource::kPlaceComputer).empty());
}
