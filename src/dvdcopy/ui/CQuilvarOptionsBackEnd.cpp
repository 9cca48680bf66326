/*
 * Keeps the title and track choices of a custom copy and offers them as categories, text rows and
 * track menus. The back end sorts the titles into categories once, at construction, then edits
 * fSettings; GetResult picks between those edits and the cache's settings. CQuilvarTracksMenu maps
 * menu positions to tracks: items count from 1, with headings and separators included, and the
 * first item of each list turns a position into a track index. The marks are worked out again from
 * the selection after each choice.
 */
#include "dvdcopy/ui/CQuilvarOptionsBackEnd.h"

#include "core/LException.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarStrings.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "platform/Errors.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

enum : int16_t {
    kAudioHeading = 142,
    kSubtitleHeading = 143,
    kNoAudioTrack = 144,
    kNoSubtitleTrack = 145,
};

const char* const kMarkProperty = "trackMark";
const char* const kCommandProperty = "command";

QAction* ItemAt(const QMenu& menu, int32_t item)
{
    // Items count from 1, so 0 and anything past the end give null.
    const QList<QAction*> actions = menu.actions();
    if (item < 1 || item > actions.size())
        return nullptr;
    return actions[item - 1];
}

void SetMark(QAction* action, int32_t mark)
{
    // The exact mark is kept as a property, since a checked state cannot tell a diamond from a
    // check.
    action->setProperty(kMarkProperty, mark);
    action->setCheckable(true);
    action->setChecked(mark != kTrackMarkNone);
}

QAction* AddItem(QMenu& menu, const TCFString& text, uint32_t command, bool enabled)
{
    QAction* const action = menu.addAction(text.Ref());
    action->setProperty(kCommandProperty, command);
    action->setEnabled(enabled);
    return action;
}

TCFString Message(int16_t index)
{
    return TCFString(kQuilvarMessagesList, index);
}

// A row of the menu leads with its track's number: tracks alike in coding, channels and language are
// still each a row of their own, and the user tells them apart as a player numbers them.
template <typename Track>
TCFString Numbered(const Track& track, const TCFString& description)
{
    return CQuilvarStrings::NumberedTrackText(track.streamNumber, description);
}

}  // namespace

int32_t TrackItemMark(const QMenu& menu, int32_t item)
{
    const QAction* const action = ItemAt(menu, item);
    return action ? action->property(kMarkProperty).toInt() : kTrackMarkNone;
}

template <typename Track>
void SetupTrackItemMarks(QMenu& menu, int32_t firstItem, const QuilvarTrackList<Track>& selected,
                         const QuilvarTrackList<Track>& available, bool single)
{
    int32_t selectedCount = 0;
    QAction* lastSelected = nullptr;
    for (int32_t i = 0; i < available.Count(); ++i) {
        QAction* const action = ItemAt(menu, firstItem + i);
        if (!action)
            break;
        // An earlier call may have disabled what was then the last chosen row. With single set the
        // rows are left alone, so that those disabled for their format stay so.
        if (!single)
            action->setEnabled(true);
        const bool chosen = selected.FindTrack(available[i]) >= 0;
        SetMark(action, !chosen ? kTrackMarkNone : single ? kTrackMarkDiamond : kTrackMarkCheck);
        if (chosen) {
            ++selectedCount;
            lastSelected = action;
        }
    }
    // The last track of a list stays: a title without any of its kind is chosen by another list.
    if (selectedCount == 1 && !single)
        lastSelected->setEnabled(false);
}

template <typename Track>
bool TrackItemAction(QMenu& menu, int32_t firstItem, int32_t item, QuilvarTrackList<Track>& selected,
                     const QuilvarTrackList<Track>& available, bool single)
{
    // With firstItem 2 and three tracks, items 2 to 4 become positions 0 to 2; item 5 gives 3 and
    // returns false, which lets the caller try another list.
    const int32_t position = item - firstItem;
    if (position < 0 || position >= available.Count())
        return false;
    const Track& track = available[position];
    if (single) {
        // One choice replaces the other, and picking the chosen track again keeps it. The track
        // refers into available, so available must not be the list emptied here.
        selected.RemoveAll();
        selected.AddTrack(track);
    } else {
        const int32_t found = selected.FindTrack(track);
        if (found < 0)
            selected.AddTrack(track);
        else
            selected.tracks.Remove(found);
    }
    // Where several tracks may be chosen, this refresh also disables a lone remaining row, which
    // is what keeps the menu from emptying the list.
    SetupTrackItemMarks(menu, firstItem, selected, available, single);
    return true;
}

// The template bodies live in this source file, so callers elsewhere can link only against the
// track types instantiated here.
template void SetupTrackItemMarks(QMenu&, int32_t, const QuilvarTrackList<QuilvarAudioTrack>&,
                                  const QuilvarTrackList<QuilvarAudioTrack>&, bool);
template void SetupTrackItemMarks(QMenu&, int32_t, const QuilvarTrackList<QuilvarSubtitleTrack>&,
                                  const QuilvarTrackList<QuilvarSubtitleTrack>&, bool);
template bool TrackItemAction(QMenu&, int32_t, int32_t, QuilvarTrackList<QuilvarAudioTrack>&,
                              const QuilvarTrackList<QuilvarAudioTrack>&, bool);
template bool TrackItemAction(QMenu&, int32_t, int32_t, QuilvarTrackList<QuilvarSubtitleTrack>&,
                              const QuilvarTrackList<QuilvarSubtitleTrack>&, bool);

// The title pointer fTitle leads into disc, which therefore has to outlive this object.
CQuilvarTracksMenu::CQuilvarTracksMenu(QMenu* menu, const QuilvarDiscInfo& disc, uint32_t command,
                                       const QuilvarSelectedTitle& selected, bool singleAudio)
    : fMenu(menu), fTitle(&disc.titles[selected.title]), fSingleAudio(singleAudio)
{
    if (!fMenu) {
        fOwnMenu = std::make_unique<QMenu>(QStringLiteral("Tracks"));
        fMenu = fOwnMenu.get();
    }
    fMenu->clear();
    // The heading is item 1, which puts the first track at item 2; kFirstAudioItem has to agree.
    AddItem(*fMenu, Message(kAudioHeading), 0, false);
    const auto& audio = fTitle->audio;
    for (int32_t i = 0; i < audio.Count(); ++i) {
        // One track goes to a device, and its players take no DTS.
        const bool usable = !singleAudio || audio[i].format != QuilvarAudioTrack::kDTS;
        AddItem(*fMenu, Numbered(audio[i], CQuilvarStrings::GetAudioTrackDescription(audio[i], false)),
                command, usable);
    }
    if (audio.Count() == 0)
        AddItem(*fMenu, Message(kNoAudioTrack), 0, false);
    if (!singleAudio) {
        fMenu->addSeparator();
        AddItem(*fMenu, Message(kSubtitleHeading), 0, false);
        // Taken from the menu as built: with two audio tracks the heading, both rows, the
        // separator and this heading make 5 actions, so subtitles start at item 6.
        fFirstSubtitleItem = static_cast<int32_t>(fMenu->actions().size()) + 1;
        const auto& subtitles = fTitle->subtitles;
        for (int32_t i = 0; i < subtitles.Count(); ++i)
            AddItem(*fMenu,
                    Numbered(subtitles[i], CQuilvarStrings::GetSubtitleTrackDescription(subtitles[i])),
                    command, true);
        if (subtitles.Count() == 0)
            AddItem(*fMenu, Message(kNoSubtitleTrack), 0, false);
    }
    UpdateCheckMarks(selected);
}

CQuilvarTracksMenu::~CQuilvarTracksMenu() = default;

bool CQuilvarTracksMenu::ItemAction(QuilvarSelectedTitle& selected, int32_t item)
{
    if (TrackItemAction(*fMenu, kFirstAudioItem, item, selected.audio, fTitle->audio, fSingleAudio))
        return true;
    // A single-audio menu has no subtitle rows and the constructor body leaves fFirstSubtitleItem
    // alone, so that case must not look at it.
    return !fSingleAudio &&
           TrackItemAction(*fMenu, fFirstSubtitleItem, item, selected.subtitles, fTitle->subtitles, false);
}

void CQuilvarTracksMenu::UpdateCheckMarks(const QuilvarSelectedTitle& selected)
{
    SetupTrackItemMarks(*fMenu, kFirstAudioItem, selected.audio, fTitle->audio, fSingleAudio);
    if (!fSingleAudio)
        SetupTrackItemMarks(*fMenu, fFirstSubtitleItem, selected.subtitles, fTitle->subtitles, false);
}

int32_t CQuilvarTracksMenu::ItemOf(const QAction* action) const
{
    const int32_t i = static_cast<int32_t>(fMenu->actions().indexOf(const_cast<QAction*>(action)));
    return i < 0 ? 0 : i + 1;
}

// The cache is read at once and kept for later calls, so it must be non-null and outlive this
// object.
CQuilvarOptionsBackEnd::CQuilvarOptionsBackEnd(CQuilvarCache* cache)
    : fCache(cache), fSettings(cache->settings)
{
    const int32_t discCount = fSettings.discs.Count();
    // Category 0 gathers the main titles of all discs and category n + 1 the other titles of disc
    // n. With two discs there are three, and an ordinary title of the second disc goes to category
    // 2. Empty ones stay, so that the numbering holds.
    fCategoryTitles.resize(static_cast<size_t>(discCount) + 1);
    for (int32_t disc = 0; disc < discCount; ++disc)
        for (int32_t title = 0; title < fSettings.GetDiscTitleCount(disc); ++title) {
            const bool isMain = fSettings.GetDiscTitle(disc, title).isMain;
            fCategoryTitles[isMain ? 0 : static_cast<size_t>(disc) + 1].emplace_back(disc, title);
        }
}

CQuilvarOptionsBackEnd::~CQuilvarOptionsBackEnd() = default;

int32_t CQuilvarOptionsBackEnd::CategoryOfIndex(int32_t index) const
{
    // A negative index means the main titles, and row 0 the first disc's category: with three
    // categories, -1, 0, 1 and 2 give 0, 1, 2 and -1.
    const int32_t category = index < 0 ? 0 : index + 1;
    return category < GetCategoryCount() ? category : -1;
}

const std::vector<CQuilvarOptionsBackEnd::TitleRef>&
CQuilvarOptionsBackEnd::GetCategoryTitles(int32_t category) const
{
    // Takes a category number, not the index the state methods take; at() throws std::out_of_range
    // for a bad one.
    return fCategoryTitles.at(static_cast<size_t>(category));
}

int32_t CQuilvarOptionsBackEnd::GetCategoryState(int32_t index) const
{
    const int32_t category = CategoryOfIndex(index);
    if (category < 0)
        return kCategoryNone;
    // Here -1 stands for no title seen yet. The first title sets the state and the first that
    // differs ends the search with kCategorySome; an empty category reports kCategoryNone.
    int32_t state = -1;
    for (const auto& [disc, title] : fCategoryTitles[static_cast<size_t>(category)]) {
        const int32_t selected =
            fSettings.customTitles.ContainsTitle(disc, title) > 0 ? kCategoryAll : kCategoryNone;
        if (state < 0)
            state = selected;
        else if (state != selected)
            return kCategorySome;
    }
    return state < 0 ? kCategoryNone : state;
}

void CQuilvarOptionsBackEnd::SetCategoryState(int32_t index, bool on)
{
    const int32_t category = CategoryOfIndex(index);
    if (category < 0)
        return;
    for (const auto& [disc, title] : fCategoryTitles[static_cast<size_t>(category)]) {
        if (on)
            fSettings.SelectCustomTitle(disc, title);
        else
            fSettings.DeselectCustomTitle(disc, title);
    }
}

void CQuilvarOptionsBackEnd::MenuAction(int32_t disc, int32_t title)
{
    if (fSettings.customTitles.ContainsTitle(disc, title) <= 0)
        fSettings.SelectCustomTitle(disc, title);
    else
        fSettings.DeselectCustomTitle(disc, title);
}

QuilvarSelectedTitle& CQuilvarOptionsBackEnd::GetSelectedTitle(int32_t disc, int32_t title)
{
    // Only a selected title has a track choice to edit; for any other the lookup is null and an
    // exception is raised.
    QuilvarSelectedTitle* const selected = fSettings.GetSelectedCustomTitle(disc, title);
    if (!selected)
        LException::Throw(kErrNilPointer);
    return *selected;
}

TCFString CQuilvarOptionsBackEnd::GetTitleVideoInfo(int32_t disc, int32_t title) const
{
    return CQuilvarStrings::GetTitleDescription(fSettings.GetDiscTitle(disc, title), false);
}

TCFString CQuilvarOptionsBackEnd::GetTitleHeader(int32_t disc, int32_t title, const TCFString& discName) const
{
    return CQuilvarStrings::GetTitleHeader(fSettings.GetDiscTitle(disc, title), discName);
}

TCFString CQuilvarOptionsBackEnd::GetTitleAudioInfo(int32_t disc, int32_t title) const
{
    // Of two tracks that read alike, the row says which it keeps.
    return CQuilvarStrings::GetAudioInfoForList(fSettings.GetVisibleCustomTitleTrackSet(disc, title).audio, 0,
                                                &fSettings.GetDiscTitle(disc, title).audio);
}

TCFString CQuilvarOptionsBackEnd::GetTitleSubtitleInfo(int32_t disc, int32_t title) const
{
    return CQuilvarStrings::GetSubtitlesInfoForList(
        fSettings.GetVisibleCustomTitleTrackSet(disc, title).subtitles,
        &fSettings.GetDiscTitle(disc, title).subtitles);
}

std::unique_ptr<CQuilvarTracksMenu>
CQuilvarOptionsBackEnd::MakeTitleTracksMenu(QMenu* menu, int32_t disc, int32_t title, uint32_t command)
{
    // The title has to be selected already, or GetSelectedTitle throws. The menu points into
    // fSettings and must not outlive this object; a device export gets the single-audio menu
    // without subtitles.
    return std::make_unique<CQuilvarTracksMenu>(menu, fSettings.discs[disc], command,
                                                GetSelectedTitle(disc, title), fSettings.deviceExport);
}

QuilvarSettings CQuilvarOptionsBackEnd::GetResult(bool accepted) const
{
    return accepted ? fSettings : fCache->settings;
}

TCFString CQuilvarOptionsBackEnd::GetDiscName(int32_t disc) const
{
    const TFSSpec folder = GetVideoTSFolder(disc);
    return folder.GetPOSIXPath().empty() ? TCFString() : CQuilvarCache::GetDisplayNameForVideoTSSpec(folder);
}

TFSSpec CQuilvarOptionsBackEnd::GetVideoTSFolder(int32_t disc) const
{
    // The range is that of the cache's sources; outside it a default TFSSpec comes back.
    if (disc < 0 || disc >= fCache->SourceCount())
        return TFSSpec();
    TFSSpec folder = fCache->GetVideoTSSpec(disc);
    CQuilvarCache::NormalizeVideoTSSpec(&folder);
    return folder;
}
