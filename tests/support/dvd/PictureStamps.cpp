/*
 * Runs the picture-stamps script, found beside the test disc script, and reads the verdict from
 * its summary line.
 */
#include "support/dvd/PictureStamps.h"

#include "support/Shell.h"
#include "support/dvd/TestDisc.h"

std::string PictureStampReport(const std::filesystem::path& sourceVob, const std::filesystem::path& copyVob)
{
    const std::filesystem::path script = TestDiscScript().parent_path() / "picture-stamps";
    return ShellOutput("python3 " + Quoted(script.string()) + " --against " + Quoted(sourceVob.string()) +
                       " " + Quoted(copyVob.string()));
}

bool StampsKept(const std::string& report)
{
    // The comma and space before the zero keep "12 stamps, 10 wrong" from matching.
    return report.find(" stamps, 0 wrong\n") != std::string::npos;
}
