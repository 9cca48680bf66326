#pragma once

// The model behind the copy settings sheet: a working copy of the job settings, the titles of all
// sources grouped in categories for the titles table, and the tracks menu of one title. Clicks on a
// category, a title or a track become changes of the custom title selection here.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "dvdcopy/QuilvarSettings.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CQuilvarCache;
class QAction;
class QMenu;

// Marks of a track item: none, a check for one of several chosen tracks, a diamond for the only one.
enum : int32_t { kTrackMarkNone = 0, kTrackMarkCheck = 18, kTrackMarkDiamond = 19 };

// Marks and enables the items of `available`'s tracks, from item `firstItem` (1-based) on. With
// `single` the items are only marked, never re-enabled; else the last chosen track cannot be unchosen.
template <typename Track>
void SetupTrackItemMarks(QMenu& menu, int32_t firstItem, const QuilvarTrackList<Track>& selected,
                         const QuilvarTrackList<Track>& available, bool single);
// Applies the chosen item to `selected`: replaces it with `single`, else toggles the track. False when
// the item is none of the tracks.
template <typename Track>
bool TrackItemAction(QMenu& menu, int32_t firstItem, int32_t item, QuilvarTrackList<Track>& selected,
                     const QuilvarTrackList<Track>& available, bool single);

// The mark an item of a tracks menu shows.
int32_t TrackItemMark(const QMenu& menu, int32_t item);

// The popup of one title's audio and subtitle tracks. Items are numbered from 1: the audio heading,
// the audio tracks, and unless one audio track is to be chosen, a separator, the subtitle heading and
// the subtitle tracks.
class CQuilvarTracksMenu {
public:
    static constexpr int32_t kFirstAudioItem = 2;

    // With no menu, one of its own is made. `title` must outlive the menu object.
    CQuilvarTracksMenu(QMenu* menu, const QuilvarDiscInfo& disc, uint32_t command,
                       const QuilvarSelectedTitle& selected, bool singleAudio);
    ~CQuilvarTracksMenu();
    CQuilvarTracksMenu(const CQuilvarTracksMenu&) = delete;
    CQuilvarTracksMenu& operator=(const CQuilvarTracksMenu&) = delete;

    bool ItemAction(QuilvarSelectedTitle& selected, int32_t item);
    void UpdateCheckMarks(const QuilvarSelectedTitle& selected);

    QMenu* GetMenu() const { return fMenu; }
    int32_t GetFirstSubtitleItem() const { return fFirstSubtitleItem; }
    // The 1-based item of an action of the menu, 0 for none.
    int32_t ItemOf(const QAction* action) const;

private:
    std::unique_ptr<QMenu> fOwnMenu;
    QMenu* fMenu = nullptr;
    const QuilvarTitleInfo* fTitle = nullptr;
    int32_t fFirstSubtitleItem = 0;
    bool fSingleAudio = false;
};

class CQuilvarOptionsBackEnd {
public:
    // Category 0 holds the main titles of every source; category d + 1 the other titles of source d.
    using TitleRef = std::pair<int32_t, int32_t>;  // disc index, title index
    enum : int32_t { kCategoryNone = 0, kCategoryAll = 1, kCategorySome = 2 };

    explicit CQuilvarOptionsBackEnd(CQuilvarCache* cache);
    virtual ~CQuilvarOptionsBackEnd();

    // Categories are named one below their number: -1 (any negative) for the main titles, d for source d.
    int32_t GetCategoryState(int32_t index) const;
    void SetCategoryState(int32_t index, bool on);
    void MenuAction(int32_t disc, int32_t title);
    // Throws 'nilP' for a title that is not in the custom selection.
    QuilvarSelectedTitle& GetSelectedTitle(int32_t disc, int32_t title);

    TCFString GetTitleVideoInfo(int32_t disc, int32_t title) const;
    TCFString GetTitleHeader(int32_t disc, int32_t title, const TCFString& discName) const;
    TCFString GetTitleAudioInfo(int32_t disc, int32_t title) const;
    TCFString GetTitleSubtitleInfo(int32_t disc, int32_t title) const;
    // The caller owns the result.
    std::unique_ptr<CQuilvarTracksMenu> MakeTitleTracksMenu(QMenu* menu, int32_t disc, int32_t title,
                                                            uint32_t command);
    // The edited settings when accepted, else the cache's as they are now.
    QuilvarSettings GetResult(bool accepted) const;

    // The name a source goes by in a job of several, from the folder that holds its VIDEO_TS folder.
    TCFString GetDiscName(int32_t disc) const;
    // The VIDEO_TS folder of a source, also when the source was given as the folder that holds it;
    // empty for a disc without a source.
    TFSSpec GetVideoTSFolder(int32_t disc) const;

    int32_t GetCategoryCount() const { return static_cast<int32_t>(fCategoryTitles.size()); }
    // The titles of category `category` (0-based number, not index).
    const std::vector<TitleRef>& GetCategoryTitles(int32_t category) const;

    QuilvarSettings& GetSettings() { return fSettings; }
    const QuilvarSettings& GetSettings() const { return fSettings; }
    CQuilvarCache* GetCache() const { return fCache; }

private:
    // The category number an index names; -1 for one beyond the last.
    int32_t CategoryOfIndex(int32_t index) const;

    CQuilvarCache* fCache = nullptr;
    QuilvarSettings fSettings;
    std::vector<std::vector<TitleRef>> fCategoryTitles;
};
