#pragma once

#include "audio/items/ISoundItemFileFinder.h"
#include "core/types/CNavigationFilter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Finds the sound files of a project that were moved or renamed while it was closed. There is no way
// from an id to a path here, so the file is looked for around where it was: in its old folder's tree,
// then in its parent's and grandparent's, never leaving its volume and never following a link, and only
// so far. What is not found the user is told about, and may locate. A movie is looked for the same way,
// told of in its own words and chosen among movies.
class CSoundItemFileFinder : public ISoundItemFileFinder {
public:
    static constexpr int16_t kMissingFileAlert = 604;   // ^0 the file's name
    static constexpr int16_t kMissingMovieAlert = 605;  // ^0 the movie's file name
    static constexpr int16_t kLocateItem = 1;
    static constexpr int16_t kGoOnItem = 2;
    // The code of the chooser's kind, and the prompts of locating a named file and of choosing one.
    static constexpr uint32_t kChooserCode = 4261;
    static constexpr int32_t kLocatePrompt = 4262;  // ^0 the file's name
    static constexpr int32_t kChoosePrompt = 4263;
    static constexpr int32_t kLocateMoviePrompt = 4264;  // ^0 the movie's file name

    // The files a movie's chooser offers; the window layer that knows movies gives it. Without one the
    // chooser offers every file.
    void SetMovieFilter(std::unique_ptr<CNavigationFilter> filter) { fMovieFilter = std::move(filter); }

    struct Bounds {
        int levelsUp = 2;  // the old folder's parent and grandparent
        int64_t entries = 50000;
        std::chrono::milliseconds time{2000};
    };
    struct Search {
        std::optional<std::string> path;  // the regular file with that id, on that device
        int64_t entriesSeen = 0;
        bool bounded = false;  // stopped by the bounds before it was found
    };
    // Looks for the regular file of inode `fileID` on `device` (0: the device of the old folder, or of
    // its nearest existing ancestor) around `lastPath`, the file's absolute path when it was last seen.
    static Search FindByID(const std::string& lastPath, uint64_t device, uint64_t fileID,
                           const Bounds& bounds);

    std::optional<TFSSpec> ResolveFileID(const MissingSoundFile& missing) override;
    bool AskUserToLocate(const MissingSoundFile& missing, uint32_t fileType, TFSSpec& chosen) override;
    bool AskUserForFile(TFSSpec& chosen, uint32_t fileType) override;

private:
    // Offers the files of `filter`, or every sound file the program reads without one.
    bool Choose(TFSSpec& chosen, const TCFString& prompt, const std::string& startFolder,
                CNavigationFilter* filter = nullptr);

    std::unique_ptr<CNavigationFilter> fMovieFilter;
    CNavigationFilter fAnyFile;
};
