// The desktop entry that the install puts in the applications folder: the desktop's own checker takes
// it, and the kinds of file it claims are only those the program opens, each known to the desktop's
// type database by a name that the program takes.
#include "app/CVeskoDoc.h"
#include "disc/UDiscImage.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QFile>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string CompiledText(const char* name)
{
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The claimed types of the entry's MimeType line.
std::vector<std::string> ClaimedTypes(const std::string& entry)
{
    std::istringstream lines(entry);
    std::vector<std::string> types;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("MimeType=", 0) != 0)
            continue;
        std::istringstream list(line.substr(9));
        for (std::string type; std::getline(list, type, ';');)
            if (!type.empty())
                types.push_back(type);
    }
    return types;
}

// The suffixes of "*.suffix" globs, by type, in a globs2 file of the type database.
void ReadGlobs(const fs::path& globs2, std::map<std::string, std::set<std::string>>& suffixes)
{
    std::ifstream in(globs2);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string glob = line.substr(second + 1, line.find(':', second + 1) - second - 1);
        if (glob.rfind("*.", 0) == 0)
            suffixes[line.substr(first + 1, second - first - 1)].insert(glob.substr(2));
    }
}

TEST(DesktopEntry, IsValidAndClaimsOnlyDiscImagesAndProjectFiles)
{
    const std::string entry = CompiledText(":/desktop/quilvar.desktop");
    ASSERT_FALSE(entry.empty());
    TempFolder work;
    const fs::path entryFile = work.Path() / "quilvar.desktop";
    std::ofstream(entryFile) << entry;
    if (Shell("command -v desktop-file-validate").status == 0) {
        EXPECT_EQ(ShellOutput("desktop-file-validate " + Quoted(entryFile.string()) + " 2>&1"), "");
    }

    // The program's own type, defined by the package the install puts beside the entry, as the
    // desktop's database compiler reads it.
    std::map<std::string, std::set<std::string>> suffixes;
    if (Shell("command -v update-mime-database").status == 0) {
        fs::create_directories(work.Path() / "mime/packages");
        std::ofstream(work.Path() / "mime/packages/quilvar.xml")
            << CompiledText(":/desktop/quilvar-mime.xml");
        ASSERT_EQ(Shell("update-mime-database " + Quoted((work.Path() / "mime").string())).status, 0);
        ReadGlobs(work.Path() / "mime/globs2", suffixes);
        EXPECT_EQ(suffixes["application/x-quilvar-project"],
                  std::set<std::string>{CVeskoDoc::ProjectSuffix().toStdString()});
    }
    if (!fs::exists("/usr/share/mime/globs2"))
        GTEST_SKIP() << "the desktop's type database is not installed";
    ReadGlobs("/usr/share/mime/globs2", suffixes);

    std::set<std::string> opened{CVeskoDoc::ProjectSuffix().toStdString()};
    for (const std::string_view suffix : UDiscImage::DiskImageSuffixes())
        opened.emplace(suffix);
    const std::vector<std::string> claimed = ClaimedTypes(entry);
    EXPECT_THAT(claimed, testing::Contains("application/x-quilvar-project"));
    EXPECT_THAT(claimed, testing::Contains("application/x-cd-image"));
    for (const std::string& type : claimed) {
        // Each claimed type is named by a suffix that the program opens: a folder has none at all.
        const std::set<std::string>& names = suffixes[type];
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return opened.count(name) > 0;
        })) << type;
    }
}

}  // namespace
