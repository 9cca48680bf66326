#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

// Decides which files a folder expansion adds; folders are not passed to it.
class CFolderContentsFilter {
public:
    virtual ~CFolderContentsFilter() = default;
    virtual bool Accept(const TFSSpec& file) = 0;
};

// Turns dropped items (files, folders, volumes, project bundles) into the media files a project takes.
// Each operation rewrites the list in place on the caller's thread; an expanded item is replaced, at its
// place, by what it expands into.
struct UFolderContents {
    static constexpr int32_t kMaxAudioItems = 9999;
    static constexpr int32_t kFolderDepth = 4;  // the dropped folder and 3 levels below it
    static constexpr int32_t kUnlimitedDepth = 999;
    static constexpr int64_t kMinTitleVOBSize = 16384;
    static constexpr int32_t kMaxAVSequences = 99;

    // Replaces each run of files of one VOB set by the set's first segment.
    static void CollapseVOBSegments(std::vector<TFSSpec>& list, bool sort);
    // Replaces project bundles by their asset files.
    static void ExpandIDVDProjects(std::vector<TFSSpec>& list);
    // The contents of one folder, with the folders of projects and video discs expanded.
    static void GetFolderContentsWithSpecialCase(const TFSSpec& folder, std::vector<TFSSpec>& out);
    // Replaces video-disc folders and volumes by their stream files; `description` (when given) gets the
    // name of the first volume expanded.
    static void ExpandVideoFolders(std::vector<TFSSpec>& list, TCFString* description);
    // Appends the files under a folder, recursively. kErrUserCanceled when the user cancels.
    static void ExpandFilesInFolderWithSpecialCase(const TFSSpec& folder, int32_t depth, int32_t maxDepth,
                                                   int32_t maxCount, std::vector<TFSSpec>& out,
                                                   bool includeBundles, bool includeInvisible,
                                                   CFolderContentsFilter* filter);
    // Replaces the list by the files it stands for; true when it held exactly one item and that was an
    // audio CD that was expanded. A cancel (kErrUserCanceled) leaves the list as it was.
    static bool ExpandAudioFSSpecList(std::vector<TFSSpec>& list, bool expandFolders, bool includeBundles,
                                      bool includeInvisible, CFolderContentsFilter* filter);

private:
    static void CheckForCancel();
};
