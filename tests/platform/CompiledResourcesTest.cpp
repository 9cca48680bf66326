/*
 * Checks the lookups of numbered strings, error texts and whole files against a resource file
 * built while the tests run. The fixture's SetUp calls MountTestResources, which on its first call
 * writes the texts, compiles them and registers the result; later tests reuse that one mount until
 * the program ends. The lookups take only a number or a path, so they depend on the mount being in
 * place before a test body starts.
 */
#include "platform/Resources.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QLibraryInfo>
#include <QResource>

#include <gmock/gmock.h>

#include <thread>

namespace {

// Compiles text files with Qt's own resource compiler and mounts them where the program's compiled-in
// resources are found, so that the lookups read them exactly as they read their own.
class TestResources {
public:
    TestResources()
    {
        // The doubled backslash puts a backslash and an n into the file, not a line break. The
        // entries also cover an empty line, a CR LF ending and a last line without an ending.
        WriteText(fFolder / "strings/9001.txt", "# A comment is not an entry\n"
                                                "First\n"
                                                "Second line\\nafter a break\n"
                                                "\n"
                                                "Fourth, after an empty third\r\n"
                                                "# trailing comment\n"
                                                "Fifth without a line break");
        WriteText(fFolder / "str/9002.txt", "One text\n");
        WriteText(fFolder / "errors/-9003.txt", "The disc is full.\\nUse another one.\n");
        WriteText(fFolder / "index.qrc", "<RCC><qresource>"
                                         "<file>strings/9001.txt</file>"
                                         "<file>str/9002.txt</file>"
                                         "<file>errors/-9003.txt</file>"
                                         "</qresource></RCC>");
        const std::string rcc =
            QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath).toStdString() + "/rcc";
        // With --binary, rcc writes a file that can be registered at run time instead of C++
        // source. Changing to the folder first lets the command use bare file names.
        ShellOutput("cd " + Quoted(fFolder.Path()) + " && " + Quoted(rcc) +
                    " --binary -o test.rcc index.qrc");
        fMounted = QResource::registerResource(fFile);
    }
    // The destructor body runs before the members are destroyed, so the resource is unregistered
    // while fFolder still exists.
    ~TestResources() { QResource::unregisterResource(fFile); }

    bool Mounted() const { return fMounted; }

private:
    // Must stay declared before fFile, whose initializer uses it.
    TempFolder fFolder;
    QString fFile = QString::fromStdString(fFolder / "test.rcc");
    bool fMounted = false;
};

void MountTestResources()
{
    // A function-local static is built once, on the first call. If mounting failed, the assertion
    // below fails in SetUp and GoogleTest skips the test body.
    static const TestResources resources;
    ASSERT_TRUE(resources.Mounted());
}

class CompiledResources : public testing::Test {
protected:
    void SetUp() override { MountTestResources(); }
};

using CompiledResourcesThread = CompiledResources;

TEST_F(CompiledResources, StringListEntriesAreOneBasedAndSkipComments)
{
    using platform::GetIndexedString;
    EXPECT_EQ(platform::CountIndexedStrings(9001), 5);
    EXPECT_EQ(GetIndexedString(9001, 1), QString("First"));
    EXPECT_EQ(GetIndexedString(9001, 2), QString("Second line\nafter a break"));
    // An empty line is an entry of its own: it gives an empty string, not nullopt, and keeps its
    // number.
    EXPECT_EQ(GetIndexedString(9001, 3), QString(""));
    EXPECT_EQ(GetIndexedString(9001, 4), QString("Fourth, after an empty third"));
    EXPECT_EQ(GetIndexedString(9001, 5), QString("Fifth without a line break"));
    // With five entries the valid indexes are 1 to 5, so 0 and 6 are the nearest misses on either
    // side.
    for (const int32_t index : {0, -1, 6, 65536})
        EXPECT_EQ(GetIndexedString(9001, index), std::nullopt) << index;
    EXPECT_EQ(GetIndexedString(9999, 1), std::nullopt);
    EXPECT_EQ(platform::CountIndexedStrings(9999), 0);
}

TEST_F(CompiledResources, SingleStringsAndErrorTexts)
{
    EXPECT_EQ(platform::GetSingleString(9002), QString("One text"));
    EXPECT_EQ(platform::GetSingleString(9999), std::nullopt);
    EXPECT_EQ(platform::GetErrorText(-9003), QString("The disc is full.\nUse another one."));
    EXPECT_EQ(platform::GetErrorText(-9004), std::nullopt);
    const auto file = platform::GetCompiledFile("str/9002.txt");
    ASSERT_TRUE(file);
    // The whole file comes back byte for byte with its line break, which GetSingleString took off
    // above.
    EXPECT_EQ(std::string(file->begin(), file->end()), "One text\n");
}

TEST_F(CompiledResourcesThread, ReadersShareTheCache)
{
    std::vector<std::thread> readers;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&wrong] {
            // 1 + i % 5 runs through the indexes 1 to 5. Two missing results would compare equal,
            // so a further lookup checks that there is a value at all.
            for (int i = 0; i < 200; ++i)
                if (platform::GetIndexedString(9001, 1 + i % 5) !=
                        platform::GetIndexedString(9001, 1 + i % 5) ||
                    !platform::GetIndexedString(9001, 1 + i % 5))
                    ++wrong;
        });
    for (std::thread& reader : readers)
        reader.join();
    // Read only after each thread has been joined, so the count is final.
    EXPECT_EQ(wrong, 0);
}

}  // namespace
