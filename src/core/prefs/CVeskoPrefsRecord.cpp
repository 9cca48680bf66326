// The older settings: the record and blocks of the preferences resource file.
#include "core/prefs/CVeskoPrefs.h"

#include "core/LException.h"
#include "core/prefs/CPreferenceDomain.h"
#include "core/types/AliasRecord.h"
#include "core/types/CResFile.h"
#include "core/types/UResource.h"
#include "platform/Files.h"
#include "platform/ResourceFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

// These signatures, resource types and IDs decide where the settings are found in the file.
// Changing one makes data already saved under the old value unreachable.
constexpr uint32_t kApplicationSignature = platform::FourCharCode("Qlvr");
constexpr uint32_t kPreferencesFileType = platform::FourCharCode("pref");
constexpr platform::ResType kVCDExporterType = platform::MakeResType("RVCD");
constexpr int16_t kVCDExporterID = 1000;
constexpr int16_t kDiskCacheAliasID = 1;
constexpr int16_t kScratchVolumeAliasID = 2;
constexpr int16_t kBrowserAliasID = 2112;
constexpr int16_t kLabelFolderAliasID = 2113;
constexpr int16_t kDiskCacheOnStartupVolume = 0;
constexpr int16_t kDiskCacheOnApplicationVolume = 1;
constexpr int16_t kDiskCacheOnAliasVolume = 3;
constexpr int32_t kRamCacheSize = 32 * 1024 * 1024;
constexpr int32_t kShowAdvancedMasteringCommand = 22000;
constexpr int32_t kInterfacePrompts = 64;
constexpr uint16_t kUnityVolume = 256;
constexpr uint16_t kMaximumVolume = 512;
constexpr uint8_t kDefaultFileSystemType = 4;
constexpr int16_t kTitleBarSquare = 25;

// Clears the destination and fills it with as much of the resource of the current file as fits.
template <size_t size>
void LoadInto(std::array<uint8_t, size>& destination, platform::ResType type, int16_t id)
{
    // Clearing first means a missing resource leaves all zeros and a short one leaves a zero tail.
    // A longer one is cut at the size of the destination.
    destination.fill(0);
    if (const auto data = UResFiles::Get1Resource(type, id))
        std::copy_n(data->begin(), std::min(size, data->size()), destination.begin());
}

// An absent resource comes back as an empty vector, which the accessors and the save both take to
// mean that there is no such block.
std::vector<uint8_t> LoadBlock(platform::ResType type, int16_t id)
{
    return UResFiles::Get1Resource(type, id).value_or(std::vector<uint8_t>());
}

int16_t VolumeOf(const std::string& path)
{
    platform::VolumeInfo volume;
    if (const int32_t error = platform::GetVolumeOf(path, volume))
        LException::Throw(error);
    return volume.refNum;
}

// Zero counts as unset and becomes unity, and anything above the maximum is cut to it: 0 gives
// 256, 700 gives 512 and 100 stays 100.
uint16_t RepairedVolume(uint16_t volume)
{
    return volume == 0 ? kUnityVolume : std::min(volume, kMaximumVolume);
}

// Whether the square of kTitleBarSquare pixels at (top, left) lies inside the area.
bool SquareInside(int32_t top, int32_t left, const Rect& area)
{
    return top >= area.top && left >= area.left && top + kTitleBarSquare <= area.bottom &&
           left + kTitleBarSquare <= area.right;
}

}  // namespace

CVeskoPrefs::CVeskoPrefs(bool initialize)
{
    // The converter has to be registered before the first read or write, because the record is
    // decoded and encoded here in host order and relies on the resource layer turning the stored
    // bytes.
    RegisterPrefFlipper();
    if (initialize)
        IVeskoPrefs();
}

CVeskoPrefs::~CVeskoPrefs() = default;

void CVeskoPrefs::IVeskoPrefs()
{
    // Defaults go in first, so whatever the read does not reach, or a file with no usable record,
    // still leaves a complete set of settings.
    SetDefaults();
    ReadFromDisk();
}

void CVeskoPrefs::SetDefaults()
{
    // The fresh record takes its values from the member initialisers in its declaration, while the
    // three byte blocks become all zeros. Nothing on disk changes.
    fRecord = tVeskoPrefsRecord();
    fISODefaults = tISOBuilderConfiguration();
    fPreferredDAEDriver = tCDDriverIdentification();
    fDefaultWriterDriver = tCDDriverIdentification();
    fScratchVolume = 0;
}

// Either pointer may be null when the caller wants just the other value. An empty folder path or a
// failure in the lookup answers false, and the results count only when the answer is true.
bool CVeskoPrefs::GetPrefsFolder(int16_t* volume, int32_t* folder)
{
    const std::string path = CPreferenceDomain::Folder();
    if (path.empty())
        return false;
    try {
        const TFSSpec spec = TFSSpec::FromPOSIXPath(path);
        if (volume)
            *volume = spec.GetVolume();
        if (folder)
            *folder = int32_t(spec.GetNodeID());
        return true;
    } catch (const LException&) {
        return false;
    }
}

// The file object exists whenever the folder does, also when the file itself could not be read, so
// that a later save can still write one.
bool CVeskoPrefs::SetUpResourceFile()
{
    // The file object is kept between calls, so reading and later saves work on the same one.
    if (fFile)
        return true;
    const std::string folder = CPreferenceDomain::Folder();
    if (folder.empty())
        return false;
    try {
        auto file = std::make_unique<CResFile>();
        file->Specify(TFSSpec::FromPOSIXPath(folder + "/" + kPreferencesFileName));
        // The member is set only after the path was accepted. A failure leaves it null, and the
        // next call tries again.
        fFile = std::move(file);
        return true;
    } catch (const LException&) {
        return false;
    }
}

// Runs during construction when the constructor is asked to initialise, so an LException from the
// read is reported and swallowed here instead of reaching whoever creates the object.
void CVeskoPrefs::ReadFromDisk()
{
    // The current resource file has to be noted before ReadResourceFile makes the preferences file
    // current.
    const StCurResFile restore(UResFiles::CurResFile());
    if (!SetUpResourceFile())
        return;
    try {
        ReadResourceFile();
    } catch (const LException& failure) {
        // What was read before the failure stays; the defaults stand for the rest.
        std::fprintf(stderr, "the preferences file %s could not be read: error %d\n",
                     fFile->GetFSSpec().GetPOSIXPath().c_str(), int(failure.GetErrorCode()));
        fFile->DoClose(false);
    }
}

void CVeskoPrefs::ReadResourceFile()
{
    // On a first start there is nothing to read: an empty file is created and the defaults stay in
    // force.
    if (!fFile->ExistsOnDisk()) {
        fFile->CreateNew(kApplicationSignature, kPreferencesFileType);
        return;
    }
    // Read once: the map looked at is the one opened.
    StoredResourceMap stored;
    // A map that cannot be read, or one without bytes, ends the read quietly with the defaults in
    // place. Nothing is moved or repaired here, since that is left to WriteResourceFile.
    if (!fFile->ReadStoredMap(stored) || stored.bytes.empty())
        return;
    fFile->OpenStored(kFileReadPermission, std::move(stored));
    // The loads that follow look in the current file, so the preferences file must be made current
    // before ReadFromDiskSelf runs.
    fFile->MakeCurrent();
    ReadFromDiskSelf();
    fFile->DoClose(false);
}

void CVeskoPrefs::ReadFromDiskSelf()
{
    std::array<uint8_t, kLegacyPrefsSize> legacy{};
    LoadInto(legacy, kPrefResourceType, kLegacyPrefsID);
    // The resource layer has already run the bytes through Flip_PREF, hence the host layout and
    // not the file layout.
    const tVeskoPrefsRecord record = DecodePrefRecord(legacy, PrefLayout::kHost);
    // A missing record was filled with zeros and so decodes as version 0, which is below 3. It
    // takes the same way out as a record that is too old, and none of the other resources are
    // loaded either.
    if (record.version < kLegacyPrefsVersion)
        return;
    // The record is taken over before the volume lookups below, which can throw, so a volume that
    // cannot be found does not cost the user the other settings in it.
    fRecord = record;
    LoadInto(fISODefaults.bytes, kPrefResourceType, kISODefaultsID);
    LoadInto(fPreferredDAEDriver.bytes, kPrefResourceType, kPreferredDAEDriverID);
    LoadInto(fDefaultWriterDriver.bytes, kPrefResourceType, kDefaultWriterDriverID);
    ResolveDiskCacheAlias();
    fScratchVolume = UResource::ResolveVolumeAlias(kScratchVolumeAliasID);
    fVCDExporterSettings = LoadBlock(kVCDExporterType, kVCDExporterID);
    fBrowserAlias = LoadBlock(kAliasResourceType, kBrowserAliasID);
    fLabelFolderAlias = LoadBlock(kAliasResourceType, kLabelFolderAliasID);
    // The services keep their own dithering state, so the loaded setting has to be passed on, just
    // as SetDitherAudio does for a change.
    GetServices().SetDitheringActive(fRecord.ditherAudio != 0);
}

// Works out diskCacheVolume afresh from the stored location, so the volume number that came with
// the record is not relied on. A location outside the three known ones, such as 2, gives volume 0.
void CVeskoPrefs::ResolveDiskCacheAlias()
{
    switch (fRecord.diskCacheLocation) {
    case kDiskCacheOnStartupVolume: fRecord.diskCacheVolume = VolumeOf("/"); break;
    case kDiskCacheOnApplicationVolume: {
        std::error_code error;
        // On Linux this link names the running program. The error_code overload keeps the library
        // from throwing its own exception type, which ReadFromDisk does not catch; a failure is
        // turned into an LException instead.
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            LException::Throw(kErrFileNotFound);
        fRecord.diskCacheVolume = VolumeOf(program.string());
        break;
    }
    case kDiskCacheOnAliasVolume:
        fRecord.diskCacheVolume = UResource::ResolveVolumeAlias(kDiskCacheAliasID);
        break;
    default: fRecord.diskCacheVolume = 0; break;
    }
}

// With throwErrors false a failed save is silent, so callers that must tell the user have to pass
// true. In both cases the file is closed before the error goes on.
void CVeskoPrefs::SaveToDisk(bool throwErrors)
{
    const StCurResFile restore(UResFiles::CurResFile());
    try {
        if (!SetUpResourceFile())
            LException::Throw(kErrFileNotFound);
        WriteResourceFile();
    } catch (const LException&) {
        if (fFile)
            fFile->DoClose(false);
        if (throwErrors)
            throw;
    }
}

// A damaged file is moved aside rather than written over, and a new one takes its place.
void CVeskoPrefs::WriteResourceFile()
{
    // The path is taken once, up front, because the same name is needed for the rename and for the
    // name of the damaged copy.
    const std::string path = fFile->GetFSSpec().GetPOSIXPath();
    // The map read to look for damage is the one opened, unless the file is then replaced.
    std::optional<StoredResourceMap> stored{StoredResourceMap()};
    // ReadStoredMap needs an object to fill, so the optional starts out holding one. Emptying it
    // means that there is no usable map and that the plain Open below must look at the file
    // itself.
    if (!fFile->ExistsOnDisk() || !fFile->ReadStoredMap(*stored)) {
        stored.reset();
    } else if (stored->place == platform::ResourcePlace::kSideFile) {
        // The file holds something other than a resource map: it is damaged, not a foreign file.
        if (const int32_t error = platform::RenameItem(path, path + ".damaged"))
            LException::Throw(error);
        stored.reset();
    }
    // Checked again on purpose: the file may never have existed or may just have been moved aside.
    // Both cases need a new one before it can be opened.
    if (!fFile->ExistsOnDisk()) {
        fFile->CreateNew(kApplicationSignature, kPreferencesFileType);
        stored.reset();
    }
    try {
        if (stored)
            fFile->OpenStored(kFileReadWritePermission, std::move(*stored));
        else
            fFile->Open(kFileReadWritePermission);
    } catch (const LException& failure) {
        // Just the two codes for a damaged map lead to the repair below. Other errors, such as a
        // refused permission, go on to SaveToDisk with the files left where they are.
        const int32_t code = failure.GetErrorCode();
        if (code != kErrResourceMapDamaged && code != kErrAppleDoubleDamaged)
            throw;
        // Only a side file's map can be damaged (one in the data fork would not have been taken for a
        // map), so with the side file moved away the file holds no resources, and the save writes them.
        const std::string side = platform::AppleDoublePath(fFile->GetFSSpec().GetPOSIXPath());
        if (const int32_t error = platform::RenameItem(side, side + ".damaged"))
            LException::Throw(error);
        // Opening with an empty map keeps the file's own data in place and starts without
        // resources, so SaveToDiskSelf fills it from memory.
        fFile->OpenStored(kFileReadWritePermission, StoredResourceMap());
    }
    // Store, Get1Resource and Remove work on the current file, so this must come before
    // SaveToDiskSelf. Update then has to follow the last change and precede the close.
    fFile->MakeCurrent();
    SaveToDiskSelf();
    fFile->Update();
    fFile->DoClose(true);
}

void CVeskoPrefs::SaveToDiskSelf()
{
    // A disc type outside 1 to 17 is replaced by 1 before encoding, in memory as well as in the
    // file: 0 and 18 both become 1, while the default 13 passes.
    if (fRecord.discType < 1 || fRecord.discType > 17)
        fRecord.discType = 1;
    UResFiles::Store(kPrefResourceType, kLegacyPrefsID, EncodePrefRecord(fRecord, PrefLayout::kHost));
    UResFiles::Store(kPrefResourceType, kISODefaultsID, fISODefaults.bytes);
    UResFiles::Store(kPrefResourceType, kPreferredDAEDriverID, fPreferredDAEDriver.bytes);
    UResFiles::Store(kPrefResourceType, kDefaultWriterDriverID, fDefaultWriterDriver.bytes);
    // The alias is needed for this location alone. For the startup and application volumes
    // ResolveDiskCacheAlias finds the volume again without one.
    if (fRecord.diskCacheLocation == kDiskCacheOnAliasVolume)
        UResource::SaveVolumeAlias(fRecord.diskCacheVolume, kDiskCacheAliasID);
    // The old alias is dropped first and written again only for a nonzero volume, so choosing no
    // scratch volume leaves no stale alias to be resolved at the next start.
    if (UResFiles::Get1Resource(kAliasResourceType, kScratchVolumeAliasID))
        UResFiles::Remove(kAliasResourceType, kScratchVolumeAliasID);
    if (fScratchVolume != 0)
        UResource::SaveVolumeAlias(fScratchVolume, kScratchVolumeAliasID);
    const std::pair<platform::ResType, int16_t> blockIDs[] = {{kVCDExporterType, kVCDExporterID},
                                                              {kAliasResourceType, kBrowserAliasID},
                                                              {kAliasResourceType, kLabelFolderAliasID}};
    // The two arrays are paired by index, so an entry added to one needs its partner at the same
    // place in the other.
    const std::vector<uint8_t>* blocks[] = {&fVCDExporterSettings, &fBrowserAlias, &fLabelFolderAlias};
    // An empty block is none: one left in the file (from a record too old to be read) would come back
    // at the next start.
    for (size_t i = 0; i < std::size(blocks); ++i) {
        if (!blocks[i]->empty())
            UResFiles::Store(blockIDs[i].first, blockIDs[i].second, *blocks[i]);
        else if (UResFiles::Get1Resource(blockIDs[i].first, blockIDs[i].second))
            UResFiles::Remove(blockIDs[i].first, blockIDs[i].second);
    }
}

// ---- Accessors over the record ----

bool CVeskoPrefs::UseTextMarkers()
{
    return true;
}

bool CVeskoPrefs::UseNumericMarkers()
{
    return true;
}

bool CVeskoPrefs::GetNewIndicesWriteToDisc()
{
    return false;
}

// Answers 1 | 2 = 3 whatever the record holds. The setters below change markerSettings, which is
// saved but not consulted here.
int16_t CVeskoPrefs::GetMarkerSetting()
{
    return kMarkerNumeric | kMarkerText;
}

void CVeskoPrefs::SetMarkerSetting(int16_t setting)
{
    fRecord.markerSettings = setting;
}

namespace {

void SetBit(int16_t& bits, int16_t bit, bool set)
{
    // The operators work on int, so the result is cast back to 16 bits. Other bits are untouched:
    // clearing the text bit 2 in the default 11 leaves 9.
    bits = set ? int16_t(bits | bit) : int16_t(bits & ~bit);
}

}  // namespace

void CVeskoPrefs::SetUseNumericMarkers(bool use)
{
    SetBit(fRecord.markerSettings, kMarkerNumeric, use);
}

void CVeskoPrefs::SetUseTextMarkers(bool use)
{
    SetBit(fRecord.markerSettings, kMarkerText, use);
}

void CVeskoPrefs::SetNewIndicesWriteToDisc(bool write)
{
    // The stored bit has the opposite sense, so the argument is negated. Passing false sets bit 4
    // and turns the default 11 into 15.
    SetBit(fRecord.markerSettings, kMarkerNoNewIndices, !write);
}

int32_t CVeskoPrefs::GetDefaultPause()
{
    return fRecord.defaultPause;
}

void CVeskoPrefs::SetDefaultPause(int32_t frames)
{
    fRecord.defaultPause = frames;
}

// Values outside 1 to 20 read as 4, so 0 or 21 from a file does no harm. The stored value is not
// corrected, and the setter takes whatever it is given. The end seconds follow the same rule.
int16_t CVeskoPrefs::GetPreviewStartSeconds()
{
    return fRecord.previewStartSeconds >= 1 && fRecord.previewStartSeconds <= 20 ? fRecord.previewStartSeconds
                                                                                 : int16_t(4);
}

void CVeskoPrefs::SetPreviewStartSeconds(int16_t seconds)
{
    fRecord.previewStartSeconds = seconds;
}

int16_t CVeskoPrefs::GetPreviewEndSeconds()
{
    return fRecord.previewEndSeconds >= 1 && fRecord.previewEndSeconds <= 20 ? fRecord.previewEndSeconds
                                                                             : int16_t(4);
}

void CVeskoPrefs::SetPreviewEndSeconds(int16_t seconds)
{
    fRecord.previewEndSeconds = seconds;
}

int16_t CVeskoPrefs::GetFadeSetting()
{
    return fRecord.fadeSetting;
}

void CVeskoPrefs::SetFadeSetting(int16_t setting)
{
    fRecord.fadeSetting = setting;
}

int16_t CVeskoPrefs::GetStartupAction()
{
    return fRecord.startupAction;
}

void CVeskoPrefs::SetStartupAction(int16_t action)
{
    fRecord.startupAction = action;
}

int32_t CVeskoPrefs::GetFramesPerSecond()
{
    return fRecord.framesPerSecond;
}

void CVeskoPrefs::SetFramesPerSecond(int16_t frames)
{
    fRecord.framesPerSecond = frames;
}

DeviceRef CVeskoPrefs::GetDefaultWriter()
{
    DeviceRef device{};
    // The driver identification is tried first, since it describes the drive itself. The stored
    // device reference is the fallback when no present device matches.
    if (GetServices().FindDeviceOfDriver(fDefaultWriterDriver, device))
        return device;
    return fRecord.defaultWriter;
}

void CVeskoPrefs::SetDefaultWriter(const DeviceRef& device)
{
    fRecord.defaultWriter = device;
    tCDDriverIdentification driver;
    if (GetServices().GetDriverIdentification(device, driver))
        fDefaultWriterDriver = driver;
}

void CVeskoPrefs::GetISODefaults(tISOBuilderConfiguration& defaults)
{
    defaults = fISODefaults;
}

void CVeskoPrefs::SetISODefaults(const tISOBuilderConfiguration& defaults)
{
    fISODefaults = defaults;
}

uint8_t CVeskoPrefs::GetDefaultFileSystemType()
{
    // Zero, the value in a default record, means not chosen yet. It is replaced in the record as
    // well, so the next save writes 4.
    if (fRecord.defaultFileSystemType == 0)
        fRecord.defaultFileSystemType = kDefaultFileSystemType;
    return fRecord.defaultFileSystemType;
}

void CVeskoPrefs::SetDefaultFileSystemType(uint8_t type)
{
    fRecord.defaultFileSystemType = type;
}

// The window's title bar must be reachable: one of four 25-pixel squares just above the content, at its
// left or right end, has to lie on the usable screen.
bool CVeskoPrefs::GetXfadeRect(Rect& rect)
{
    // The rectangle is handed out before it is checked, so the caller must look at the result and
    // not use the values after false. An empty or inverted rectangle, as in a record where none
    // was set, fails at once.
    rect = fRecord.xfadeRect;
    if (rect.top >= rect.bottom || rect.left >= rect.right)
        return false;
    Rect screen;
    if (!GetServices().GetUsableScreenArea(screen))
        return false;
    // Two heights are tried so that both screen edges work. On a screen from 0 to 1080, content at
    // top 19 passes with 19 - 19 = 0, though 19 - 25 = -6 is outside. Content at top 1080 passes
    // with 1080 - 25 = 1055, whose square ends exactly at 1080.
    const int32_t tops[] = {rect.top - 19, rect.top - 25};
    const int32_t lefts[] = {rect.left, rect.right - kTitleBarSquare};
    for (int32_t left : lefts) {
        for (int32_t top : tops) {
            if (SquareInside(top, left, screen))
                return true;
        }
    }
    return false;
}

void CVeskoPrefs::SetXfadeRect(const Rect& rect)
{
    fRecord.xfadeRect = rect;
}

int32_t CVeskoPrefs::GetQuickFadeTime()
{
    return fRecord.quickFadeTime;
}

void CVeskoPrefs::SetQuickFadeTime(int32_t time)
{
    fRecord.quickFadeTime = time;
}

// A fixed 32 MB, independent of the ramCacheSetting that the record carries through load and save.
int32_t CVeskoPrefs::GetRamCacheSize()
{
    return kRamCacheSize;
}

uint16_t CVeskoPrefs::GetLeftVolume()
{
    // The repaired value is stored as well as returned, so a bad volume from the file is corrected
    // in the record on first use. The right channel does the same.
    return fRecord.leftVolume = RepairedVolume(fRecord.leftVolume);
}

uint16_t CVeskoPrefs::GetRightVolume()
{
    return fRecord.rightVolume = RepairedVolume(fRecord.rightVolume);
}

void CVeskoPrefs::SetLeftVolume(uint16_t volume)
{
    fRecord.leftVolume = RepairedVolume(volume);
}

void CVeskoPrefs::SetRightVolume(uint16_t volume)
{
    fRecord.rightVolume = RepairedVolume(volume);
}

namespace {

bool ByteFlag(uint8_t flag)
{
    // Flags are single bytes in the record, and a nonzero byte from a file counts as set. The
    // setters write just 0 or 1.
    return flag != 0;
}

}  // namespace

bool CVeskoPrefs::GetPreferDAO()
{
    return ByteFlag(fRecord.preferDAO);
}

void CVeskoPrefs::SetPreferDAO(bool prefer)
{
    fRecord.preferDAO = prefer;
}

bool CVeskoPrefs::GetEnableZivaProof()
{
    return ByteFlag(fRecord.bufferUnderrunProtection);
}

void CVeskoPrefs::SetEnableZivaProof(bool enable)
{
    fRecord.bufferUnderrunProtection = enable;
}

bool CVeskoPrefs::GetWriteCDText()
{
    return ByteFlag(fRecord.writeCDText);
}

void CVeskoPrefs::SetWriteCDText(bool write)
{
    fRecord.writeCDText = write;
}

bool CVeskoPrefs::GetDisableQuilvarCompression()
{
    return ByteFlag(fRecord.disableQuilvarCompression);
}

void CVeskoPrefs::SetDisableQuilvarCompression(bool disable)
{
    fRecord.disableQuilvarCompression = disable;
}

bool CVeskoPrefs::GetShowTattoMenuItem()
{
    return ByteFlag(fRecord.showTattoMenuItem);
}

void CVeskoPrefs::SetShowTattoMenuItem(bool show)
{
    fRecord.showTattoMenuItem = show;
}

bool CVeskoPrefs::GetDitherAudio()
{
    return ByteFlag(fRecord.ditherAudio);
}

void CVeskoPrefs::SetDitherAudio(bool dither)
{
    fRecord.ditherAudio = dither;
    GetServices().SetDitheringActive(dither);
}

bool CVeskoPrefs::GetShowAdvancedMasteringOptions()
{
    // The record keeps the opposite flag, so the getter and the setter both negate. Its default of
    // 1 means that the options are hidden.
    return !ByteFlag(fRecord.hideAdvancedMasteringOptions);
}

void CVeskoPrefs::SetShowAdvancedMasteringOptions(bool show)
{
    fRecord.hideAdvancedMasteringOptions = !show;
    // The flag is stored before open burn documents and the interface are told, so a handler that
    // asks for the setting sees the new value.
    GetServices().SendCommandToEachBurnDocument(kShowAdvancedMasteringCommand);
    GetServices().UpdateGUI(kInterfacePrompts);
}

std::optional<std::vector<uint8_t>> CVeskoPrefs::GetVCDExporterSettings()
{
    // Empty means none, the same rule SaveToDiskSelf uses when it removes the resource.
    if (fVCDExporterSettings.empty())
        return std::nullopt;
    return fVCDExporterSettings;
}

void CVeskoPrefs::SetVCDExporterSettings(const std::vector<uint8_t>* settings)
{
    // A null pointer changes nothing. To drop the settings, pass an empty vector, which also makes
    // the next save remove them from the file.
    if (settings)
        fVCDExporterSettings = *settings;
}

// Returns the member itself and not a copy, so a change made through the reference is part of the
// next save.
tCDDriverIdentification& CVeskoPrefs::GetPreferredDAEDriver()
{
    return fPreferredDAEDriver;
}

void CVeskoPrefs::SetPreferredDAEDriver(const tCDDriverIdentification& driver)
{
    fPreferredDAEDriver = driver;
}

namespace {

// The alias of an existing item, or the error that kept it from being made.
int32_t MakeAlias(const TFSSpec& target, std::vector<uint8_t>& alias)
{
    try {
        // The output is assigned only once the alias has been made and encoded, so a failure
        // leaves the caller's vector as it was.
        alias = AliasRecord::Make(target, nullptr).Encode();
        return kNoErr;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

bool ResolveBlock(const std::vector<uint8_t>& block, TFSSpec& target)
{
    AliasRecord alias;
    TFSSpec found;
    // The order matters: an empty block is not parsed, and one that does not parse is not
    // resolved. On false the caller's target keeps its old value.
    if (block.empty() || AliasRecord::Parse(block, alias) != kNoErr ||
        alias.Resolve(nullptr, found) != kNoErr)
        return false;
    target = found;
    return true;
}

}  // namespace

int32_t CVeskoPrefs::SetBrowserSpec(const FSSpec& spec)
{
    std::vector<uint8_t> alias;
    // MakeAlias turns its own failures into codes. This outer try is for the conversion of the
    // spec, which happens before MakeAlias is entered.
    try {
        if (const int32_t error = MakeAlias(TFSSpec(spec), alias))
            return error;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    // Reached only on success, so an error leaves the earlier browser choice in force.
    fBrowserAlias = std::move(alias);
    return kNoErr;
}

bool CVeskoPrefs::GetBrowserSpec(FSSpec* spec)
{
    TFSSpec target;
    if (!ResolveBlock(fBrowserAlias, target))
        return false;
    // The pointer may be null when the caller wants to know only whether the browser can still be
    // found.
    if (spec)
        *spec = target.GetFSSpec();
    return true;
}

void CVeskoPrefs::SetLabelFolderSpec(const TFSSpec& folder)
{
    std::vector<uint8_t> alias;
    // A folder that is invalid, missing or cannot be made into an alias is ignored without notice,
    // and the earlier choice stays. SetBrowserSpec, in contrast, returns the error.
    if (folder.IsValid() && folder.Exists() && MakeAlias(folder, alias) == kNoErr)
        fLabelFolderAlias = std::move(alias);
}

bool CVeskoPrefs::GetLabelFolderSpec(TFSSpec* folder)
{
    TFSSpec target;
    if (!ResolveBlock(fLabelFolderAlias, target))
        return false;
    if (folder)
        *folder = target;
    return true;
}
