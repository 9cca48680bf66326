/*
 * Carries a project's disc settings between the global preferences, the project's dictionary and
 * the struct that holds them. StVideoDiscSettings takes a snapshot of the preferences, writes the
 * project's values over them and, when destroyed, writes the snapshot back, keeping a TV system
 * that changed in between. TakeChanges merges into a project only what differs between two
 * snapshots. A counter shared by the guards lets other code ask whether a project's values are in
 * the preferences. Without preferences, loading gives the defaults and applying does nothing.
 */
#include "videodisc/disc/CVideoDiscSettings.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CFTypes.h"

#include <atomic>

namespace Keys = VideoDiscSettingsKeys;

namespace {

// A count, not a flag: with two guards nested, the end of the inner one leaves 1 and Active()
// still answers true.
std::atomic<int32_t> sGuards{0};

}  // namespace

CVideoDiscSettings CVideoDiscSettings::FromPrefs()
{
    CVideoDiscSettings settings;
    if (!gPrefs)
        return settings;
    settings.encoderQuality = gPrefs->GetEncoderQuality();
    settings.addPhotos = gPrefs->GetAddPhotos();
    settings.mediaSettings = gPrefs->GetMediaSettings();
    settings.autoPlay = gPrefs->GetVideoAutoPlay();
    settings.playContinuously = gPrefs->GetVideoPlayContinuously();
    settings.chapterMenus = gPrefs->GetCreateChapterMenus();
    settings.slideMenus = gPrefs->GetCreateSlideMenus();
    settings.smartMenus = gPrefs->GetVideoSmartMenus();
    settings.shufflePlay = gPrefs->GetVideoShufflePlay();
    settings.addData = gPrefs->GetAddDataContent();
    settings.createMenu = gPrefs->GetMakeOnDiscMenu();
    settings.tvFormat = gPrefs->GetTVFormat();
    TFSSpec theme;
    // The theme stays empty unless the preferences can name one, and an empty theme is one that
    // ApplyToPrefs does not write.
    if (gPrefs->GetThemeSpec(theme))
        settings.theme = theme;
    return settings;
}

void CVideoDiscSettings::ApplyToPrefs() const
{
    if (!gPrefs)
        return;
    gPrefs->SetEncoderQuality(encoderQuality);
    gPrefs->SetAddPhotos(addPhotos);
    // The media settings' seed moves with every store: only a real change may make estimates stale.
    if (!CFEqual(gPrefs->GetMediaSettings().GetDictionaryRef(), mediaSettings.GetDictionaryRef()))
        gPrefs->SetMediaSettings(mediaSettings);
    gPrefs->SetVideoAutoPlay(autoPlay);
    gPrefs->SetVideoPlayContinuously(playContinuously);
    gPrefs->SetCreateChapterMenus(chapterMenus);
    gPrefs->SetCreateSlideMenus(slideMenus);
    gPrefs->SetVideoSmartMenus(smartMenus);
    gPrefs->SetVideoShufflePlay(shufflePlay);
    gPrefs->SetAddDataContent(addData);
    gPrefs->SetMakeOnDiscMenu(createMenu);
    gPrefs->SetTVFormat(tvFormat);
    // An empty theme leaves the preferences' theme in place; it does not clear it.
    if (theme)
        gPrefs->SetThemeSpec(*theme);
}

void CVideoDiscSettings::Save(CCFDictionary& dictionary, bool dvd) const
{
    dictionary.SetSInt32(Keys::kEncoderQuality, encoderQuality);
    dictionary.SetBool(Keys::kAddPhotos, addPhotos);
    dictionary.SetSInt32(Keys::kTVFormat, tvFormat);
    // The three values above belong to every format. Returning here leaves any DVD keys already in
    // the dictionary as they are.
    if (!dvd)
        return;
    dictionary.SetDictionary(Keys::kMediaSettings, mediaSettings.GetDictionaryRef());
    dictionary.SetBool(Keys::kAutoPlay, autoPlay);
    dictionary.SetBool(Keys::kPlayContinuously, playContinuously);
    dictionary.SetBool(Keys::kChapterMenus, chapterMenus);
    dictionary.SetBool(Keys::kSlideMenus, slideMenus);
    dictionary.SetBool(Keys::kSmartMenus, smartMenus);
    dictionary.SetBool(Keys::kShufflePlay, shufflePlay);
    dictionary.SetBool(Keys::kAddData, addData);
    dictionary.SetBool(Keys::kCreateMenu, createMenu);
    // A theme folder that is gone is not recorded: the project then takes the user's theme.
    if (theme && theme->Exists())
        try {
            // An alias that cannot be made costs only the theme: the exception stops here and the
            // values stored above stay in the dictionary.
            dictionary.SetAlias(Keys::kTheme, *theme, nullptr);
        } catch (const LException&) {
        }
}

void CVideoDiscSettings::Read(const CCFDictionary& dictionary, bool dvd)
{
    // The members themselves are the output arguments, which is how a key that is missing leaves
    // the current value standing.
    dictionary.GetSInt32(Keys::kEncoderQuality, encoderQuality);
    dictionary.GetBool(Keys::kAddPhotos, addPhotos);
    // Only the two systems a disc can have: anything else keeps what the project had.
    if (int32_t stored = 0; dictionary.GetSInt32(Keys::kTVFormat, stored) && (stored == 1 || stored == 2))
        tvFormat = stored;
    if (!dvd)
        return;
    CFDictionaryRef media = nullptr;
    // The project gets a mutable dictionary of its own, apart from the one inside the document
    // being read. Adopt takes over the reference that the Create call returns, so it is not
    // released here.
    if (dictionary.GetDictionary(Keys::kMediaSettings, media) && media)
        mediaSettings = CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(media));
    dictionary.GetBool(Keys::kAutoPlay, autoPlay);
    dictionary.GetBool(Keys::kPlayContinuously, playContinuously);
    dictionary.GetBool(Keys::kChapterMenus, chapterMenus);
    dictionary.GetBool(Keys::kSlideMenus, slideMenus);
    dictionary.GetBool(Keys::kSmartMenus, smartMenus);
    dictionary.GetBool(Keys::kShufflePlay, shufflePlay);
    dictionary.GetBool(Keys::kAddData, addData);
    dictionary.GetBool(Keys::kCreateMenu, createMenu);
    TFSSpec folder;
    // The stored alias must resolve to a folder; if it leads to a plain file or nowhere, the theme
    // held so far stays.
    if (dictionary.GetAlias(Keys::kTheme, folder, nullptr) && folder.IsFolder())
        theme = folder;
}

// The media dictionaries are compared by content through CFEqual, so two separate copies with the
// same entries are equal. Two empty themes are equal too, while an empty and a set one differ.
bool CVideoDiscSettings::operator==(const CVideoDiscSettings& other) const
{
    return encoderQuality == other.encoderQuality && addPhotos == other.addPhotos &&
           CFEqual(mediaSettings.GetDictionaryRef(), other.mediaSettings.GetDictionaryRef()) &&
           autoPlay == other.autoPlay && playContinuously == other.playContinuously &&
           chapterMenus == other.chapterMenus && slideMenus == other.slideMenus &&
           smartMenus == other.smartMenus && shufflePlay == other.shufflePlay && addData == other.addData &&
           createMenu == other.createMenu && theme == other.theme && tvFormat == other.tvFormat;
}

// A three-way merge, value by value. With encoderQuality 1 in `before`, 2 in `after` and 1 in the
// project, the project gets 2 and the answer is true. With 1 in both snapshots, a project holding
// 3 keeps its 3.
bool CVideoDiscSettings::TakeChanges(const CVideoDiscSettings& before, const CVideoDiscSettings& after)
{
    bool changed = false;
    // Takes a pointer to member, so one body serves the numbers, the flags and the optional theme.
    // It needs nothing from their types but == and assignment.
    const auto take = [&](auto member) {
        // A value the project already has is no change to it.
        if (!(before.*member == after.*member) && !(this->*member == after.*member)) {
            this->*member = after.*member;
            changed = true;
        }
    };
    take(&CVideoDiscSettings::encoderQuality);
    take(&CVideoDiscSettings::addPhotos);
    take(&CVideoDiscSettings::autoPlay);
    take(&CVideoDiscSettings::playContinuously);
    take(&CVideoDiscSettings::chapterMenus);
    take(&CVideoDiscSettings::slideMenus);
    take(&CVideoDiscSettings::smartMenus);
    take(&CVideoDiscSettings::shufflePlay);
    take(&CVideoDiscSettings::addData);
    take(&CVideoDiscSettings::createMenu);
    take(&CVideoDiscSettings::theme);
    take(&CVideoDiscSettings::tvFormat);
    // The media settings cannot go through `take`, since their contents have to be compared with
    // CFEqual.
    if (!CFEqual(before.mediaSettings.GetDictionaryRef(), after.mediaSettings.GetDictionaryRef())) {
        mediaSettings = after.mediaSettings;
        changed = true;
    }
    return changed;
}

// The snapshot is taken in the initialiser list, before the body overwrites the preferences; taken
// later, it would hold the project's values. The TV system written is remembered so that the
// destructor can tell whether someone changed it.
StVideoDiscSettings::StVideoDiscSettings(const CVideoDiscSettings& project)
    : fSaved(CVideoDiscSettings::FromPrefs()), fTVFormatApplied(project.tvFormat)
{
    project.ApplyToPrefs();
    ++sGuards;
}

bool StVideoDiscSettings::Active()
{
    return sGuards.load() > 0;
}

StVideoDiscSettings::~StVideoDiscSettings()
{
    // Counted down before the restore, so once the last guard goes, Active() already answers false
    // while the saved values are being written back.
    --sGuards;
    try {
        CVideoDiscSettings restored = fSaved;
        // Compared with the value applied, not the saved one. Saved 1, applied 1, now 2: the
        // switch happened during the guard's life and 2 stays. Saved 2, applied 1, still 1: nobody
        // switched, and 2 comes back.
        if (gPrefs && gPrefs->GetTVFormat() != fTVFormatApplied)
            restored.tvFormat = gPrefs->GetTVFormat();
        restored.ApplyToPrefs();
    } catch (...) {
        // An exception leaving a destructor would end the program, so it is logged and dropped.
        LogCaught();
        // The preferences are memory until they are written out; nothing here can fail for real.
    }
}
