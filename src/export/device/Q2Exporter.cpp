/*
 * Turns a device target and its chosen preset into a configured exporter for a media item, and
 * keeps the preset, destination and other folder in the preferences. Init has to run before the
 * choices are used: it restores them and then builds the named preset list. CreateExporter sets
 * the shared iPod resolution through a guard, asks ChooseExport for a format and optional
 * settings, and builds the exporter from both. ChooseExport mostly answers with a bare format
 * code, and goes through CreateOverrideSettings where a preset fixes picture size and rates. Empty
 * settings stand throughout for the format's defaults.
 */
#include "export/device/Q2Exporter.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "export/divx/CDivXExporter.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "export/movies/VeskoExportSettings.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/streams/video/UCRC.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace q2;

// SaveToDictionary and RestoreFromDictionary share these keys. With a changed key, an entry stored
// under the old one is no longer found and the default holds in its place.
constexpr char kSelectedSettingsKey[] = "selected settings";
constexpr char kSaveToKey[] = "save to";
constexpr char kOtherTargetKey[] = "save to other target";

struct TargetName {
    Q2ExportFormat format;
    int16_t list;
    int16_t index;
};
constexpr TargetName kTargetNames[] = {
    {kAppleTV, kNamesList, 35},
    {kIPod, kNamesList, 1},
    {kIPhone, kNamesList, 36},
    {kPlayStation3, kMoreNamesList, 6},
    {kPSP, kNamesList, 2},
    {k3GPP, kNamesList, 3},
    {kDivX, kNamesList, 4},
    {kMPEG4, kNamesList, 17},
    {kH264, kNamesList, 18},
    {kXbox360, kMoreNamesList, 5},
    {kBlackBerry, kMoreNamesList, 7},
    {kTreo, kMoreNamesList, 8},
};

// The preset names of list 8142.
constexpr int16_t kLowName = 27;
// These numbers are places in the text list and not the preset codes of the header, which are what
// the preferences store. The two need not agree: the BlackBerry's kStandard is shown under
// kHighName.
constexpr int16_t kStandardName = 8;
constexpr int16_t kMediumName = 28;
constexpr int16_t kHighName = 10;
constexpr int16_t kAutoName = 37;
constexpr int16_t kFastestName = 38;
constexpr int16_t kCustomName = 16;
constexpr int16_t kHandheldName = 29;
constexpr int16_t kPortableName = 30;
constexpr int16_t kHomeTheaterName = 31;
constexpr int16_t kHighDefinitionName = 32;
// What the BlackBerry's names begin with, in list 18178: the smaller and the larger picture.
constexpr int16_t kSmallPicturePrefix = 9;
constexpr int16_t kLargePicturePrefix = 10;

struct Defaults {
    uint32_t saveTo;
    uint32_t preset;
};

// The place and preset that hold until a stored choice replaces them. The targets with defaults of
// their own are tested first, as the IsTarget test near the end would take them too. A format that
// is no target throws.
Defaults DefaultsOf(Q2ExportFormat format)
{
    if (format == kAppleTV)
        return {kSaveToMusicLibrary, kAuto};
    if (format == kIPod || format == kIPhone)
        return {kSaveToMusicLibrary, kStandard};
    if (format == kXbox360)
        return {kSaveToMovies, kAuto};
    if (format == kDivX)
        return {kSaveToMovies, kHomeTheater};
    if (IsTarget(format))
        return {kSaveToMovies, kStandard};
    LException::Throw(kErrParam);
}

// Guards both ways into fSaveTo from outside, SetSaveTo and a stored dictionary, so that an
// unknown code leaves the earlier place standing.
bool IsPlace(uint32_t place)
{
    return place == kSaveToMovies || place == kSaveToDesktop || place == kSaveToOther ||
           place == kSaveToMusicLibrary;
}

// 16.16 fixed point.
constexpr int32_t kFixed16One = 1 << 16;

// The values of one fixed preset, filled by position from brace lists in ChooseExport, so the
// order of the fields matters. A bit rate, sample rate or channel count of -1 keeps what the
// export format chose by default.
struct Override {
    int32_t width;
    int32_t height;
    double frameRate;
    int32_t keyFrameRate;
    int32_t videoBitRate;
    int32_t sampleRate;
    int32_t audioBitRate;
    int32_t channels;
};

}  // namespace

bool q2::IsTarget(Q2ExportFormat format)
{
    return std::find(std::begin(kTargets), std::end(kTargets), format) != std::end(kTargets);
}

// The preset and the place stay 0, which is no valid code for either, until Init or one of the
// restoring methods has run.
Q2Exporter::Q2Exporter(Q2ExportFormat format, bool tivo) : fFormat(format), fTivo(tivo) {}

Q2Exporter::~Q2Exporter() = default;

// The order here is the menu order and also gives the 1-based index of GetSelectedSettingsIndex.
// The codes double as the list of what RestoreFromDictionary accepts for a target.
std::vector<Q2Exporter::PresetName> Q2Exporter::PresetsOf(Q2ExportFormat format)
{
    const PresetName custom{kCustom, kNamesList, kCustomName};
    if (format == k3GPP)
        return {{kLow, kNamesList, kLowName},
                {kStandard, kNamesList, kStandardName},
                {kMedium, kNamesList, kMediumName},
                {kHigh, kNamesList, kHighName},
                custom};
    if (format == kAppleTV || format == kXbox360)
        return {{kAuto, kNamesList, kAutoName},
                {kHigh, kNamesList, kHighName},
                {kFastest, kNamesList, kFastestName},
                custom};
    if (format == kPlayStation3)
        return {{kAuto, kNamesList, kAutoName},
                {kHigh, kNamesList, kHighName},
                {kMedium, kNamesList, kMediumName},
                custom};
    // Four codes cover two picture sizes with two qualities each: kLow and kStandard are the small
    // picture at low and high rate, kMedium and kHigh the large one. The prefix tells the sizes
    // apart, since the names Low and High each occur twice.
    if (format == kBlackBerry)
        return {{kLow, kNamesList, kLowName, kMoreNamesList, kSmallPicturePrefix},
                {kStandard, kNamesList, kHighName, kMoreNamesList, kSmallPicturePrefix},
                {kMedium, kNamesList, kLowName, kMoreNamesList, kLargePicturePrefix},
                {kHigh, kNamesList, kHighName, kMoreNamesList, kLargePicturePrefix}};
    if (format == kDivX)
        return {{kHandheld, kNamesList, kHandheldName},
                {kPortable, kNamesList, kPortableName},
                {kHomeTheater, kNamesList, kHomeTheaterName},
                {kHighDefinition, kNamesList, kHighDefinitionName},
                custom};
    if (format == kPSP || format == kH264 || format == kIPhone || format == kMPEG4)
        return {{kStandard, kNamesList, kStandardName}, custom};
    if (format == kTreo)
        return {{kStandard, kNamesList, kStandardName}, {kFastest, kNamesList, kFastestName}, custom};
    if (format == kIPod)
        return {{kHigh, kNamesList, kHighName},
                {kStandard, kNamesList, kStandardName},
                {kFastest, kNamesList, kFastestName},
                custom};
    return {};
}

Q2Exporter* Q2Exporter::Init()
{
    // Comes first because it throws for a format that is no target, before a preset list is built.
    // It returns the object itself, so the call can be chained to the construction.
    RestoreFromPrefs();
    fPresets.clear();
    for (const PresetName& preset : PresetsOf(fFormat)) {
        TCFString name(preset.list, preset.index);
        if (preset.prefixList != 0)
            name = TCFString(preset.prefixList, preset.prefixIndex) + name;
        fPresets.push_back({preset.code, name});
    }
    return this;
}

TCFString Q2Exporter::GetTargetName(Q2ExportFormat format)
{
    for (const TargetName& target : kTargetNames)
        if (target.format == format)
            return TCFString(target.list, target.index);
    return TCFString("????");
}

TCFString Q2Exporter::GetName(bool withPreset) const
{
    const TCFString name = GetTargetName(fFormat);
    constexpr int16_t kTargetAndPresetIndex = 33;
    if (withPreset)
        if (const Q2ExporterSettings* current = GetCurrentSettings())
            return TCFString(kNamesList, kTargetAndPresetIndex).PlugParams(name, current->name);
    return name;
}

// The pointer leads into fPresets, so it goes stale when Init rebuilds the list.
const Q2ExporterSettings* Q2Exporter::GetCurrentSettings() const
{
    for (const Q2ExporterSettings& preset : fPresets)
        if (preset.code == fSelectedPreset)
            return &preset;
    return nullptr;
}

int32_t Q2Exporter::GetSelectedSettingsIndex() const
{
    for (size_t i = 0; i < fPresets.size(); ++i)
        if (fPresets[i].code == fSelectedPreset)
            return int32_t(i + 1);
    return 0;
}

void Q2Exporter::SetSaveTo(uint32_t place)
{
    if (IsPlace(place))
        fSaveTo = place;
}

// Only reads the choices and makes no exporter that outlives the call. The result depends on the
// item as well as on the preset: its aspect picks the picture height for some presets, and its
// frame rate the rate of the 3GPP high preset.
Q2Exporter::Choice Q2Exporter::ChooseExport(VeskoMediaAsset* asset) const
{
    if (!asset || !asset->GetFileInfo())
        LException::Throw(kErrNilPointer);
    FileMediaInfo media;
    asset->GetFileInfo()->GetMediaInfo(media);
    // The limit lies between 4:3 (1.33) and 16:9 (1.78), so a 320 pixel wide preset gets a height
    // of 240 for the first and 180 for the second.
    const bool wide = media.mVideo.mDisplayAspect > 1.5;
    // The frame rate is 16.16 fixed point, so 25 frames a second is 25 * 65536 = 1638400. The
    // comparison is exact; a rate slightly off counts as not 25.
    const bool twentyFive =
        media.mVideo.mFrameRate == 25 * kFixed16One || media.mVideo.mFrameRate == 50 * kFixed16One;

    // Both halves are needed: settings left over from an earlier custom choice must not leak into
    // another preset, and a custom preset without settings falls back to the format's defaults.
    // That is why customOr can be called below without testing the preset first.
    const bool custom = fSelectedPreset == kCustom && !fCustomSettings.empty();
    const auto customOr = [&](VeskoExportFormat format) {
        return Choice{format, custom ? fCustomSettings : VeskoExportSettingsData()};
    };
    const auto overridden = [&](VeskoExportFormat format, const Override* values) {
        if (!values)
            return Choice{format, {}};
        return Choice{format,
                      CreateOverrideSettings(asset, format, values->width, values->height, values->frameRate,
                                             values->keyFrameRate, values->videoBitRate, values->sampleRate,
                                             values->audioBitRate, values->channels)};
    };
    const uint32_t preset = fSelectedPreset;
    const double ntsc = 30000.0 / 1001.0;
    if (fFormat == kAppleTV || fFormat == kXbox360 || fFormat == kPlayStation3) {
        if (preset == kFastest)
            return {Code("mpg4"), {}};
        if (preset == kMedium)
            return {Code("h264"), {}};
        if (preset == kCustom)
            return customOr(Code("h264"));
        return {Code("ApTV"), {}};
    }
    // High and standard come to the same format with empty settings here. What sets them apart is
    // the resolution that CreateExporter puts in force, 0 for high and 1 for the others.
    if (fFormat == kIPod) {
        if (preset == kFastest)
            return {Code("iPdM"), {}};
        return customOr(Code("iPod"));
    }
    if (fFormat == kIPhone)
        return preset == kCustom ? customOr(Code("h264")) : Choice{Code("iPhn"), {}};
    // Both devices borrow the iPhone's export format and put their own values in. A BlackBerry at
    // kLow with a wide item asks for 240 x 135 at 24 frames a second, a key frame every 12 frames
    // and 384000 bits a second; CreateOverrideSettings then makes the height even.
    if (fFormat == kBlackBerry || fFormat == kTreo) {
        if (preset == kCustom)
            return customOr(Code("iPhn"));
        Override values{};
        bool known = true;
        if (fFormat == kTreo && preset == kStandard)
            values = {320, 240, 20, 10, 290000, 44100, 96000, 1};
        else if (fFormat == kTreo && preset == kFastest)
            values = {320, 240, 15, 15, 250000, 44100, 96000, 1};
        else if (fFormat == kBlackBerry && (preset == kLow || preset == kStandard))
            values = {240, wide ? 135 : 180, 24, 12, preset == kLow ? 384000 : 680000, 44100, 128000, 2};
        else if (fFormat == kBlackBerry && (preset == kMedium || preset == kHigh))
            values = {320, wide ? 180 : 240, 24, 12, preset == kMedium ? 384000 : 680000, 44100, 128000, 2};
        else
            known = false;
        return overridden(Code("iPhn"), known ? &values : nullptr);
    }
    if (fFormat == kPSP)
        return customOr(Code("PSP "));
    // Only size, frame rate and key frame rate are fixed for these presets. The high preset
    // follows the source: 25 for material of 25 or 50 frames a second, otherwise 30000/1001, about
    // 29.97.
    if (fFormat == k3GPP) {
        if (preset == kCustom)
            return customOr(Code("3gpp"));
        Override values{};
        bool known = true;
        if (preset == kLow)
            values = {128, 96, 15, 15, -1, -1, -1, -1};
        else if (preset == kStandard)
            values = {176, 144, 15, 15, -1, -1, -1, -1};
        else if (preset == kMedium)
            values = {320, wide ? 180 : 240, 15, 15, -1, -1, -1, -1};
        else if (preset == kHigh)
            values = {320, wide ? 180 : 240, twentyFive ? 25.0 : ntsc, 15, -1, -1, -1, -1};
        else
            known = false;
        return overridden(Code("3gpp"), known ? &values : nullptr);
    }
    if (fFormat == kDivX) {
        if (preset == kCustom)
            return customOr(Code("DivX"));
        // The position in this array is the profile number handed to the DivX exporter, so
        // kHomeTheater gives 2. Reordering it would change which profile a preset gets.
        const uint32_t profiles[] = {kHandheld, kPortable, kHomeTheater, kHighDefinition};
        for (int32_t profile = 0; profile < 4; ++profile)
            if (preset == profiles[profile])
                return {Code("DivX"), CDivXExporter::CreateDefaultSettingsForProfile(asset, profile)};
        return {Code("DivX"), {}};
    }
    if (fFormat == kMPEG4 || fFormat == kH264)
        return customOr(fFormat);
    // A target of no known kind still exports its own code with settings made for it.
    if (custom)
        return {fFormat, fCustomSettings};
    LException::Throw(kErrParam);
}

std::unique_ptr<CVeskoExporter> Q2Exporter::CreateExporter(VeskoMediaAsset* asset) const
{
    UVeskoExportJob::InstallExporters();
    // Starting from the value in force means that targets other than these three set it to what it
    // already is.
    int32_t resolution = VeskoExportSettings::GetIPodResolution();
    if (fFormat == kIPod)
        resolution = fSelectedPreset == kHigh ? 0 : 1;
    else if (fFormat == kTreo || fFormat == kBlackBerry)
        resolution = 1;
    // The guard is a named local so that it covers both ChooseExport, which may build an exporter
    // of its own, and the creation below. It puts the old resolution back on return and also when
    // either call throws.
    const StIPodResolutionChanger changer(resolution);
    const Choice choice = ChooseExport(asset);
    return CVeskoExporter::CreateExporter(asset, choice.format,
                                          choice.settings.empty() ? nullptr : &choice.settings);
}

// Builds a throwaway exporter with the format's defaults, changes the given values in it and
// returns a copy of its settings. Failing to create it, or getting one that is no CQTExporter,
// gives empty settings; a value the exporter refuses throws instead.
VeskoExportSettingsData Q2Exporter::CreateOverrideSettings(VeskoMediaAsset* asset, VeskoExportFormat format,
                                                           int32_t width, int32_t height, double frameRate,
                                                           int32_t keyFrameRate, int32_t videoBitRate,
                                                           int32_t sampleRate, int32_t audioBitRate,
                                                           int32_t channels)
{
    // Repeated from CreateExporter because this method is public and static and may be the first
    // one called.
    UVeskoExportJob::InstallExporters();
    std::unique_ptr<CVeskoExporter> exporter;
    try {
        exporter = CVeskoExporter::CreateExporter(asset, format, nullptr);
    } catch (const LException&) {
        return {};
    }
    auto* movie = dynamic_cast<CQTExporter*>(exporter.get());
    if (!movie)
        return {};
    // The encoders take even sizes only: a wide picture of 240 x 135 becomes 240 x 136.
    width += width & 1;
    height += height & 1;
    const auto& component = movie->GetComponentSettings();
    const auto check = [](int32_t result) {
        if (result != kNoErr)
            LException::Throw(result);
    };
    // A negative key frame rate goes in as 0, whereas a video bit rate below 1 takes the
    // default's.
    check(movie->SetVideoChoices(width, height, videoBitRate > 0 ? videoBitRate : component.video.bitRate,
                                 std::max(keyFrameRate, 0)));
    if (frameRate > 0)
        check(movie->SetFrameRateChoice(int32_t(std::lround(frameRate * 1000.0))));
    // Rates and a channel count that are not given keep what the format's defaults chose.
    check(movie->SetAudioChoices(sampleRate > 0 ? sampleRate : component.audio.sampleRate,
                                 channels > 0 ? channels : component.audio.channels,
                                 audioBitRate > 0 ? audioBitRate : component.audio.bitRate));
    return movie->CopySettings();
}

// The custom settings are not part of the dictionary. The other folder is written only while it
// exists.
void Q2Exporter::SaveToDictionary(CCFDictionary& dictionary) const
{
    dictionary.SetStringFromOSType(TCFString(kSelectedSettingsKey), fSelectedPreset);
    dictionary.SetStringFromOSType(TCFString(kSaveToKey), fSaveTo);
    if (fOtherFolder.IsValid() && fOtherFolder.Exists())
        dictionary.SetAlias(TCFString(kOtherTargetKey), fOtherFolder, nullptr);
}

void Q2Exporter::RestoreFromDictionary(const CCFDictionary* dictionary, Q2ExportFormat format)
{
    // Runs before any member changes, so a format that is no target throws and leaves the earlier
    // choices intact. Everything is then reset to the defaults, and each stored entry replaces its
    // own default only if it proves valid.
    const Defaults defaults = DefaultsOf(format);
    fSelectedPreset = defaults.preset;
    fSaveTo = defaults.saveTo;
    fOtherFolder = TFSSpec();
    if (!dictionary)
        return;
    uint32_t code = 0;
    if (dictionary->GetStringAsOSType(TCFString(kSelectedSettingsKey), code)) {
        const std::vector<PresetName> presets = PresetsOf(format);
        // A code that belongs to another target is dropped: "Hand" stored for an iPod leaves the
        // standard preset in place.
        if (std::any_of(presets.begin(), presets.end(),
                        [code](const PresetName& p) { return p.code == code; }))
            fSelectedPreset = code;
    }
    // The variable may still hold the preset's code from above, so the place is tested only after
    // this lookup has succeeded.
    if (dictionary->GetStringAsOSType(TCFString(kSaveToKey), code) && IsPlace(code))
        fSaveTo = code;
    TFSSpec folder;
    if (dictionary->GetAlias(TCFString(kOtherTargetKey), folder, nullptr))
        fOtherFolder = folder;
}

// Choices are filed under the target and the recording flag together, so one device has separate
// choices for recordings and for DVD titles. Without preferences nothing is saved.
void Q2Exporter::SaveToPrefs() const
{
    if (!gPrefs)
        return;
    CCFDictionary dictionary;
    SaveToDictionary(dictionary);
    gPrefs->SetQ2ExportSettingsDictionary(fFormat, fTivo, &dictionary);
}

void Q2Exporter::RestoreFromPrefs()
{
    std::optional<CCFDictionary> stored;
    if (gPrefs)
        stored = gPrefs->GetQ2ExportSettingsDictionary(fFormat, fTivo);
    // With no preferences or no stored entry the pointer is null, and the target's defaults hold.
    RestoreFromDictionary(stored ? &*stored : nullptr, fFormat);
}

// Serves to tell whether settings changed, with 0 kept as the plain answer for no settings.
uint32_t Q2Exporter::GetSettingsHash(const VeskoExportSettingsData& settings)
{
    if (settings.empty())
        return 0;
    return UCRC::CalculateCRC32(settings, 0xFFFFFFFF);
}

// A null exporter is accepted and makes the guard do nothing. Otherwise the exporter has to
// outlive the guard, whose destructor writes the old switch back to it.
StQ2ExporterSetShowGrowlNotifications::StQ2ExporterSetShowGrowlNotifications(Q2Exporter* exporter, bool show)
    : fExporter(exporter), fSaved(exporter ? exporter->GetShowNotifications() : true)
{
    if (fExporter)
        fExporter->SetShowNotifications(show);
}

StQ2ExporterSetShowGrowlNotifications::~StQ2ExporterSetShowGrowlNotifications()
{
    if (fExporter)
        fExporter->SetShowNotifications(fSaved);
}

// The launcher is neither owned nor deleted here; the caller keeps it alive while the guard has it
// set.
StQ2ExporterSetExportLauncher::StQ2ExporterSetExportLauncher(Q2Exporter* exporter, ExportLauncher* launcher)
    : fExporter(exporter), fSaved(exporter ? exporter->GetExportLauncher() : nullptr)
{
    if (fExporter)
        fExporter->SetExportLauncher(launcher);
}

StQ2ExporterSetExportLauncher::~StQ2ExporterSetExportLauncher()
{
    if (fExporter)
        fExporter->SetExportLauncher(fSaved);
}

// The resolution is one value shared by the whole program, not one for each exporter. The old
// value is read in the initializer, before the body overwrites it, and nested guards unwind
// correctly as they end in reverse order.
StIPodResolutionChanger::StIPodResolutionChanger(int32_t resolution)
    : fSaved(VeskoExportSettings::GetIPodResolution())
{
    VeskoExportSettings::SetIPodResolution(resolution);
}

StIPodResolutionChanger::~StIPodResolutionChanger()
{
    VeskoExportSettings::SetIPodResolution(fSaved);
}
