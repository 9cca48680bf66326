/*
 * Checks the list through which the contents of a disc are edited before it is written. The
 * builder holds the real tree of folders and files; the manager shows its open part as numbered
 * rows, with the disc's root as row 0. Row numbers change with edits, so the tests name items by
 * path and look the row up again when they need it. Changes made directly in the builder reach the
 * rows through RefreshHierarchy. The later tests carry a set of edits into a finished image, read
 * it back with outside tools, and check the sorted view laid over the same rows.
 */
#include "builders/ISONames.h"
#include "core/LException.h"
#include "mainwindow/CFileListSortedView.h"
#include "mainwindow/CISOBuilderManager.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <set>

namespace {

std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The own names of a node's folders and the node, "/"-separated below the disc's root.
std::string PathOf(CISOBuilderManager& model, int32_t node)
{
    // The parents come nearest first, so each is put in front. For A/B/C the path grows from "C"
    // to "B/C" to "A/B/C", and row 0, the root, is left out.
    std::vector<int32_t> parents;
    model.FindParentNodes(parents, node);
    std::string path = model.GetNodeMacName(node).UTF8();
    for (int32_t parent : parents)
        if (parent != 0)
            path = model.GetNodeMacName(parent).UTF8() + "/" + path;
    // The root's path is empty, which is also how the tests below name it.
    return node == 0 ? std::string() : path;
}

// Looks at visible rows only, so an item inside a closed folder is not found. A miss is recorded
// as a failure but does not stop the test; the caller goes on with -1.
int32_t Find(CISOBuilderManager& model, const std::string& path)
{
    for (int32_t i = 0; i < model.GetNumVisibleNodes(); ++i)
        if (PathOf(model, i) == path)
            return i;
    ADD_FAILURE() << "no row " << path;
    return -1;
}

// Lists the rows from top to bottom, starting at 1 because the root is expected in every list and
// would say nothing.
std::vector<std::string> Rows(CISOBuilderManager& model)
{
    std::vector<std::string> rows;
    for (int32_t i = 1; i < model.GetNumVisibleNodes(); ++i)
        rows.push_back(PathOf(model, i));
    return rows;
}

// Disc/ A/ B/ C/ , A/g.txt, D/f.txt, D/h.txt, f.txt
class DiscTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        builder.SetNaming(kISONamingJoliet);
        // A folder added without a parent becomes the root, so GetRoot has something to return
        // only after this.
        ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("Disc")), 0);
        CISODir* root = builder.GetRoot();
        CISODir *a = nullptr, *b = nullptr, *d = nullptr;
        ASSERT_EQ(builder.AddDirectory(root, TCFString("A"), nullptr, &a), 0);
        ASSERT_EQ(builder.AddDirectory(a, TCFString("B"), nullptr, &b), 0);
        ASSERT_EQ(builder.AddDirectory(b, TCFString("C")), 0);
        ASSERT_EQ(builder.AddMemoryFile(a, TCFString("g.txt"), Bytes("g")), 0);
        ASSERT_EQ(builder.AddDirectory(root, TCFString("D"), nullptr, &d), 0);
        ASSERT_EQ(builder.AddMemoryFile(d, TCFString("f.txt"), Bytes("df")), 0);
        ASSERT_EQ(builder.AddMemoryFile(d, TCFString("h.txt"), Bytes("dh")), 0);
        ASSERT_EQ(builder.AddMemoryFile(root, TCFString("f.txt"), Bytes("f")), 0);
        model.ShowRoot();
        // The first flag opens the folders inside as well, so every item of the tree has a row
        // when a test begins.
        model.OpenNode(0, true, false);
    }

    CISOBuilder builder;
    // Keeps a pointer to the builder. Being declared after it, the manager is destroyed first.
    CISOBuilderManager model{nullptr, &builder};
};

TEST_F(DiscTree, ShowsTheRootAsTheSingleTopRowAndOpensDeeply)
{
    EXPECT_EQ(model.GetNodeMacName(0), TCFString("Disc"));
    EXPECT_EQ(model.GetNodeLevel(0), 1);
    EXPECT_THAT(Rows(model),
                ::testing::ElementsAre("A", "A/B", "A/B/C", "A/g.txt", "D", "D/f.txt", "D/h.txt", "f.txt"));
    EXPECT_EQ(model.FindParentNode(Find(model, "A/B/C")), Find(model, "A/B"));
    EXPECT_EQ(model.FindParentNode(0), 0) << "the root is its own parent at the top";
    // The name is matched without regard to case.
    EXPECT_EQ(model.GetSubNodeID(Find(model, "D"), TCFString("H.TXT")), Find(model, "D/h.txt"));
    EXPECT_EQ(model.GetSubNodeID(Find(model, "A"), TCFString("h.txt")), -1) << "only inside the folder";
    // The count starts at 1 and covers the folder's own items, not the rows: D is the root's
    // second item although it stands in row 5.
    EXPECT_EQ(model.FindNthSubnode(0, 2), Find(model, "D"));
}

TEST_F(DiscTree, MoveChecks)
{
    struct Case {
        std::vector<std::string> moved;
        std::string target;
        bool allowed;
    };
    // The cases cover the ways a move can go wrong: a folder ending up inside itself, a target
    // that is no folder, and two items of one name in the target. One bad item refuses the whole
    // group.
    const Case cases[] = {
        {{"A"}, "A/B", false},    // into its own child
        {{"A"}, "A/B/C", false},  // into a deeper descendant
        {{"A"}, "A", false},      // into itself
        {{"A/B"}, "D", true},
        {{"A/g.txt"}, "f.txt", false},         // a file is no target
        {{"D/f.txt"}, "", false},              // the root holds that name already
        {{"f.txt", "D/f.txt"}, "A/B", false},  // two of one name
        {{"A/B", "D/h.txt"}, "", true},
        {{"D", "A/B/C"}, "A", true},
        {{"A/B", "D"}, "A/B/C", false},  // one of them holds the target
    };
    for (const Case& c : cases) {
        std::vector<int32_t> nodes;
        for (const std::string& path : c.moved)
            nodes.push_back(Find(model, path));
        const int32_t target = c.target.empty() ? 0 : Find(model, c.target);
        EXPECT_EQ(model.CanMove(nodes, target), c.allowed) << c.moved.front() << " -> " << c.target;
    }
}

TEST_F(DiscTree, AFolderNeverMovesBelowItself)
{
    EXPECT_EQ(model.MoveNode(Find(model, "A"), Find(model, "A/B/C")), -1);
    // MoveNodes is not asked for a result here, so the refusal is judged by the tree: A/B/C is
    // still in place and the root still has A, D and f.txt.
    model.MoveNodes({Find(model, "A")}, Find(model, "A/B"));
    EXPECT_THAT(Rows(model), ::testing::Contains("A/B/C"));
    EXPECT_EQ(builder.GetNumSubnodes(builder.GetRoot()), 3);
}

TEST_F(DiscTree, MovingTwoItemsOfOneFolderBringsBoth)
{
    // All rows are looked up before anything moves. With two more files under A, D goes from row 5
    // to row 7, so a row number from before the call can't be used after it.
    model.MoveNodes({Find(model, "D/f.txt"), Find(model, "D/h.txt")}, Find(model, "A"));
    const auto rows = Rows(model);
    EXPECT_THAT(rows, ::testing::IsSupersetOf({"A/f.txt", "A/h.txt", "D", "f.txt"}));
    EXPECT_THAT(rows, ::testing::Not(::testing::Contains("D/f.txt")));
    // MoveNode gives the item's new row, or -1 when it refuses, as in the test above.
    const int32_t moved = model.MoveNode(Find(model, "A/B"), Find(model, "D"));
    EXPECT_EQ(PathOf(model, moved), "D/B");
    EXPECT_THAT(Rows(model), ::testing::Contains("D/B/C")) << "a folder keeps its open state and contents";
}

TEST_F(DiscTree, AShallowCloseKeepsInnerFoldersOpenADeepOneDoesNot)
{
    // This row number can be kept throughout, because opening and closing A changes only the rows
    // below it.
    const int32_t a = Find(model, "A");
    model.CloseNode(a, false);
    EXPECT_THAT(Rows(model), ::testing::Not(::testing::Contains("A/B")));
    model.OpenNode(a, false, false);
    EXPECT_THAT(Rows(model), ::testing::Contains("A/B/C"));
    // The deep close also forgets that B was open, so opening A again shows B without C.
    model.CloseNode(a, true);
    model.OpenNode(a, false, false);
    EXPECT_THAT(Rows(model), ::testing::Contains("A/B"));
    EXPECT_THAT(Rows(model), ::testing::Not(::testing::Contains("A/B/C")));
    // Rebuilds the rows from the builder. A is still open afterwards, so the state can't be kept
    // in the rows alone.
    model.RefreshHierarchy(0);
    EXPECT_THAT(Rows(model), ::testing::Contains("A/B")) << "open flags live in the builder";
}

TEST_F(DiscTree, HiddenItemsHaveNoRowWhileHidden)
{
    CISODir* d = builder.GetRoot()->GetSubDir(builder.GetRoot()->FindMacName(TCFString("D")));
    // Index 1 is the folder's first item, here f.txt. Index 0, used further down, means the folder
    // itself.
    ASSERT_EQ(builder.SetIsInvisible(d, 1, true), 0);
    model.RefreshHierarchy(0);
    model.SetShowHiddenFiles(false);
    EXPECT_THAT(Rows(model), ::testing::Not(::testing::Contains("D/f.txt")));
    // A hidden item still counts: h.txt stays number 2 although f.txt before it has no row.
    EXPECT_EQ(model.FindNthSubnode(Find(model, "D"), 2), Find(model, "D/h.txt")) << "builder index 2";
    model.SetShowHiddenFiles(true);
    EXPECT_THAT(Rows(model), ::testing::Contains("D/f.txt"));

    // A hidden folder that was opened and closed comes back once it is visible again.
    ASSERT_EQ(builder.SetIsInvisible(d, 0, true), 0);
    model.RefreshHierarchy(0);
    // D is marked hidden but hidden items are being shown at this point, so it still has a row to
    // find, close and open.
    model.CloseNode(Find(model, "D"), false);
    model.OpenNode(Find(model, "D"), false, false);
    ASSERT_EQ(builder.SetIsInvisible(d, 0, false), 0);
    model.SetShowHiddenFiles(false);
    EXPECT_THAT(Rows(model), ::testing::Contains("D"));
}

TEST_F(DiscTree, RemovingAFolderTakesItsRowsAndItsTree)
{
    model.RemoveNode(Find(model, "A"), false);
    EXPECT_THAT(Rows(model), ::testing::ElementsAre("D", "D/f.txt", "D/h.txt", "f.txt"));
    EXPECT_EQ(builder.FindNode(nullptr, TCFString("A")), nullptr);
    // Five rows are left, 0 to 4, so this asks for row 9, which must throw and not be ignored.
    EXPECT_THROW(model.RemoveNode(-1 + model.GetNumVisibleNodes() + 5, false), LException);
}

// An empty disc of that naming with a first folder made and opened: its root.
void StartDisc(CISOBuilder& builder, CISOBuilderManager& model, uint8_t naming)
{
    // The naming is set while the builder is still empty. The root is opened at the end, since
    // folders added later have a row only if it is open.
    builder.SetNaming(naming);
    model.ShowRoot();
    int32_t node = -1;
    EXPECT_EQ(model.NewContainerNode(node, TCFString()), 1) << "the first one makes the disc";
    model.OpenNode(0, false, false);
}

TEST(ISOBuilderManager, NewFoldersGetNumberedNames)
{
    struct Case {
        uint8_t naming;
        std::vector<std::string> names;
    };
    const std::string base = "untitled folder";
    // The numbering depends on the naming: with long names the second folder gets 2, with level 1
    // names it gets 1.
    const Case cases[] = {
        {kISONamingLong, {base, base + " 2", base + " 3"}},
        {kISONamingLevel1, {base, base + " 1", base + " 2"}},
    };
    for (const Case& c : cases) {
        CISOBuilder builder;
        CISOBuilderManager model(nullptr, &builder);
        StartDisc(builder, model, c.naming);
        int32_t node = 0;
        EXPECT_EQ(model.GetNodeMacName(0), TCFString("Untitled Disc"));
        for (const std::string& expected : c.names) {
            // The argument works both ways: it takes the row to add to and gives back the row of
            // the new folder. Without the reset, the next folder would be added relative to the
            // last one and not to the root.
            node = 0;
            model.NewContainerNode(node, TCFString());
            ASSERT_GE(node, 0);
            EXPECT_EQ(model.GetNodeMacName(node).UTF8(), expected) << int(c.naming);
        }
    }
    CISOBuilder builder;
    CISOBuilderManager model(nullptr, &builder);
    StartDisc(builder, model, kISONamingLong);
    int32_t node = 0;
    for (int i = 0; i < 10; ++i) {
        node = 0;
        model.NewContainerNode(node, TCFString("New"));
    }
    // The first folder is plain "New" and the second takes number 2, so the tenth ends in 10. A
    // name that was passed in gets its number without a space.
    EXPECT_EQ(model.GetNodeMacName(node), TCFString("New10"));
}

// A disc "Disc" of files whose bytes are their names, shown with its root open.
void DiscOfFiles(CISOBuilder& builder, CISOBuilderManager& model, std::initializer_list<const char*> names)
{
    builder.SetNaming(kISONamingJoliet);
    // A failed ASSERT leaves this helper but not the test that called it, which then goes on with
    // an incomplete disc.
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("Disc")), 0);
    for (const char* name : names)
        ASSERT_EQ(builder.AddMemoryFile(builder.GetRoot(), TCFString(name), Bytes(name)), 0);
    model.ShowRoot();
    model.OpenNode(0, false, false);
}

TEST(ISOBuilderManager, PreflightCountsClashes)
{
    TempFolder temp;
    CISOBuilder builder;
    CISOBuilderManager model(nullptr, &builder);
    DiscOfFiles(builder, model, {"b", "c"});
    // These files are never written to the folder; the check works from the names alone.
    auto spec = [&](const char* name) { return TFSSpec::FromPOSIXPath((temp / name).string()); };
    // No clash gives 0 and more than one gives -1. A single clash gives the place of that item in
    // the list, counted from 1: "c" is the third of a, x, c.
    const std::pair<std::vector<TFSSpec>, int32_t> cases[] = {
        {{spec("a"), spec("b"), spec("c")}, -1},
        {{spec("a"), spec("x"), spec("c")}, 3},
        {{spec("a"), spec("x")}, 0},
    };
    for (const auto& [specs, expected] : cases)
        EXPECT_EQ(model.PreflightInsertion(specs, 0), expected);
}

TEST(ISOBuilderManager, AnItemOfTheSameNameGoesOnlyOnceTheNewOneIsIn)
{
    TempFolder temp;
    WriteText(temp / "a.txt", "new bytes");
    CISOBuilder builder;
    CISOBuilderManager model(nullptr, &builder);
    DiscOfFiles(builder, model, {"a.txt", "b.txt"});

    // Onto the row of b.txt: it goes beside it, into the root.
    int32_t node = Find(model, "b.txt");
    // The row goes in as the place to add at and comes back as the row of the new item.
    model.DoAddFSSpec(TFSSpec::FromPOSIXPath((temp / "a.txt").string()), node);
    EXPECT_EQ(PathOf(model, node), "a.txt");
    EXPECT_THAT(Rows(model), ::testing::UnorderedElementsAre("a.txt", "b.txt"));
    tISO9660Node info;
    ASSERT_EQ(builder.GetNodeInfo(nullptr, TCFString("a.txt"), info), 0);
    // "new bytes" has 9 bytes, while the old item held its own name, 5 bytes, so the length tells
    // which of the two is on the disc.
    EXPECT_EQ(info.dataLength, 9);

    // An add that fails keeps the item it would have replaced, and leaves nothing else behind.
    WriteText(temp / "gone" / "a.txt", "vanishes");
    // The file is removed once its spec exists, so the add is given a path with nothing behind it.
    const TFSSpec gone = TFSSpec::FromPOSIXPath((temp / "gone" / "a.txt").string());
    std::filesystem::remove(temp / "gone" / "a.txt");
    node = 0;
    model.DoAddFSSpec(gone, node);
    EXPECT_THAT(Rows(model), ::testing::UnorderedElementsAre("a.txt", "b.txt"));
    ASSERT_EQ(builder.GetNodeInfo(nullptr, TCFString("a.txt"), info), 0);
    EXPECT_EQ(info.dataLength, 9);
    // Counted in the builder, because something left over there need not show as a row.
    EXPECT_EQ(builder.GetNumSubnodes(builder.GetRoot()), 2);
}

TEST(ISOBuilderManager, TheFirstFolderOnAnEmptyDiscBecomesItsRoot)
{
    TempFolder temp;
    WriteText(temp / "Photos" / "one.jpg", "1");
    // Without control the folder itself becomes the root: row 0 is Photos and its file is the only
    // row below. With control a new "Untitled Disc" is the root and Photos goes into it as row 1.
    for (bool control : {false, true}) {
        CISOBuilder builder;
        builder.SetNaming(kISONamingJoliet);
        CISOBuilderManager model(nullptr, &builder);
        model.ShowRoot();
        int32_t node = -1;
        model.AddFSSpec(TFSSpec::FromPOSIXPath((temp / "Photos").string()), node, control);
        const auto rows = Rows(model);
        if (control) {
            EXPECT_EQ(model.GetNodeMacName(0), TCFString("Untitled Disc"));
            EXPECT_THAT(rows, ::testing::Contains("Photos"));
            EXPECT_EQ(node, 1);
        } else {
            EXPECT_EQ(model.GetNodeMacName(0), TCFString("Photos"));
            EXPECT_THAT(rows, ::testing::ElementsAre("one.jpg"));
            EXPECT_EQ(node, 0);
        }
    }
}

// Appends the sectors to a file in the order in which the builder hands them over. The file is
// closed when the object is destroyed, so it must go out of scope before others read the image.
class ImageFile : public CSectorSink {
public:
    explicit ImageFile(const std::filesystem::path& path) : fOut(path, std::ios::binary) {}
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        fOut.write(reinterpret_cast<const char*>(sectors.data()),
                   static_cast<std::streamsize>(sectors.size()));
    }

private:
    std::ofstream fOut;
};

TEST(ISOBuilderManager, EditsReachTheImageAsTheListShowsThem)
{
    TempFolder temp;
    WriteText(temp / "src" / "notes.txt", "some notes\n");
    WriteText(temp / "src" / "Music" / "song.mp3", "not really music");
    WriteText(temp / "src" / "draft.txt", "to be removed");
    WriteBytes(temp / "src" / "data.bin", RandomBytes(5000));
    CISOBuilder builder;
    CISOBuilderManager model(nullptr, &builder);
    StartDisc(builder, model, kISONamingJoliet);
    int32_t node = 0;
    for (const char* name : {"notes.txt", "Music", "draft.txt", "data.bin"}) {
        node = 0;
        model.DoAddFSSpec(TFSSpec::FromPOSIXPath((temp / "src" / name).string()), node);
        ASSERT_GE(node, 0) << name;
    }
    // Opened so that the files inside have rows; otherwise they would be missing from the set
    // collected below.
    model.OpenNode(Find(model, "Music"), false, false);
    model.MoveNodes({Find(model, "data.bin")}, Find(model, "Music"));
    model.RemoveNode(Find(model, "draft.txt"), true);
    // Goes past the manager straight to the builder, so the names and then the rows have to be
    // brought up to date before the list is read again.
    ASSERT_EQ(builder.Rename(builder.GetRoot(), builder.GetRoot()->FindMacName(TCFString("notes.txt")),
                             TCFString("Read Me.txt")),
              0);
    builder.UpdateNames(nullptr, true);
    model.RefreshHierarchy(0);

    std::map<std::string, std::filesystem::path> expected;  // path on the disc -> where its bytes came from
    expected["Read Me.txt"] = temp / "src" / "notes.txt";
    expected["Music/song.mp3"] = temp / "src" / "Music" / "song.mp3";
    expected["Music/data.bin"] = temp / "src" / "data.bin";
    std::set<std::string> files;
    for (int32_t i = 1; i < model.GetNumVisibleNodes(); ++i)
        if (!model.IsContainer(i))
            files.insert(PathOf(model, i));
    std::set<std::string> wanted;
    for (const auto& [path, from] : expected)
        wanted.insert(path);
    // Stops here if the list is already wrong, since the image is judged against the same set of
    // paths.
    ASSERT_EQ(files, wanted);

    const auto image = temp / "disc.iso";
    {
        // The scope closes the file, so all its bytes are on disk before isoinfo and 7z open it.
        ImageFile sink(image);
        builder.PrepareToBuild(nullptr);
        builder.Build(sink, nullptr);
    }
    // Reads the Joliet names and prints one full path to a line. Searching up to the line end
    // keeps a longer name from matching.
    const std::string listing = ShellOutput("isoinfo -J -f -i " + Quoted(image.string()));
    for (const auto& [path, from] : expected)
        EXPECT_THAT(listing, ::testing::HasSubstr("/" + path + "\n")) << listing;
    EXPECT_THAT(listing, ::testing::Not(::testing::HasSubstr("draft")));
    const auto out = temp / "out";
    ASSERT_EQ(Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + "").status, 0);
    // Compares the bytes as well as the names, which catches an item that was moved or renamed but
    // points at the wrong data.
    for (const auto& [path, from] : expected)
        EXPECT_EQ(ReadBytes(out / path), ReadBytes(from)) << path;
    EXPECT_FALSE(std::filesystem::exists(out / "draft.txt"));
}

}  // namespace

namespace {

std::vector<std::string> SortedRows(CISOBuilderManager& model, CFileListSortedView& view)
{
    std::vector<std::string> rows;
    // A row past the end gives -1, which ends the loop. Unlike Rows, this list starts with the
    // root, shown as an empty path.
    for (int32_t row = 0; view.GetNodeIDAt(row, true) >= 0; ++row)
        rows.push_back(PathOf(model, view.GetNodeIDAt(row, true)));
    return rows;
}

TEST(FileListSortedView, FoldersKeepTheirContentsBelowThemInEitherOrder)
{
    CISOBuilder builder;
    CISOBuilderManager model(nullptr, &builder);
    // The names are chosen so that plain text order would fail: 9 must come before 10, and the
    // capital F must not matter.
    DiscOfFiles(builder, model, {"file 10", "File 9", "b"});
    CISODir* sub = nullptr;
    ASSERT_EQ(builder.AddDirectory(builder.GetRoot(), TCFString("a folder"), nullptr, &sub), 0);
    ASSERT_EQ(builder.AddMemoryFile(sub, TCFString("z"), Bytes("z")), 0);
    ASSERT_EQ(builder.AddMemoryFile(sub, TCFString("y"), Bytes("y")), 0);
    model.RefreshHierarchy(0);
    model.OpenNode(Find(model, "a folder"), false, false);

    CFileListSortedView view(model);
    EXPECT_THAT(SortedRows(model, view),
                ::testing::ElementsAre("", "a folder", "a folder/y", "a folder/z", "b", "File 9", "file 10"));
    view.SetSortOrderReversed(true);
    // Reversing turns the order round among the items of each folder, while a folder still stands
    // above its contents and the root stays first.
    EXPECT_THAT(SortedRows(model, view),
                ::testing::ElementsAre("", "file 10", "File 9", "b", "a folder", "a folder/z", "a folder/y"));
    EXPECT_EQ(view.GetIndexForNodeID(Find(model, "b"), true), 3);
    EXPECT_EQ(view.GetNodeIDAt(99, true), -1);

    // A removed row is noticed by the count; the rest keeps its order.
    model.RemoveNode(Find(model, "File 9"), false);
    EXPECT_THAT(SortedRows(model, view),
                ::testing::ElementsAre("", "file 10", "b", "a folder", "a folder/z", "a folder/y"));
    // A row that doesn't exist gives -1, as a position past the end does in the other direction.
    EXPECT_EQ(view.GetIndexForNodeID(99, true), -1);
}

}  // namespace
