// The editable tree, the name rules and the small records of the builders.

#include "builders/CBBArray.h"
#include "builders/CHFSBuilder.h"
#include "builders/CISOBuilder.h"
#include "builders/ISOConfiguration.h"
#include "builders/UISOBuilder.h"
#include "builders/UPartitionMap.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A node is addressed by its folder and an index: a null folder means the root, index 0 is the
// folder itself and its children count from 1. The steps share one tree, so the later checks
// depend on the file that is moved out of Folder halfway through.
TEST(ISOTree, NodesAreAddressedByFolderAndIndex)
{
    CISOBuilder builder;
    EXPECT_EQ(builder.GetRoot(), nullptr);
    // An empty name is refused, so the named call below is still the one that makes the root.
    EXPECT_EQ(builder.AddDirectory(nullptr, TCFString()), kErrParam);
    CISODir* root = nullptr;
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("My Disc"), nullptr, &root), 0);
    EXPECT_EQ(builder.GetRoot(), root);
    CISODir* folder = nullptr;
    // The same call with a null parent now adds a child, because a root exists.
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("Folder"), nullptr, &folder), 0);
    EXPECT_EQ(builder.AddDirectory(nullptr, TCFString("Folder")), kErrDuplicateName);
    ASSERT_EQ(builder.AddMemoryFile(folder, TCFString("file.txt"), {1, 2, 3}), 0);

    tISO9660Node node;
    // Index 0 gives the folder's own node. For the root this is the one case here with a null
    // parent.
    ASSERT_EQ(builder.GetNodeInfo(nullptr, 0, node), 0);
    EXPECT_EQ(node.dir, root);
    EXPECT_EQ(node.parent, nullptr);
    ASSERT_EQ(builder.GetNodeInfo(nullptr, 1, node), 0);
    EXPECT_EQ(node.dir, folder);
    EXPECT_EQ(node.parent, root);
    EXPECT_EQ(node.index, 1);
    EXPECT_TRUE(node.flags & kISONodeIsFolder);
    ASSERT_EQ(builder.GetNodeInfo(folder, TCFString("file.txt"), node), 0);
    // A file's node has no directory object, which tells it apart from the folder node above.
    EXPECT_EQ(node.dir, nullptr);
    EXPECT_EQ(node.dataLength, 3);
    // Folder holds one file, so index 2 is just past its end. That is reported as a missing file,
    // not as a bad parameter.
    EXPECT_EQ(builder.GetNodeInfo(folder, 2, node), kErrFileNotFound);
    // Levels count from 1 at the root: the root is 1, Folder is 2, and file.txt inside it is 3.
    EXPECT_EQ(builder.GetLevel(nullptr, 0), 1);
    EXPECT_EQ(builder.GetLevel(folder, 1), 3);

    // Unique ids survive moves; every change counts.
    const uint32_t id = builder.GetUniqueID(folder, 1);
    const uint32_t changes = builder.GetWriteCount();
    ASSERT_EQ(builder.MoveNode(folder, 1, nullptr, TCFString("moved.txt")), 0);
    EXPECT_GT(builder.GetWriteCount(), changes);
    // The index is looked up instead of assumed, since the move puts the file among the root's
    // other children. It must be above 0, as 0 would address the root itself.
    const int32_t moved = root->FindMacName(TCFString("moved.txt"));
    ASSERT_GT(moved, 0);
    EXPECT_EQ(builder.GetUniqueID(nullptr, moved), id);
    EXPECT_EQ(builder.MoveNode(nullptr, 1, folder, TCFString()), kErrParam);  // a folder into itself
    EXPECT_EQ(builder.SetUserFlags(nullptr, moved, 0x55), 0);
    int32_t flags = 0;
    EXPECT_EQ(builder.GetUserFlags(nullptr, moved, flags), 0);
    EXPECT_EQ(flags, 0x55);

    CISODir* found = nullptr;
    int32_t index = 0;
    ASSERT_EQ(builder.ResolvePath(nullptr, TCFString("moved.txt"), &found, &index), 0);
    EXPECT_EQ(found, root);
    EXPECT_EQ(index, moved);
    EXPECT_EQ(builder.ResolvePath(nullptr, TCFString("Folder/none"), &found, &index), kErrFileNotFound);
    // The file was moved out of Folder earlier, so removing Folder leaves exactly that one child
    // in the root.
    EXPECT_EQ(builder.Remove(nullptr, TCFString("Folder")), 0);
    EXPECT_EQ(builder.GetNumSubnodes(nullptr), 1);
    // This source leaves the buffer it is handed untouched, so the import finds no volume in it.
    // The import reports that by throwing, and ErrorOf turns the exception into a code to compare.
    EXPECT_EQ(ErrorOf([&] {
                  tISOScannerInfo info;
                  class Nothing : public CSessionSource {
                      void ReadBlocks(int64_t, int64_t, std::span<uint8_t>) override {}
                  } source;
                  builder.Import(source, info);
              }),
              kErrNotISOImage);
}

// The disk tree mixes plain files, a hidden file, a file to be skipped, a good link, a broken link
// and two links that lead back to an ancestor. What cannot be added must turn up in the unresolved
// list instead of failing the whole call.
TEST(ISOTree, FilesFromDiskAndLinks)
{
    TempFolder work;
    WriteText(work / "tree" / "a.txt", "a");
    WriteText(work / "tree" / ".hidden", "h");
    WriteText(work / "tree" / ".DS_Store", "skip");
    fs::create_symlink(work / "tree" / "a.txt", work / "tree" / "link.txt");
    fs::create_symlink(work / "nowhere", work / "tree" / "dangling");
    fs::create_directories(work / "tree" / "sub");
    // Both links point at the folder that contains sub, so following either one would enter sub
    // again without end.
    fs::create_directory_symlink(work / "tree", work / "tree" / "sub" / "loop one");
    fs::create_directory_symlink(work / "tree", work / "tree" / "sub" / "loop two");
    CISOBuilder builder;
    std::vector<TFSSpec> unresolved;
    TCFString used;
    // With no name given, the folder's own name is used and handed back through the last argument.
    // The builder is still empty, so the folder becomes the root.
    ASSERT_EQ(builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath((work / "tree").string()), nullptr, true,
                                 &unresolved, &used),
              0);
    EXPECT_EQ(used, TCFString("tree"));
    // The folder has six entries on disk. The .DS_Store file is skipped and the dangling link is
    // unresolved, which leaves four.
    EXPECT_EQ(builder.GetNumSubnodes(nullptr), 4);  // a.txt, .hidden, link.txt, sub
    // The links back up are left out, not followed for ever.
    EXPECT_EQ(builder.GetRoot()->GetSubDir(builder.GetRoot()->FindMacName(TCFString("sub")))->GetNumItems(),
              0);
    // The three are the dangling link and the two loops. The size is asserted first because the
    // next line indexes into the list.
    ASSERT_EQ(unresolved.size(), 3u);
    EXPECT_EQ(unresolved[0].GetName(), TCFString("dangling"));
    EXPECT_TRUE(builder.IsInvisible(nullptr, builder.GetRoot()->FindMacName(TCFString(".hidden"))));
    // The root already has an a.txt, so adding the same file again under that name must fail
    // instead of replacing the first.
    const TCFString name("a.txt");
    EXPECT_EQ(
        builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath((work / "tree" / "a.txt").string()), &name, true),
        kErrDuplicateName);
    CISODir* dir = nullptr;
    int32_t index = 0;
    ASSERT_TRUE(builder.GetRoot()->FindFSSpec(TFSSpec::FromPOSIXPath((work / "tree" / "a.txt").string()), dir,
                                              index));
    // Verify looks at the disk when it is called: the same node passes while a.txt exists and
    // fails once it is removed. An index outside the folder gives kErrParam, so the two failures
    // can be told apart.
    EXPECT_EQ(builder.Verify(dir, index), 0);
    fs::remove(work / "tree" / "a.txt");
    EXPECT_EQ(builder.Verify(dir, index), kErrFileNotFound);
    EXPECT_EQ(builder.Verify(dir, 99), kErrParam);
}

// Runs `work` where file permissions bind: in a child that has given up the superuser's rights when
// the tests run as root. Answers what `work` answered.
std::string WherePermissionsBind(const std::function<std::string()>& work)
{
    // An ordinary user is already bound by permission bits, so no child process is needed.
    if (geteuid() != 0)
        return work();
    int pipe[2] = {-1, -1};
    if (::pipe(pipe) != 0)
        return "no pipe";
    // The child gets a copy of the memory, so it can run the closure with all its captures.
    // Nothing it changes comes back to the parent; the text sent through the pipe is its only
    // result.
    const pid_t child = fork();
    if (child == 0) {
        // This text is what the parent receives if giving up the rights fails, so the caller's
        // checks then fail with a readable reason.
        std::string said = "could not become nobody";
        // The order matters: once setuid has given up the superuser's rights, the process may no
        // longer change its groups. Supplementary groups go first, since one left over could still
        // grant access.
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)
            said = work();
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], said.data(), said.size());
        // Leaving with _exit skips exit handlers and the flushing of stdio buffers copied from the
        // parent, which would otherwise print the test output twice. It also keeps the child from
        // running on into the remaining tests.
        _exit(0);
    }
    ::close(pipe[1]);
    // The parent had to close its own copy of the write end first. While any copy is open, the
    // read loop never sees the end of the data and would hang.
    std::string said;
    char buffer[512];
    // The pipe is drained before waiting for the child. The other way round, a child blocked on a
    // full pipe and a parent waiting for its exit would hold each other up.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return said;
}

// A folder that cannot be listed fails the add, naming it, and leaves the tree as it was: its files
// would otherwise be missing from the disc without a word.
TEST(ISOTree, AFolderThatCannotBeListedIsNamedAndNotAddedInPart)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    WriteText(tree / "before.txt", "kept\n");
    WriteText(tree / "sub" / "readable.txt", "x\n");
    WriteText(tree / "sub" / "locked" / "inside.txt", "never seen\n");
    // The child may run as another user, who must be able to list and enter the temporary folder
    // to reach the tree at all. Without this the add would fail at the wrong folder.
    fs::permissions(work.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // With no rights left, even the owner cannot list the folder. The superuser still could, which
    // is why the work below goes through WherePermissionsBind.
    fs::permissions(tree / "sub" / "locked", fs::perms::none);
    // As the disc's root, and into a disc that has one: what is left of the tree is said after the '|'.
    for (const bool asRoot : {true, false}) {
        const std::string said = WherePermissionsBind([&] {
            CISOBuilder builder;
            // This early answer has no '|'. The search below then finds nothing, npos + 1 wraps to
            // 0, and the whole text "no root" is compared with "0 items", so the test fails as it
            // should.
            if (!asRoot && builder.AddDirectory(nullptr, TCFString("Disc")) != 0)
                return std::string("no root");
            std::string message;
            // The exception has to be caught here, since it cannot cross from the child process to
            // the parent. Only its message travels.
            try {
                builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath(tree.string()), nullptr, true);
            } catch (const LException& failure) {
                message = failure.GetErrorString().UTF8();
            }
            const CISODir* root = builder.GetRoot();
            return message + "|" + (root ? std::to_string(root->GetNumItems()) + " items" : "no root");
        });
        EXPECT_NE(said.find("“" + (tree / "sub" / "locked").string() + "” cannot be read"), std::string::npos)
            << said;
        // The text after the last '|' is the state of the tree. The readable before.txt and
        // readable.txt must not remain either: a new root is gone altogether, and an existing root
        // is still empty.
        EXPECT_EQ(said.substr(said.rfind('|') + 1), asRoot ? "no root" : "0 items") << said;
    }
    // The rights are given back so that the folder can be listed and deleted when the temporary
    // tree is cleared away.
    fs::permissions(tree / "sub" / "locked", fs::perms::owner_all);
}

// CheckName both judges a name and applies it. An accepted name, adjusted to the naming mode,
// becomes the node's name; a refused one leaves the old name in place.
TEST(ISOTree, CheckNameFollowsTheNamingMode)
{
    struct Case {
        uint8_t naming;
        const char* wanted;
        bool accepted;
        const char* result;
    };
    // The long Joliet name has 70 characters and is cut to 64, so it ends in "0123". For level 1,
    // "long file name.text" gets underscores for spaces and capitals, then is cut to eight and
    // three characters: LONG_FIL.TEX. A colon is refused, not replaced.
    const Case cases[] = {
        {kISONamingJoliet, "fine name.txt", true, "fine name.txt"},
        {kISONamingJoliet, "bad*name", false, ""},
        {kISONamingJoliet, "0123456789012345678901234567890123456789012345678901234567890123456789", true,
         "0123456789012345678901234567890123456789012345678901234567890123"},
        {kISONamingLevel1, "with:colon", false, ""},
        {kISONamingLevel1, "long file name.text", true, "LONG_FIL.TEX"},
        {kISONamingLong, "Keeps Case.txt", true, "Keeps Case.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        // A new builder for each case keeps old.txt at index 1 and keeps one case's rename from
        // affecting the next.
        CISOBuilder builder;
        builder.SetNaming(c.naming);
        ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("root")), 0);
        ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("old.txt"), {}), 0);
        TCFString name(c.wanted);
        EXPECT_EQ(builder.CheckName(nullptr, 1, name, true), c.accepted);
        TCFString now;
        builder.GetName(nullptr, 1, now);
        EXPECT_EQ(now, c.accepted ? TCFString(c.result) : TCFString("old.txt"));
    }
}

// The alerts object stands in for the user: its fields hold the answers to give and record what
// was asked. The answers are changed between the calls to take CheckName down each branch.
TEST(ISOTree, CheckNameAsksThroughTheAlerts)
{
    struct Alerts : CISONameAlerts {
        bool PromptsForExtensionChange() override { return true; }
        // Answering false means the old extension stays.
        bool AskForChangingExtension(const TCFString&, const TCFString&) override { return keepNew; }
        bool RefuseJolietName(const TCFString&, UniChar c) override
        {
            badChar = c;
            return refuse;
        }
        void ReportNameRefused(int16_t message, const TCFString&) override { reported = message; }
        bool keepNew = false;
        bool refuse = true;
        UniChar badChar = 0;
        int16_t reported = 0;
    } alerts;
    // The alerts are set on the class, not on one builder, and are held by pointer. They must be
    // detached before this local object goes out of scope, which the last line of the test does.
    CISOBuilder::SetNameAlerts(&alerts);
    CISOBuilder builder;
    builder.SetNaming(kISONamingLong);
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("root")), 0);
    ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("clip.mpg"), {}), 0);
    ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("other.mpg"), {}), 0);
    TCFString name("movie.avi");
    // The name is passed by reference and corrected in place: the node was clip.mpg, so
    // "movie.avi" comes back as "movie.mpg".
    EXPECT_TRUE(builder.CheckName(nullptr, 1, name, false));
    EXPECT_EQ(name, TCFString("movie.mpg"));  // the user kept the old extension
    name = TCFString("other.mpg");
    // The second file in the root already has this name, so the rename is refused and a message
    // number is reported.
    EXPECT_FALSE(builder.CheckName(nullptr, 1, name, false));
    EXPECT_EQ(alerts.reported, 3);
    builder.SetNaming(kISONamingJoliet);
    name = TCFString("a?b");
    EXPECT_FALSE(builder.CheckName(nullptr, 1, name, false));
    EXPECT_EQ(alerts.badChar, u'?');
    EXPECT_EQ(alerts.reported, 2);
    alerts.refuse = false;
    // The same name is now let through, but the forbidden character is not kept: each '?' becomes
    // '_', so the stored Joliet name is "a_b".
    EXPECT_TRUE(builder.CheckName(nullptr, 1, name, false));
    tISO9660Node node;
    ASSERT_EQ(builder.GetNodeInfo(nullptr, 1, node), 0);
    EXPECT_EQ(node.jolietName, TCFString("a_b"));
    CISOBuilder::SetNameAlerts(nullptr);
}

TEST(ISONames, RulesByTable)
{
    struct Level1 {
        const char* name;
        bool dos;
        bool valid;
    };
    // Each row changes one thing: a one-digit version passes and a two-digit one does not, nine
    // characters before the dot or four after it are too many, and lower case or a second dot is
    // refused. The hyphen is valid only when the DOS flag is set.
    for (const Level1& c : std::initializer_list<Level1>{{"README.TXT", false, true},
                                                         {"README.TXT;1", false, true},
                                                         {"README.TXT;12", false, false},
                                                         {"NINECHARS.TXT", false, false},
                                                         {"A.TEXT", false, false},
                                                         {"lower.txt", false, false},
                                                         {"A-B.TXT", false, false},
                                                         {"A-B.TXT", true, true},
                                                         {"TWO.DOTS.X", false, false},
                                                         {"", false, false}}) {
        EXPECT_EQ(IsISODFileName(TCFString(c.name), c.dos), c.valid) << c.name;
    }
    TCFString base, extension;
    // Accents are dropped, letters are capitalised and the space becomes '_'. The two parts are
    // then cut separately: CREME_BRULEE to eight characters and RECIPE to three.
    CreateISOName(TCFString("Crème brûlée.recipe"), base, extension, false);
    EXPECT_EQ(base, TCFString("CREME_BR"));
    EXPECT_EQ(extension, TCFString("REC"));
    // The comparison ignores case, a version suffix and a trailing dot.
    EXPECT_TRUE(EqualISOName(TCFString("readme.txt;1"), TCFString("README.TXT")));
    EXPECT_TRUE(EqualISOName(TCFString("FOLDER."), TCFString("folder")));
    EXPECT_FALSE(EqualISOName(TCFString("A.TXT"), TCFString("B.TXT")));

    uint16_t bad = 0;
    EXPECT_TRUE(IsValidJolietName(TCFString("Ünïcödé 日本.txt"), &bad));
    EXPECT_FALSE(IsValidJolietName(TCFString("a?b"), &bad));
    EXPECT_EQ(bad, uint16_t('?'));
    // The limit is 64 characters, so 65 is the shortest length that must fail.
    EXPECT_FALSE(IsValidJolietName(TCFString(std::string(65, 'x')), &bad));
    // The cut is taken from the base, not the end: of 90 characters the ten of ".extension" stay,
    // which leaves room for 54 of the 80 letters.
    const TCFString cut = MacToJolietName(TCFString(std::string(80, 'n') + ".extension"));
    EXPECT_EQ(cut.Length(), 64);
    EXPECT_TRUE(cut.Ref().endsWith(".extension"));
    EXPECT_EQ(MacToJolietName(TCFString("a/b:c")), TCFString("a_b_c"));
    // A pair of surrogates is never cut in half.
    const QString emoji = QString(63, 'e') + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units after 63 letters, 65 in all. Cutting at 64 would leave half
    // a pair, so the whole emoji goes and 63 remain.
    EXPECT_EQ(MacToJolietName(TCFString(emoji)).Length(), 63);

    unsigned char text[256];
    // The field is ten bytes: six letters, two spaces and two nulls. The padding is trimmed, and
    // the first byte of the result holds the length, 6.
    CopyISOToPString("VOLUME  \0\0", text, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "VOLUME");
    EXPECT_TRUE(IsJolietEscape("%/E"));
    EXPECT_TRUE(IsJolietEscape("%/@"));
    EXPECT_FALSE(IsJolietEscape("%/F"));

    HFSUniStr255 name;
    TCFString("Aé").HFSUniStr(name);
    HFSUniStr255BE stored;
    // Assigning to the stored form writes each 16-bit value high byte first, whatever the host's
    // order. The length 2 becomes 00 02 and é becomes 00 E9, which is why single bytes are
    // checked.
    stored = name;
    EXPECT_EQ(stored.length[1], 2);
    EXPECT_EQ(stored.unicode[0], 0);
    EXPECT_EQ(stored.unicode[1], 'A');
    EXPECT_EQ(stored.unicode[2], 0x00);
    EXPECT_EQ(stored.unicode[3], 0xE9);
    const HFSUniStr255 back = stored;
    EXPECT_EQ(TCFString(back), TCFString("Aé"));
}

// Both settings are changed before the record is taken, so that finding them in the second builder
// shows they were carried over.
TEST(ISOTree, ConfigurationRecordRoundTripsThroughFileOrder)
{
    CISOBuilder builder;
    builder.SetNaming(kISONamingDOS);
    builder.SetAppendVersionNumbers(false);
    tISOBuilderConfiguration config;
    builder.GetConfiguration(config, false);
    std::vector<uint8_t> file(config.bytes.begin(), config.bytes.end());
    // The flip works in place on the buffer. The record is in host order in memory, so it has to
    // be flipped back before a builder can take it.
    ASSERT_EQ(FlipISOConfiguration(kISODefaultsID, file, platform::FlipDirection::kToFile), 0);
    platform::BigEndianReader r(file);
    EXPECT_EQ(r.U32(), kISOConfigurationSignature);
    EXPECT_EQ(r.U16(), kISOConfigurationVersion);
    EXPECT_EQ(r.U8(), kISONamingDOS);
    ASSERT_EQ(FlipISOConfiguration(kISODefaultsID, file, platform::FlipDirection::kToHost), 0);
    tISOBuilderConfiguration back;
    std::copy(file.begin(), file.end(), back.bytes.begin());
    CISOBuilder other;
    ASSERT_EQ(other.SetConfiguration(back), 0);
    EXPECT_EQ(other.GetNaming(), kISONamingDOS);
    EXPECT_FALSE(other.GetAppendVersionNumbers());
    // The text starts out non-empty, so finding it empty afterwards proves that the call wrote to
    // it.
    TCFString session("x");
    EXPECT_EQ(CISOBuilder::GetSessionNameFromConfResource(back, session), 0);
    EXPECT_TRUE(session.IsEmpty());
    // This record was never filled in by a builder, and both readers must refuse it instead of
    // taking its contents as settings.
    tISOBuilderConfiguration junk;
    EXPECT_EQ(CISOBuilder::GetSessionNameFromConfResource(junk, session), kErrParam);
    EXPECT_EQ(other.SetConfiguration(junk), kErrParam);
}

TEST(ISOTree, PartitionMapBlocks)
{
    // The map is two blocks of 2048 bytes, or eight sectors of 512. The filler makes any byte that
    // is not written show up in the checks below.
    std::vector<uint8_t> map(2 * 2048, 0xAA);
    const unsigned char name[] = "\x04Test";
    UPartitionMap::CreatePartitionMap(map, name, 0, 10, 1000, nullptr, 2);
    platform::BigEndianReader ddm(std::span<const uint8_t>(map).first(512));
    EXPECT_EQ(ddm.U16(), 0x4552);
    EXPECT_EQ(ddm.U16(), 512);
    // The total is counted in 512-byte sectors: 8 for the map, 10 of offset and 1000 for the
    // volume, 1018 in all.
    EXPECT_EQ(ddm.U32(), 8u + 10 + 1000);
    platform::BigEndianReader self(std::span<const uint8_t>(map).subspan(512, 512));
    EXPECT_EQ(self.U16(), 0x504D);
    self.Skip(2);
    // The map's own entry says there are two entries, and that the map starts at sector 1 and runs
    // for 7 sectors, the eight less the one in front.
    EXPECT_EQ(self.U32(), 2u);
    EXPECT_EQ(self.U32(), 1u);
    EXPECT_EQ(self.U32(), 7u);
    platform::BigEndianReader hfs(std::span<const uint8_t>(map).subspan(1024, 512));
    hfs.Skip(8);
    // The volume starts after the map and the offset: 8 + 10 = 18.
    EXPECT_EQ(hfs.U32(), 18u);
    EXPECT_EQ(hfs.U32(), 1000u);
    const auto nameField = hfs.Bytes(32);
    // The name came in with a length byte in front. The entry's field holds only the characters.
    EXPECT_EQ(std::string(nameField.begin(), nameField.begin() + 4), "Test");
    const auto type = hfs.Bytes(32);
    EXPECT_EQ(std::string(type.begin(), type.begin() + 9), "Apple_HFS");
    // Three sectors are in use, 3 * 512 = 1536 bytes. The rest must be cleared, not left with the
    // filler.
    EXPECT_TRUE(std::all_of(map.begin() + 1536, map.end(), [](uint8_t b) { return b == 0; }));
    tBootCode boot;
    EXPECT_EQ(ErrorOf([&] { UPartitionMap::CreatePartitionMap(map, nullptr, 0, 0, 1, &boot, 2); }),
              kErrUnimplemented);
    // Three blocks would need 6144 bytes, and the buffer holds 4096.
    EXPECT_EQ(ErrorOf([&] { UPartitionMap::CreatePartitionMap(map, nullptr, 0, 0, 1, nullptr, 3); }),
              kErrParam);
}

TEST(ISOTree, BlockArrayMovesItems)
{
    CBBArray rows(4, 3);
    for (int32_t i = 1; i <= 7; ++i)
        rows.Add(&i);
    EXPECT_EQ(rows.GetNumItems(), 7);
    // Indexes count from 1, and the second argument is where the item ends up, not the item it is
    // put in front of. Value 1 therefore lands sixth, after 6 and before 7.
    EXPECT_TRUE(rows.MoveItemToIndex(1, 6));
    std::vector<int32_t> order;
    for (int32_t i = 1; i <= 7; ++i) {
        int32_t v = 0;
        ASSERT_TRUE(rows.Retrieve(&v, i));
        order.push_back(v);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 4, 5, 6, 1, 7}));
    int32_t v = 0;
    // Index 8 is just past the seven items and index 0 is before the first; both are answered with
    // false.
    EXPECT_FALSE(rows.GetArrayItem(&v, 8));
    EXPECT_FALSE(rows.MoveItemToIndex(0, 2));
}

TEST(ISOTree, HFSBuilderKeepsItsSettingsAndRefusesToWrite)
{
    CHFSBuilder builder;
    EXPECT_EQ(builder.GetTargetFileSystem(), 1);
    EXPECT_EQ(ErrorOf([&] { builder.SetFileSystemType(5); }), kErrParam);
    builder.SetIsHybrid(true);
    EXPECT_EQ(builder.GetFileSystemType(), CHFSBuilder::kHFSPlusHybrid);
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("Photos")), 0);
    CISODir* programs = nullptr;
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("Programs"), nullptr, &programs), 0);
    ASSERT_EQ(builder.AddMemoryFile(programs, TCFString("setup program.exe"), {1}), 0);
    // The naming is changed after the files were added, so the autorun path must use the names as
    // they are under the current mode.
    builder.SetNaming(kISONamingLevel1);
    // With true, the path is followed through the tree and rebuilt from the disc names with
    // backslashes: "setup program.exe" becomes SETUP_PR.EXE. With false, as further down, the text
    // is kept unchanged.
    builder.SetWindowsAutorunAppPath(TCFString("Programs/setup program.exe"), true);
    EXPECT_EQ(builder.GetWindowsAutorunAppPath(), TCFString("PROGRAMS\\SETUP_PR.EXE"));
    builder.SetWindowsAutorunAppPath(TCFString("as is.exe"), false);
    EXPECT_EQ(builder.GetWindowsAutorunAppPath(), TCFString("as is.exe"));
    EXPECT_EQ(ErrorOf([&] { builder.PrepareToBuild(nullptr); }), kErrUnimplemented);

    std::vector<uint8_t> text;
    UISOBuilder::ExportText(text, builder);
    const std::string listing(text.begin(), text.end());
    // The listing indents by two spaces a level, so Programs under the root has two and its file
    // four. A folder's name ends in a slash.
    EXPECT_NE(listing.find("  Programs/"), std::string::npos) << listing;
    EXPECT_NE(listing.find("    setup program.exe"), std::string::npos) << listing;
    UISOBuilder::ExportChangedNames(text, builder);
    const std::string changed(text.begin(), text.end());
    // The path on the left is made of the original names and leaves out the root's own name; the
    // right side is only the node's name on the disc.
    EXPECT_NE(changed.find("/Programs/setup program.exe -> SETUP_PR.EXE"), std::string::npos) << changed;
}
