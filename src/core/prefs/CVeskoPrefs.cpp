/*
 * Gives each application setting its key, its default and its rules on top of the typed Save and
 * Restore calls. Getters replace values out of range by usable ones, and some of them also write:
 * they store a default, take over an older setting or refresh an alias. Setters change the domain
 * in memory, and a few flush at once. Effects outside the settings, such as redrawing the
 * interface, go through a replaceable Services object. Folders are kept as aliases or as path
 * text, and the sharing password is kept in the keyring, with the domain only as its former place.
 */
#include "core/prefs/CVeskoPrefs.h"

#include "core/LException.h"
#include "core/types/AliasRecord.h"
#include "core/types/CResFile.h"
#include "core/types/Utilities.h"
#include "platform/Keyring.h"

#include <QDir>

#include <cmath>
#include <ctime>
#include <limits>

CVeskoPrefs* gPrefs = nullptr;

namespace {

constexpr int32_t kInterfacePrompts = 64;

constexpr uint32_t kIPodFormat = platform::FourCharCode("iPod");
constexpr uint32_t kIPodMovieFormat = platform::FourCharCode("iPdM");
constexpr int32_t kSpotlightScopeComputer = int32_t(0x90000001);
constexpr int32_t kSpotlightScopeHome = int32_t(0x90000002);
constexpr int32_t kDefaultSplitPosition = 27;
constexpr int16_t kNoSavedDiscType = 17;
// A background alias shorter or longer than this cannot be one.
constexpr size_t kBackgroundAliasMinimum = 17;
constexpr size_t kBackgroundAliasMaximum = 1048575;

// In use until SetServices installs another object, and again after SetServices(nullptr), so
// GetServices can hand out a reference without a null check.
CVeskoPrefs::Services gAbsentServices;
std::atomic<CVeskoPrefs::Services*> gServices{&gAbsentServices};

// Both ends belong to the range.
bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}

// A four-character code as four characters, its high byte first.
TCFString FormatCodeText(uint32_t code)
{
    // Mac Roman has a character for every byte value, so codes with bytes above 127 still give
    // text. 0x4D6F6F56 becomes "MooV".
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return TCFString(std::string(bytes, 4), kCFStringEncodingMacRoman);
}

// A stored path as the folder it names, when that folder exists.
std::optional<TFSSpec> ExistingFolder(const TCFString& path)
{
    const std::string text = path.UTF8();
    // Only absolute paths count; a relative one would depend on the current directory.
    if (text.empty() || text.front() != '/')
        return std::nullopt;
    // A failure while the path is looked up means the same to the callers as a folder that is not
    // there.
    try {
        TFSSpec folder = TFSSpec::FromPOSIXPath(text);
        if (folder.IsValid() && folder.Exists() && folder.IsFolder())
            return folder;
    } catch (const LException&) {
    }
    return std::nullopt;
}

TFSSpec HomeFolder()
{
    return ExistingFolder(TCFString(QDir::homePath())).value_or(TFSSpec());
}

}  // namespace

// With this answer GetConvertedItemsFolder fails as long as no location is stored.
int32_t CVeskoPrefs::Services::GetDefaultConvertedItemsFolder(int16_t, TFSSpec&)
{
    return kErrUnimplemented;
}

int32_t CVeskoPrefs::Services::DoPrefDialog()
{
    return kErrUnimplemented;
}

// Keeps the pointer without owning it, so the object has to live until another one, or null, is
// set and no caller still uses the old reference.
void CVeskoPrefs::SetServices(Services* services)
{
    gServices.store(services ? services : &gAbsentServices);
}

CVeskoPrefs::Services& CVeskoPrefs::GetServices()
{
    return *gServices.load();
}

// ---- Typed access with defaults ----

bool CVeskoPrefs::Boolean(const char* key, bool fallback)
{
    // Restore leaves the variable alone when it finds no usable value, so the fallback needs no
    // branch. SInt32 and UInt32 work the same way.
    bool value = fallback;
    RestoreNamedBoolean(value, key);
    return value;
}

void CVeskoPrefs::SetBooleanAndUpdate(const char* key, bool value, int32_t interfaceFlags)
{
    // Stored first, so that interface code reading the setting during the update finds the new
    // value.
    SaveNamedBoolean(value, key);
    GetServices().UpdateGUI(interfaceFlags);
}

int32_t CVeskoPrefs::SInt32(const char* key, int32_t fallback)
{
    int32_t value = fallback;
    RestoreNamedSInt32(value, key);
    return value;
}

uint32_t CVeskoPrefs::UInt32(const char* key, uint32_t fallback)
{
    uint32_t value = fallback;
    // Reading is not free of effects here: for an absent key RestoreNamedUInt32 stores the
    // fallback, which then counts as the setting from now on, even if a later call passes another
    // fallback.
    RestoreNamedUInt32(value, key);
    return value;
}

bool CVeskoPrefs::Flag(const char* key, bool fallback)
{
    int32_t value = 0;
    // A stored number decides even when it is neither 0 nor 1: 2 reads as false, not as the
    // fallback.
    return RestoreNamedSInt32(value, key) ? value == 1 : fallback;
}

void CVeskoPrefs::SetFlag(const char* key, bool value)
{
    SaveNamedSInt32(value ? 1 : 0, key);
}

double CVeskoPrefs::Hundredths(const char* key)
{
    // An absent key gives 1.0; a stored 75 gives 0.75.
    return SInt32(key, 100) / 100.0;
}

void CVeskoPrefs::SetHundredths(const char* key, double value)
{
    // Cuts towards zero, so 0.759 is stored as 75 and -0.759 as -75.
    const double hundredths = std::trunc(value * 100);
    // NaN passes through a clamp unchanged and could not be cast, so it is handled apart and
    // stored as 0. Values too large for 32 bits are held at the limits.
    const int32_t stored = std::isnan(hundredths)
                               ? 0
                               : int32_t(std::clamp<double>(hundredths, std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()));
    SaveNamedSInt32(stored, key);
}

// ---- Settings with rules ----

bool CVeskoPrefs::GetUseTurboIfPresent()
{
    // The language only sets the default; a stored choice wins over it.
    return Boolean(kUseTurboIfPresentKey, !AppIsJapanese());
}

void CVeskoPrefs::SetWasteCPUCyclesOnAnimations(bool value)
{
    SaveNamedBoolean(value, kWasteCPUCyclesOnAnimationKey);
    // Writes all pending changes of the domain, not just this one. If that fails they stay pending
    // for a later Flush.
    Flush();
}

void CVeskoPrefs::SetTindrelwaveEnabled(bool value)
{
    // The service hears of the change before it is stored, so a service that reads the setting
    // back at this point still finds the old value.
    GetServices().SetTindrelwaveEnabledPref(value);
    SaveNamedBoolean(value, kTindrelwaveEnabledKey);
}

void CVeskoPrefs::SetTindrelwaveRequiresPassword(bool value)
{
    GetServices().SetPasswordRequiredPref(value);
    SaveNamedBoolean(value, kTindrelwaveRequiresPasswordKey);
}

bool CVeskoPrefs::GetLightscribeMenuItem()
{
    return Boolean(kShowLightscribeKey, false);
}

void CVeskoPrefs::SetLightscribeMenuItem(bool show)
{
    SaveNamedBoolean(show, kShowLightscribeKey);
}

bool CVeskoPrefs::UserHasBeenAskedAboutDigitalHub()
{
    bool asked = false;
    RestoreNamedBoolean(asked, kUserWasAskedAboutDigitalHubKey);
    // The question itself marks the user as asked: the first call answers false and every later
    // one true. A caller that gets false has to ask now, as it will not be told again.
    if (!asked) {
        SaveNamedBoolean(true, kUserWasAskedAboutDigitalHubKey);
        Flush();
    }
    return asked;
}

int16_t CVeskoPrefs::GetDiscType()
{
    int32_t type = 0;
    if (RestoreNamedSInt32(type, kDiscTypeKey)) {
        // Type 20 needs the encoder. Only the answer changes, not the stored value, so the choice
        // returns once the encoder is available.
        if (type == 20 && !GetServices().IsAC3EncoderAvailable())
            type = 13;
        return InRange(type, 1, 34) ? int16_t(type) : int16_t(13);
    }
    // First use: the disc type of the older settings is taken over.
    int16_t legacy = fRecord.discType;
    // No type (0 or less), type 9 and anything above 34 become 18; 12, for example, is taken over
    // as it is.
    if (legacy <= 0 || legacy == 9 || legacy > 34)
        legacy = 18;
    // Stored even when it is the replacement, so the older record is not consulted again while the
    // key holds a number.
    SaveNamedSInt32(legacy, kDiscTypeKey);
    return legacy;
}

void CVeskoPrefs::SetDiscType(int16_t type)
{
    // This type is passed over without an error, and GetDiscType goes on answering the earlier
    // choice.
    if (type != kNoSavedDiscType)
        SaveNamedSInt32(type, kDiscTypeKey);
}

int32_t CVeskoPrefs::GetAudioFormat()
{
    const int32_t format = SInt32(kAudioFormatKey, 2);
    // An absent setting gives 2, but one out of range, such as 7, gives 1.
    return InRange(format, 1, 4) ? format : 1;
}

int32_t CVeskoPrefs::GetVideoFormat()
{
    // The override comes before the stored setting and is returned without the range check.
    if (fVideoFormatOverride)
        return *fVideoFormatOverride;
    // A new video disc is a DVD-Video disc, the kind most players take, until the user chooses another
    // (1 Video CD, 2 Super Video CD, 3 DVD-Video, 4 DivX).
    constexpr int32_t kDVDVideo = 3;
    const int32_t format = SInt32(kVideoFormatKey, kDVDVideo);
    return InRange(format, 1, 4) ? format : kDVDVideo;
}

bool CVeskoPrefs::IsEuropeanOffset(int32_t secondsEastOfGMT)
{
    // From four hours west to three hours east of GMT, ends included: 3600 is inside, -18000 is
    // not.
    return InRange(secondsEastOfGMT, -4 * 3600, 3 * 3600);
}

bool CVeskoPrefs::InEuropeanTimeZone()
{
    // localtime_r need not read the time zone settings itself, so they are refreshed first. The
    // offset used below includes daylight saving time.
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local))
        return false;
    return IsEuropeanOffset(int32_t(local.tm_gmtoff));
}

int32_t CVeskoPrefs::GetTVFormat()
{
    int32_t format = 0;
    // A stored 0 means the same as no setting. The choice made from the time zone is not stored,
    // so it follows the zone on later calls.
    if (!RestoreNamedSInt32(format, kTVFormatKey) || format == 0)
        return InEuropeanTimeZone() ? 2 : 1;
    return format >= 3 ? 2 : format;
}

void CVeskoPrefs::GetVideoFilterNoiseBits(int32_t& yBits, int32_t& uvBits)
{
    // The two values are judged separately: a stored 7 here becomes 4 and leaves the other
    // setting's value in force.
    yBits = SInt32(kVideoNoiseFilterYBitsKey, 4);
    if (!InRange(yBits, 0, 5))
        yBits = 4;
    uvBits = SInt32(kVideoNoiseFilterUVBitsKey, 3);
    if (!InRange(uvBits, 0, 5))
        uvBits = 3;
}

int32_t CVeskoPrefs::GetFillIndicatorDVDType()
{
    const int32_t type = SInt32(kFillIndicatorDVDTypeKey, 1);
    return type == 2 ? 2 : 1;
}

void CVeskoPrefs::SetChapterMarkersInterval(int32_t value)
{
    SaveNamedSInt32(value, kChapterMarkersIntervalKey);
    GetServices().UpdateGUI(kInterfacePrompts);
}

int32_t CVeskoPrefs::GetConvertedItemsCleanWhen()
{
    const int32_t when = SInt32(kCleanConvertedItemsKey, 2);
    return InRange(when, 1, 5) ? when : 2;
}

void CVeskoPrefs::SetConvertedItemsCleanWhen(int32_t value)
{
    // Out of range is stored as 5, while the getter reads an absent or out-of-range setting as 2.
    // Setting 9 therefore reads back as 5.
    SaveNamedSInt32(InRange(value, 1, 5) ? value : 5, kCleanConvertedItemsKey);
}

void CVeskoPrefs::SetDivXEncoding(int32_t value)
{
    SaveNamedSInt32(value, kDivXEncodingKey);
    // The same counter rises in SetMediaSettings, so code that remembers its value can notice
    // either change.
    ++cMediaSettingsSeed;
}

int32_t CVeskoPrefs::GetIPodExportResolution()
{
    const int32_t resolution = SInt32(kIPodExportResolutionKey, 0);
    return resolution == 1 ? 1 : 0;
}

void CVeskoPrefs::SetMBSpotlightWhere(int32_t value)
{
    // The two scope codes are not kept as such: both are stored as the default choice, and other
    // values go in unchanged.
    const bool scope = value == kSpotlightScopeComputer || value == kSpotlightScopeHome;
    SaveNamedSInt32(scope ? kSpotlightWhereDefault : value, kMBSpotlightWhereKey);
}

uint32_t CVeskoPrefs::GetIPodExportFormat()
{
    // The first read also stores the default, by way of UInt32. An unknown code that is already
    // stored is answered as the default but not replaced.
    const uint32_t format = UInt32(kIPodExportFormatKey, kIPodFormat);
    return format == kIPodMovieFormat ? kIPodMovieFormat : kIPodFormat;
}

TCFString CVeskoPrefs::GetSoundOutDeviceGUID()
{
    TCFString uid;
    RestoreNamedString(uid, kSoundOutputNameKey);
    return uid;
}

void CVeskoPrefs::SetSoundOutDeviceGUID(const TCFString& uid)
{
    SaveNamedString(uid, kSoundOutputNameKey);
}

// ---- Folders and files ----

TFSSpec CVeskoPrefs::GetMBLastFileBrowserFolder()
{
    TCFString path;
    if (!RestoreNamedString(path, kMBLastFileBrowserFolderKey))
        return HomeFolder();
    // Compared before the folder lookup, because the top level is answered with an empty spec. A
    // stored folder that no longer exists gives the home folder instead.
    if (path == TCFString(kPathComputerToplevel))
        return TFSSpec();
    if (auto folder = ExistingFolder(path))
        return *folder;
    return HomeFolder();
}

void CVeskoPrefs::SetMBLastFileBrowserFolder(const TFSSpec& folder)
{
    const std::string path = folder.IsValid() ? folder.GetPOSIXPath() : std::string();
    // A folder without a path is stored as the marker that the getter turns back into an empty
    // spec, so the top level survives the round trip.
    SaveNamedString(path.empty() ? TCFString(kPathComputerToplevel) : TCFString(path, kCFStringEncodingUTF8),
                    kMBLastFileBrowserFolderKey);
}

TFSSpec CVeskoPrefs::GetMBSpotlightWhereFolder()
{
    TCFString path;
    if (RestoreNamedString(path, kMBSpotlightWhereFolderKey)) {
        if (auto folder = ExistingFolder(path))
            return *folder;
    }
    return TFSSpec();
}

void CVeskoPrefs::SetMBSpotlightWhereFolder(const TFSSpec& folder)
{
    const std::string path = folder.IsValid() ? folder.GetPOSIXPath() : std::string();
    // Unlike the last browser folder, a folder without a path changes nothing here, and the
    // earlier one stays stored.
    if (!path.empty())
        SaveNamedString(TCFString(path, kCFStringEncodingUTF8), kMBSpotlightWhereFolderKey);
}

bool CVeskoPrefs::SaveAlias(const TCFString& key, const TFSSpec& target)
{
    // An alias is made only for an item that exists. On false the value already stored under the
    // key is left as it was, and callers that want it gone have to remove it.
    if (!target.IsValid() || !target.Exists())
        return false;
    try {
        const std::vector<uint8_t> alias = AliasRecord::Make(target, nullptr).Encode();
        SaveNamedData(alias.data(), int32_t(alias.size()), key);
        return true;
    } catch (const LException&) {
        return false;
    }
}

// Answers true only when the alias leads to an item that exists.
bool CVeskoPrefs::ResolveAlias(const TCFString& key, TFSSpec& target, size_t minimumSize)
{
    const auto stored = CopyValue(key);
    const platform::PlistData* data = stored ? stored->Data() : nullptr;
    if (!data || data->size() < minimumSize)
        return false;
    AliasRecord alias;
    TFSSpec found;
    if (AliasRecord::Parse(*data, alias) != kNoErr || alias.Resolve(nullptr, found) != kNoErr)
        return false;
    // Reached only after both parsing and resolving succeeded, so on false the caller's `target`
    // is unchanged.
    target = found;
    return true;
}

bool CVeskoPrefs::GetConvertedItemsFolder(TFSSpec& folder, int16_t volume)
{
    // Only an absent key asks for the default, and `volume` matters in this case alone. A stored
    // value that cannot be used makes the call fail below and is not replaced by the default.
    if (!CopyValue(kConvertedItemsLocationKey)) {
        TFSSpec fallback;
        if (GetServices().GetDefaultConvertedItemsFolder(volume, fallback) != kNoErr)
            return false;
        // The answer is ignored on purpose of the flow below: a default folder that does not exist
        // yet is still returned, but not stored, so the next call asks for the default again.
        SaveAlias(kConvertedItemsLocationKey, fallback);
        folder = fallback;
        return true;
    }
    TFSSpec found;
    if (!PeekConvertedItemsFolder(found))
        return false;
    // A folder found where it was is stored again as it is now, should it have moved.
    if (found.Exists()) {
        try {
            const auto stored = CopyValue(kConvertedItemsLocationKey);
            const std::vector<uint8_t> current = AliasRecord::Make(found, nullptr).Encode();
            // The bytes are compared so that an unchanged alias causes no pending change. If the
            // new alias cannot be made, the old one stays and the folder found is still returned.
            if (stored && stored->Data() && current != *stored->Data())
                SaveNamedData(current.data(), int32_t(current.size()), kConvertedItemsLocationKey);
        } catch (const LException&) {
        }
    }
    folder = found;
    return true;
}

// Reads without storing anything, unlike GetConvertedItemsFolder. It also accepts a folder that is
// missing, so a caller that needs it on disk has to check that it exists.
bool CVeskoPrefs::PeekConvertedItemsFolder(TFSSpec& folder) const
{
    const auto stored = CopyValue(kConvertedItemsLocationKey);
    const platform::PlistData* data = stored ? stored->Data() : nullptr;
    AliasRecord alias;
    if (!data || AliasRecord::Parse(*data, alias) != kNoErr)
        return false;
    TFSSpec found;
    const int32_t result = alias.Resolve(nullptr, found);
    // A folder that is gone but whose place is still there will be made again there.
    if (result != kNoErr && !(result == kErrFileNotFound && found.IsValid()))
        return false;
    folder = found;
    return true;
}

void CVeskoPrefs::SetConvertedItemsFolder(const TFSSpec& folder)
{
    SaveAlias(kConvertedItemsLocationKey, folder);
}

int16_t CVeskoPrefs::GetDiskCacheVolume()
{
    TFSSpec folder;
    // Goes through the full getter, so this can also store the default location or refresh the
    // alias. 0 is the answer when there is no folder.
    return GetConvertedItemsFolder(folder, 0) ? folder.GetVolume() : int16_t(0);
}

bool CVeskoPrefs::GetThemeSpec(TFSSpec& folder)
{
    return ResolveAlias(kThemeKey, folder);
}

void CVeskoPrefs::SetThemeSpec(const TFSSpec& folder)
{
    SaveAlias(kThemeKey, folder);
}

TFSSpec CVeskoPrefs::GetDVDBackgroundSpec()
{
    const auto stored = CopyValue(kDVDBackgroundSpecKey);
    const platform::PlistData* data = stored ? stored->Data() : nullptr;
    TFSSpec file;
    // The upper limit is checked here and the lower one in ResolveAlias, so blocks of 17 to
    // 1048575 bytes are tried.
    if (data && data->size() <= kBackgroundAliasMaximum &&
        ResolveAlias(kDVDBackgroundSpecKey, file, kBackgroundAliasMinimum))
        return file;
    return TFSSpec();
}

void CVeskoPrefs::SetDVDBackgroundSpec(const TFSSpec& file)
{
    // A file that cannot be stored clears the setting, so the old background does not stay in use.
    // The folder setters keep the earlier value instead.
    if (!SaveAlias(kDVDBackgroundSpecKey, file))
        SetValue(kDVDBackgroundSpecKey, std::nullopt);
}

// ---- Dictionaries and arrays ----

std::optional<CCFDictionary> CVeskoPrefs::Dictionary(const TCFString& key)
{
    const auto stored = CopyValue(key);
    if (!stored || !stored->Dictionary())
        return std::nullopt;
    const CFPropertyListRef list = CFPropertyListCreateFromValue(*stored);
    // The caller gets a mutable dictionary of its own. Changing it does not change the setting
    // until it is passed to SetDictionary. `list` was created here, so it is released once the
    // copy exists.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(AsCFDictionary(list));
    CFRelease(list);
    return CCFDictionary::Adopt(copy);
}

void CVeskoPrefs::SetDictionary(const TCFString& key, const CCFDictionary* dictionary)
{
    platform::PlistValue value;
    // A null dictionary, or one that does not convert to property-list values, leaves the stored
    // one in place; this call does not remove a key.
    if (dictionary && dictionary->GetDictionaryRef() &&
        CFPropertyListGetValue(dictionary->GetDictionaryRef(), value) == kNoErr)
        SetValue(key, std::move(value));
}

CCFDictionary CVeskoPrefs::GetMediaSettings()
{
    if (auto settings = Dictionary(kMediaSettingsKey))
        return *settings;
    return CCFDictionary();
}

void CVeskoPrefs::SetMediaSettings(const CCFDictionary& settings)
{
    SetDictionary(kMediaSettingsKey, &settings);
    ++cMediaSettingsSeed;
}

CCFArray CVeskoPrefs::GetRecentProjects()
{
    const auto stored = CopyValue(kRecentProjects);
    // The caller gets a mutable array in either case, so it can add a project without checking
    // whether any were stored. The 0 sets no limit on its size.
    if (!stored || !stored->Array())
        return CCFArray::CreateMutable(0);
    const CFPropertyListRef list = CFPropertyListCreateFromValue(*stored);
    CCFArray copy = CCFArray::CreateMutableCopy(CCFArray(AsCFArray(list)), 0);
    CFRelease(list);
    return copy;
}

void CVeskoPrefs::SetRecentProjects(const CCFArray& projects)
{
    platform::PlistValue value;
    // As with dictionaries, an array that does not convert leaves the stored list unchanged.
    if (projects.GetRef() && CFPropertyListGetValue(projects.GetRef(), value) == kNoErr)
        SetValue(kRecentProjects, std::move(value));
}

std::optional<CCFDictionary> CVeskoPrefs::GetExportSettingsDictionary(uint32_t format)
{
    // Each format has its own key, the common prefix followed by the four characters of its code,
    // so a format that was never set gives no dictionary.
    return Dictionary(TCFString(kExportSettingsKey) + FormatCodeText(format));
}

void CVeskoPrefs::SetExportSettingsDictionary(uint32_t format, const CCFDictionary* settings)
{
    SetDictionary(TCFString(kExportSettingsKey) + FormatCodeText(format), settings);
}

namespace {

TCFString Q2ExportSettingsKey(uint32_t format, bool tivo)
{
    // The extra prefix keeps these apart from the plain settings of the same format: for
    // 0x4D6F6F56 the common prefix is followed by "MooV" there, and here by "TV-MooV" or
    // "Q2-MooV".
    return TCFString(kExportSettingsKey) + TCFString(tivo ? "TV-" : "Q2-") + FormatCodeText(format);
}

}  // namespace

std::optional<CCFDictionary> CVeskoPrefs::GetQ2ExportSettingsDictionary(uint32_t format, bool tivo)
{
    return Dictionary(Q2ExportSettingsKey(format, tivo));
}

void CVeskoPrefs::SetQ2ExportSettingsDictionary(uint32_t format, bool tivo, const CCFDictionary* settings)
{
    SetDictionary(Q2ExportSettingsKey(format, tivo), settings);
}

TCFString CVeskoPrefs::MediaBrowserSource2PrefsKey(uint32_t source)
{
    // The characters of the code up to the first zero byte, as text of the default encoding.
    std::string characters;
    // Stops at the first zero byte even if others follow: 0x61620063 gives "ab".
    for (int shift = 24; shift >= 0 && uint8_t(source >> shift) != 0; shift -= 8)
        characters += char(source >> shift);
    const TCFString text(characters, TCFString::DefaultEncoding());
    // Characters that give no text in this encoding have no key, which the callers see as an empty
    // string. A code of 0 is different: it has no characters to convert and still gets a key.
    if (text.IsEmpty() && !characters.empty())
        return TCFString();
    return TCFString::CFPrintf(kMediaBrowserSplitPosKey, text.UTF8().c_str());
}

int32_t CVeskoPrefs::GetMediaBrowserSplitPosition(uint32_t source)
{
    const TCFString key = MediaBrowserSource2PrefsKey(source);
    int32_t position = kDefaultSplitPosition;
    // Without a key the default of 27 is answered, just as for a source whose position was never
    // stored.
    if (!key.IsEmpty())
        RestoreNamedSInt32(position, key);
    return position;
}

void CVeskoPrefs::SetMediaBrowserSplitPosition(uint32_t source, int32_t position)
{
    const TCFString key = MediaBrowserSource2PrefsKey(source);
    // A source without a key has nowhere to keep its position, so the call does nothing.
    if (!key.IsEmpty())
        SaveNamedSInt32(position, key);
}

// ---- The sharing password ----

TCFString CVeskoPrefs::GetTindrelwavePassword()
{
    std::string password;
    const int32_t found = platform::FindPassword(kPasswordService, kPasswordAccount, password);
    if (found == kNoErr)
        return TCFString(password, kCFStringEncodingUTF8);
    // Only a missing item leads on to the older place. After any other keyring failure the domain
    // is left alone, since the keyring may well hold a newer password.
    if (found != kErrKeyringItemNotFound)
        return TCFString();
    // An earlier version kept it in the domain: it moves to the keyring, and leaves the domain only once
    // it is safe there.
    TCFString old;
    // If storing fails the answer is empty, although an old password was found; it stays in the
    // domain and the next call tries again.
    if (!RestoreNamedString(old, kTindrelwavePasswordKey) ||
        platform::StorePassword(kPasswordService, kPasswordAccount, old.UTF8(), kPasswordLabel) != kNoErr)
        return TCFString();
    SetValue(kTindrelwavePasswordKey, std::nullopt);
    // Written at once, so that the password also leaves the preferences file and not just memory.
    Flush();
    return old;
}

int32_t CVeskoPrefs::SetTindrelwavePassword(const TCFString& password)
{
    GetServices().SetPasswordPref(password);
    // An empty password means none: the item is deleted instead of being stored with empty text.
    const int32_t result = password.IsEmpty() ? platform::DeletePassword(kPasswordService, kPasswordAccount)
                                              : platform::StorePassword(kPasswordService, kPasswordAccount,
                                                                        password.UTF8(), kPasswordLabel);
    // A copy left in the domain would come back: after a deletion, GetTindrelwavePassword finds
    // nothing in the keyring and would move the old password there again.
    if (result == kNoErr && CopyValue(kTindrelwavePasswordKey)) {
        SetValue(kTindrelwavePasswordKey, std::nullopt);
        Flush();
    }
    return result;
}

int32_t CVeskoPrefs::DoPrefDialog()
{
    return GetServices().DoPrefDialog();
}

bool CVeskoPrefs::UpdateAddressIsSet()
{
    TCFString address;
    // An address of blanks alone counts as not set, like an absent key or a value that is no text.
    return CPreferences::RestoreNamedString(address, TCFString(kUpdateAddressKey)) &&
           !address.Ref().trimmed().isEmpty();
}
