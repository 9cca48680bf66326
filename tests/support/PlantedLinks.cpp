/*
 * Plants symbolic links that share one bait file, then checks the bait's text and each link. The
 * bait has a temporary folder of its own, so a listing of the writer's folder shows the links
 * alone. Nothing is repaired between checks, so damage stays visible to later ones.
 */
#include "support/PlantedLinks.h"

#include <system_error>

namespace {

constexpr const char* kBaitText = "the user's own file, which no writer may touch\n";

}  // namespace

// fBait is built from fBaitFolder, so the folder has to stay declared before it in the class.
PlantedLinks::PlantedLinks(const std::filesystem::path& folder, std::vector<std::string> names)
    : fBait(fBaitFolder / "bait"), fFolder(folder), fNames(std::move(names))
{
    WriteText(fBait, kBaitText);
    for (const std::string& name : fNames)
        std::filesystem::create_symlink(fBait, fFolder / name);
}

PlantedLinks::PlantedLinks(const std::filesystem::path& folder, const std::string& target)
    : PlantedLinks(folder, UsualAsideNames(target))
{
}

std::vector<std::string> PlantedLinks::UsualAsideNames(const std::string& target)
{
    return {"." + target + ".partial", "." + target + ".tmp",   target + ".tmp", "." + target + ".new",
            target + ".partial",       "." + target + ".split", target + ".part"};
}

::testing::AssertionResult PlantedLinks::Untouched() const
{
    if (ReadText(fBait) != kBaitText)
        return ::testing::AssertionFailure() << "the bait was written through a link";
    for (const std::string& name : fNames) {
        std::error_code error;
        const std::filesystem::path link = fFolder / name;
        // symlink_status looks at the link itself, where status would follow it to the bait. A
        // regular file renamed over the link, or a link removed, fails here.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)))
            return ::testing::AssertionFailure() << name << " is no longer the planted link";
        if (std::filesystem::read_symlink(link, error) != fBait)
            return ::testing::AssertionFailure() << name << " points elsewhere";
    }
    return ::testing::AssertionSuccess();
}
