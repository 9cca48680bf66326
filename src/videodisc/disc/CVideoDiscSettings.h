#pragma once

#include "core/types/CCFDictionary.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <optional>

// Keys of the settings a project keeps in its disc-content dictionary.
namespace VideoDiscSettingsKeys {
inline constexpr char kEncoderQuality[] = "encoder quality";
inline constexpr char kAddPhotos[] = "add photos";
inline constexpr char kMediaSettings[] = "media settings";
inline constexpr char kAutoPlay[] = "auto play";
inline constexpr char kPlayContinuously[] = "play continuously";
inline constexpr char kChapterMenus[] = "chapter menus";
inline constexpr char kSlideMenus[] = "slide menus";
inline constexpr char kSmartMenus[] = "smart menus";
inline constexpr char kShufflePlay[] = "shuffle play";
inline constexpr char kAddData[] = "add data";
inline constexpr char kCreateMenu[] = "create menu";
inline constexpr char kTheme[] = "theme";
inline constexpr char kTVFormat[] = "tv format";
}  // namespace VideoDiscSettingsKeys

// The settings of one video project that the preferences also hold: the menus, the theme, the encoder's
// quality. A project keeps its own copy, so that opening it leaves the settings of the user's other and
// new projects alone; the encoder and the size estimate read the preferences, so the project's copy is
// put into them while they run (StVideoDiscSettings) and the user's values come back afterwards.
struct CVideoDiscSettings {
    int32_t encoderQuality = 1;
    bool addPhotos = true;
    CCFDictionary mediaSettings;
    bool autoPlay = false;
    bool playContinuously = true;
    bool chapterMenus = false;
    bool slideMenus = true;
    bool smartMenus = true;
    bool shufflePlay = true;
    bool addData = false;
    bool createMenu = true;
    std::optional<TFSSpec> theme;
    // The TV system of every disc format: 1 NTSC, 2 PAL.
    int32_t tvFormat = 1;

    // The preferences' values now (the defaults without preferences).
    static CVideoDiscSettings FromPrefs();
    // Writes every value into the preferences.
    void ApplyToPrefs() const;

    // The DVD-only keys are written and read only with `dvd`; a missing key leaves its value, so a project
    // saved before a key was kept opens with the user's.
    void Save(CCFDictionary& dictionary, bool dvd) const;
    void Read(const CCFDictionary& dictionary, bool dvd);

    bool operator==(const CVideoDiscSettings& other) const;
    // Takes each value that differs between `before` and `after` (the preferences at two moments) from
    // `after`; answers whether any did.
    bool TakeChanges(const CVideoDiscSettings& before, const CVideoDiscSettings& after);
};

// Puts a project's settings into the preferences for the guard's life, then the values that were there.
// A TV system the write switched to on the user's answer stays: the project takes it from there.
class StVideoDiscSettings {
public:
    explicit StVideoDiscSettings(const CVideoDiscSettings& project);
    ~StVideoDiscSettings();
    StVideoDiscSettings(const StVideoDiscSettings&) = delete;
    StVideoDiscSettings& operator=(const StVideoDiscSettings&) = delete;
    // While one lives the preferences hold a project's values, not the user's.
    static bool Active();

private:
    CVideoDiscSettings fSaved;
    int32_t fTVFormatApplied = 0;
};
