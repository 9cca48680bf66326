#pragma once

#include "core/types/TFSSpec.h"
#include "core/types/UFSSpec.h"

#include <string>

// Decides which items a chooser shows and which files of a folder, a drag or a list a caller takes.
// A filter answers one question per item and keeps no state.
class CNavigationFilter {
public:
    virtual ~CNavigationFilter() = default;

    virtual bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo);
    virtual bool AcceptDirectories();
    virtual bool AcceptInvisibles();
    // Reads the file's Finder information (all zero when it cannot be read) and asks FileAccepted.
    virtual bool FileAcceptedNoInfo(const TFSSpec& file);
    // Invisible items only when AcceptInvisibles, folders when AcceptDirectories, files when
    // FileAccepted. Never throws: a failure in any of them hides the item.
    virtual bool ObjectFilter(const TFSSpec& item);
    // The chooser's question, by path; ObjectFilter on the item.
    virtual bool ShouldShow(const std::string& path);
};
