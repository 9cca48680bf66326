// The marker in a temporary folder is a file anyone who can write the folder may have changed. Whatever
// it says, a marker that is not ours counts as alive (its folder is never swept), ours counts as alive,
// and a marker taken for a running process names it by a plain process number that is running now.
#include "dvdcopy/QuilvarTempFolders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsProcessNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string ours = QuilvarTempFolders::MarkerText();
    static const std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
    Require(QuilvarTempFolders::MarkerOwnerAlive(ours));
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::istringstream fields(text);
    std::string tag;
    fields >> tag;
    const bool alive = QuilvarTempFolders::MarkerOwnerAlive(text);
    if (tag != "quilvar-copy")
        Require(alive);

    // The input's first word as the process of a marker of this boot, with that process's own start.
    std::string pid;
    std::istringstream(text) >> pid;
    if (pid.empty())
        return 0;
    const std::string stat = FirstLine("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    std::string start;
    if (close != std::string::npos) {
        std::istringstream after(stat.substr(close + 1));
        for (int n = 3; n <= 22 && after >> start; ++n) {
        }
    }
    const std::string marker =
        "quilvar-copy " + pid + " " + (start.empty() ? "0" : start) + " " + boot + "\n";
    if (QuilvarTempFolders::MarkerOwnerAlive(marker))
        Require(IsProcessNumber(pid) && !start.empty());
    return 0;
}
