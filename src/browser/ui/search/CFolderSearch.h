#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "media/convert/UMediaConvertedItems.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A search of folder trees by name, walked a slice at a time on the main event loop so that typing never
// waits for it. An entry matches when its name holds the text, compared without regard to case; the
// text is only ever compared as it is, never read as a pattern. Hidden entries and what lies in hidden
// folders are left out, links are listed but not followed, and a walk stays on the volume of its root.
class CFolderSearch {
public:
    // Which entries a search keeps besides the name: everything, or files of one kind of content.
    enum Kind : int32_t { kEverything = 0, kPictures = 1, kMovies = 2, kMusic = 3, kDocuments = 4 };
    // Found paths; the search then goes on unless it finished.
    using Found = std::function<void(const std::vector<std::string>& paths, bool finished)>;

    // Entries looked at in one slice of the event loop.
    static constexpr int kEntriesPerSlice = 400;

    CFolderSearch();
    CFolderSearch(const CFolderSearch&) = delete;
    CFolderSearch& operator=(const CFolderSearch&) = delete;

    // Starts searching `roots` in place of any earlier search, which then tells nothing more. An empty
    // text searches nothing and finishes at once.
    void Start(const std::vector<std::string>& roots, const QString& text, Kind kind, Found found);
    void Stop();
    bool IsRunning() const { return fTimer.isActive(); }

    static bool NameMatches(const QString& name, const QString& text);
    static bool KindMatches(const std::filesystem::path& path, bool isFolder, Kind kind);

private:
    void Slice();
    bool NextEntry(std::vector<std::string>& found);

    struct Level {
        std::filesystem::directory_iterator entries;
    };
    QTimer fTimer;
    std::vector<std::string> fRoots;
    size_t fNextRoot = 0;
    uint64_t fDevice = 0;
    std::vector<Level> fLevels;
    // The program's own folders, passed over with all they hold.
    std::unique_ptr<UMediaConvertedItems::OwnFolders> fOwnFolders;
    QString fText;
    Kind fKind = kEverything;
    Found fFound;
};
