/*
 * Checks CPreferenceDomain against real files, with Python's plistlib as the independent reader
 * and writer of the format. Changes enter through Set, stay pending and go to the file at
 * Synchronize; the tests then judge the result from outside with PythonView, ReadText and
 * Leftovers, and from inside with Copy. Except for the named domains, each test uses a test.plist
 * in its own temporary folder, declared before the domain so that it outlives it.
 */
#include "core/prefs/CPreferenceDomain.h"

#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What Python makes of a domain file: its keys and values, sorted.
std::string PythonView(const fs::path& file)
{
    // Keys are unique, so sorting never compares values of different types, and the text does not
    // depend on the key order in the file. print adds the newline that the expected strings end
    // with.
    return ShellOutput("python3 -c " +
                       Quoted("import plistlib, sys\n"
                              "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                              "print(sorted((k, type(v).__name__, v) for k, v in d.items()))\n") +
                       " " + Quoted(file.string()));
}

// Looks at one level only and in no particular order, which is enough for callers that just expect
// an empty list.
std::vector<std::string> Leftovers(const fs::path& folder, const std::string& keep)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != keep)
            names.push_back(entry.path().filename());
    }
    return names;
}

}  // namespace

TEST(CPreferenceDomain, SavedValuesAreWhatPythonReads)
{
    const TempFolder folder;
    const fs::path file = folder / "test.plist";
    CPreferenceDomain domain(file);
    domain.Set("number", platform::PlistValue(int64_t(5)));
    domain.Set("text", platform::PlistValue("Grüße"));
    domain.Set("flag", platform::PlistValue(true));
    // A key set and cleared again before the first save must not reach the file.
    domain.Set("gone", platform::PlistValue(1));
    domain.Set("gone", std::nullopt);
    ASSERT_EQ(domain.Synchronize(), kNoErr);
    EXPECT_EQ(PythonView(file), "[('flag', 'bool', True), ('number', 'int', 5), ('text', 'str', 'Grüße')]\n");
    // Written aside and renamed: nothing else is left in the folder.
    EXPECT_THAT(Leftovers(folder.Path(), "test.plist"), testing::IsEmpty());
}

TEST(CPreferenceDomain, ReadsWhatPythonWrites)
{
    const TempFolder folder;
    const fs::path file = folder / "test.plist";
    // 2**40 does not fit in 32 bits, and 2.5 is exact in binary, so plain equality works below.
    // The doubled backslashes leave the escapes to Python, which keeps a real zero byte out of the
    // command line.
    ShellOutput("python3 -c " +
                Quoted("import plistlib, sys\n"
                       "plistlib.dump({'n': 2**40, 'r': 2.5, 'b': False, 'd': b'\\x00\\x01', 's': 'x'},"
                       " open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)\n") +
                " " + Quoted(file.string()));
    CPreferenceDomain domain(file);
    EXPECT_FALSE(domain.WasDamaged());
    EXPECT_EQ(*domain.Copy("n")->Integer(), int64_t(1) << 40);
    EXPECT_EQ(*domain.Copy("r")->Real(), 2.5);
    EXPECT_EQ(*domain.Copy("b")->Boolean(), false);
    EXPECT_EQ(*domain.Copy("d")->Data(), (platform::PlistData{0, 1}));
    EXPECT_FALSE(domain.Copy("missing"));
}

// A file that cannot be used reads as empty and stays as it is until there is something to save; then the
// new file replaces it and the old one is kept beside it.
TEST(CPreferenceDomain, DamagedFileGivesNothingAndIsKeptAside)
{
    const std::string valid = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1"
                              "</integer></dict></plist>";
    // The garbage holds a zero byte, so its length of 21 is given; without it the string would end
    // after 19 bytes. The wrong root is well-formed but has an array where a dictionary is needed.
    const std::pair<const char*, std::string> damages[] = {
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"garbage", std::string("\x01\xFFnot a list at all\x00\x7F", 21)},
        {"wrong root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
        {"binary cut short", "bplist00\xD1\x01\x02"},
    };
    for (const auto& [name, content] : damages) {
        SCOPED_TRACE(name);
        const TempFolder folder;
        const fs::path file = folder / "test.plist";
        WriteText(file, content);
        {
            // The inner scope destroys the domain before the files are compared below.
            CPreferenceDomain domain(file);
            EXPECT_TRUE(domain.WasDamaged());
            EXPECT_FALSE(domain.Copy("a"));
            EXPECT_EQ(domain.Synchronize(), kNoErr);
            EXPECT_EQ(ReadText(file), content);  // nothing to save: left alone

            domain.Set("b", platform::PlistValue(2));
            ASSERT_EQ(domain.Synchronize(), kNoErr);
            EXPECT_FALSE(domain.WasDamaged());
        }
        EXPECT_EQ(ReadText(file.string() + ".damaged"), content);
        // Only the new key is there: nothing is salvaged from the damaged content, not even from
        // the truncated list.
        EXPECT_EQ(PythonView(file), "[('b', 'int', 2)]\n");
    }
}

// A write that fails keeps the changes, and the next write that can succeed does.
TEST(CPreferenceDomain, FailedSaveDoesNotStopTheNextOne)
{
    const TempFolder folder;
    const fs::path file = folder / "test.plist";
    CPreferenceDomain domain(file);
    domain.Set("kept", platform::PlistValue(7));
    fs::create_directory(file);  // in the way of the rename
    // A file cannot be renamed onto a directory, so the save reports an error while the value
    // stays both readable and pending.
    EXPECT_NE(domain.Synchronize(), kNoErr);
    EXPECT_TRUE(domain.HasPendingChanges());
    EXPECT_EQ(*domain.Copy("kept")->Integer(), 7);

    // Removes the directory only if it is empty and throws otherwise, so the failed save must have
    // put nothing inside.
    fs::remove(file);
    EXPECT_EQ(domain.Synchronize(), kNoErr);
    EXPECT_FALSE(domain.HasPendingChanges());
    EXPECT_EQ(PythonView(file), "[('kept', 'int', 7)]\n");
    EXPECT_THAT(Leftovers(folder.Path(), "test.plist"), testing::IsEmpty());
}

// Two programs that share a domain keep each other's settings: a save replaces only the keys it changed.
TEST(CPreferenceDomain, SavesMergeWithWhatAnotherProcessWrote)
{
    const TempFolder folder;
    const fs::path file = folder / "test.plist";
    CPreferenceDomain domain(file);
    domain.Set("shared", platform::PlistValue(1));
    ASSERT_EQ(domain.Synchronize(), kNoErr);
    // Only this key is pending now, since "shared" was saved as 1. The later save must therefore
    // leave the child's 4 alone instead of writing the old 1 back.
    domain.Set("mine", platform::PlistValue(2));

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        CPreferenceDomain other(file);
        other.Set("theirs", platform::PlistValue(3));
        other.Set("shared", platform::PlistValue(4));
        // _exit skips destructors and exit handlers, so the child does not clean up its copies of
        // the parent's folder and domain or run further tests.
        _exit(other.Synchronize() == kNoErr ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure the child's save is complete before the parent merges with it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);

    ASSERT_EQ(domain.Synchronize(), kNoErr);
    EXPECT_EQ(PythonView(file), "[('mine', 'int', 2), ('shared', 'int', 4), ('theirs', 'int', 3)]\n");
    // The save also brings the other process's key into this domain's memory.
    EXPECT_EQ(*domain.Copy("theirs")->Integer(), 3);
}

TEST(CPreferenceDomain, DomainsAreFilesOfTheConfigurationFolder)
{
    const fs::path folder = CPreferenceDomain::Folder();
    EXPECT_EQ(folder, fs::path(getenv("XDG_CONFIG_HOME")) / "Quilvar");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(CPreferenceDomain::Named(TCFString("some.domain")).GetPath(),
              (folder / "some.domain.plist").string());
    // A name with a path meaning could lead out of the folder. Such a domain has no path and still
    // accepts Set, but its save fails.
    for (const char* bad : {"", "..", "a/b"}) {
        CPreferenceDomain& domain = CPreferenceDomain::Named(TCFString(bad));
        EXPECT_EQ(domain.GetPath(), "") << bad;
        domain.Set("x", platform::PlistValue(1));
        EXPECT_EQ(domain.Synchronize(), kErrFileNotFound);
    }
}

TEST(CPreferenceDomainThread, ReadsWritesAndSavesFromManyThreads)
{
    const TempFolder folder;
    const fs::path file = folder / "test.plist";
    CPreferenceDomain domain(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own key, so it must read back exactly what it just set, whatever the
        // others set or save meanwhile. The index is captured by value because the loop goes on
        // changing it.
        threads.emplace_back([&domain, t] {
            const std::string key = "thread " + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                domain.Set(key, platform::PlistValue(i));
                const auto seen = domain.Copy(key);
                if (!seen || *seen->Integer() != i)
                    ADD_FAILURE() << key << " lost its value " << i;
                // Saves at 0, 50, 100 and 150, so they overlap with the other threads' changes.
                if (i % 50 == 0)
                    domain.Synchronize();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Values after 150 may still be pending once the threads end; this save must bring all four
    // keys to 199.
    ASSERT_EQ(domain.Synchronize(), kNoErr);
    EXPECT_EQ(PythonView(file),
              "[('thread 0', 'int', 199), ('thread 1', 'int', 199), ('thread 2', 'int', 199), "
              "('thread 3', 'int', 199)]\n");
}
