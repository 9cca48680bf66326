/*
 * Narrows the chooser's question step by step, from a path to an item to a file with its Finder
 * information. The default answers accept everything except invisible items.
 */
#include "core/types/CNavigationFilter.h"

#include "core/LException.h"
#include "core/Log.h"

bool CNavigationFilter::FileAccepted(const TFSSpec&, const FInfo&)
{
    return true;
}

bool CNavigationFilter::AcceptDirectories()
{
    return true;
}

bool CNavigationFilter::AcceptInvisibles()
{
    return false;
}

bool CNavigationFilter::FileAcceptedNoInfo(const TFSSpec& file)
{
    FInfo info;
    if (UFSSpec::GetFinderInfo(file, info) != 0)
        info = FInfo();
    return FileAccepted(file, info);
}

bool CNavigationFilter::ObjectFilter(const TFSSpec& item)
{
    try {
        if (!item.IsValid())
            return true;
        if (item.IsInvisible() && !AcceptInvisibles())
            return false;
        // Asked after visibility, so an invisible folder stays hidden even when folders are
        // accepted.
        if (item.IsFolder())
            return AcceptDirectories();
        return FileAcceptedNoInfo(item);
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool CNavigationFilter::ShouldShow(const std::string& path)
{
    // FromPOSIXPath runs before ObjectFilter's own handler is entered, so its failures need this
    // one.
    try {
        return ObjectFilter(TFSSpec::FromPOSIXPath(path));
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
