/*
 * Holds the state that the kinds of media asset share: source file descriptions, encoding settings
 * and results, time range, three description lines, preview, tags and virtual files. An asset is
 * filled from a stored dictionary or through SetFileInfo, and Save writes the keys that
 * InitializeWithDictionary reads back. Many setters end in AssetChanged, which broadcasts unless
 * the global gMediaAssetListState is set. The separate audio description may be the same object as
 * the main one, so code that deletes or replaces either compares the two pointers first.
 * Description lines and virtual files are numbered from 1.
 */
#include "videodisc/VeskoMediaAsset.h"

#include "audio/files/CITunesMetaData.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/AliasRecord.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UTimeConversion.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/VirtualFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"

#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/VeskoMediaAssetVideo.h"
#include <atomic>

// While this is true, AssetChanged stays silent for every asset at once, so whoever sets it must
// set it back before changes are heard again.
bool gMediaAssetListState = false;

namespace {

using namespace MediaAssetKeys;

constexpr uint32_t kQuickTimeMusicFormat = kAudioMusic;

// A copy of a description, or null when there is none or it cannot be copied.
CFileInfo* CopyOf(const CFileInfo* info)
{
    if (!info)
        return nullptr;
    // A copy that fails looks the same as no description at all, which is why users of fFileInfo
    // test it for null.
    try {
        return new CFileInfo(*info);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A new asset of a stored kind; null for kinds no project can hold (the still camera, the camcorder
// until it is built, anything unknown).
std::unique_ptr<VeskoMediaAsset> MakeAssetOfType(int32_t type)
{
    // The number comes out of a stored dictionary, so an unknown one has to be expected.
    // CreateFromDictionary turns the null into kErrParam.
    switch (type) {
    case kMediaAssetVideo: return std::make_unique<VeskoMediaAssetVideo>();
    case kMediaAssetMPEG: return std::make_unique<VeskoMediaAssetMPEG>();
    case kMediaAssetPicture: return std::make_unique<VeskoMediaAssetSinglePicture>();
    case kMediaAssetSlideshow: return std::make_unique<VeskoMediaAssetSlideshow>();
    case kMediaAssetSoundFile: return std::make_unique<VeskoMediaAssetSoundFile>();
    case kMediaAssetMusicFolder: return std::make_unique<VeskoMediaAssetMusicFolder>();
    default: return nullptr;
    }
}

}  // namespace

VeskoMediaAsset::VeskoMediaAsset() = default;

VeskoMediaAsset::~VeskoMediaAsset()
{
    DeleteFileInfos();
}

void VeskoMediaAsset::DeleteFileInfos()
{
    // When both pointers name one object, it is freed once, through fFileInfo below. Setting both
    // to null makes a second call harmless.
    if (fAudioFileInfo != fFileInfo)
        delete fAudioFileInfo;
    fAudioFileInfo = nullptr;
    delete fFileInfo;
    fFileInfo = nullptr;
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAsset::Duplicate() const
{
    // The base asset makes no copy of itself, so a caller has to test for null. CopyAssetFrom
    // fills a target that already exists.
    return nullptr;
}

void VeskoMediaAsset::CopyAssetFrom(const VeskoMediaAsset& other)
{
    // The other asset must not be this one, since the descriptions here are deleted before the
    // other's are read.
    DeleteFileInfos();
    fFileInfo = CopyOf(other.fFileInfo);
    // Sharing is carried over: if the other asset uses one description for both, so does this one,
    // and DeleteFileInfos still frees it once.
    fAudioFileInfo = other.fAudioFileInfo == other.fFileInfo ? fFileInfo : CopyOf(other.fAudioFileInfo);
    // The other's records come first and are then refreshed for files that still exist. For a file
    // that is gone, the copied record stays and can still be saved.
    fFileRecords = other.fFileRecords;
    KeepFileRecords();
    // The media converter and the virtual files have a single owner each and stay with the other
    // asset.
    fAssetType = other.fAssetType;
    fAudioStreamIndex = other.fAudioStreamIndex;
    fVideoSettings = other.fVideoSettings;
    fAudioSettings = other.fAudioSettings;
    fEncodedVideoValid = other.fEncodedVideoValid;
    fEncodedAudioValid = other.fEncodedAudioValid;
    fEncodedVideoSpec = other.fEncodedVideoSpec;
    fEncodedAudioSpec = other.fEncodedAudioSpec;
    fFinalByteSize = other.fFinalByteSize;
    fStartTime = other.fStartTime;
    fEndTime = other.fEndTime;
    fPreview = other.fPreview;
    fPreviewTime = other.fPreviewTime;
    fDefaultDescriptions = other.fDefaultDescriptions;
    fDescriptions = other.fDescriptions;
    fDescriptionsEdited = other.fDescriptionsEdited;
    fPassThruFormat = other.fPassThruFormat;
    fPassThruSize = other.fPassThruSize;
    fTitle = other.fTitle;
    fArtist = other.fArtist;
    fAlbum = other.fAlbum;
    fComments = other.fComments;
    fClosedCaptionSamples = other.fClosedCaptionSamples;
    fCaptionLabel = other.fCaptionLabel;
    fChapterSamples = other.fChapterSamples;
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAsset::CreateFromDictionary(CFDictionaryRef dictionary,
                                                                       int32_t* failure)
{
    // Set at the start, so that the code is defined on success too. A null result comes with the
    // error code, if the caller asked for one.
    if (failure)
        *failure = kNoErr;
    // Neither LException nor a standard exception leaves this method. The first keeps its own
    // code, the second becomes kErrParam, and a half-filled asset is freed on the way out.
    try {
        int32_t type = 0;
        if (!dictionary || !CCFDictionary(dictionary).GetSInt32(kAssetType, type))
            LException::Throw(kErrParam);
        std::unique_ptr<VeskoMediaAsset> asset = MakeAssetOfType(type);
        if (!asset)
            LException::Throw(kErrParam);
        asset->InitializeWithDictionary(dictionary);
        asset->SetAssetType(type);
        return asset;
    } catch (const LException& error) {
        if (failure)
            *failure = error.GetErrorCode();
        return nullptr;
    } catch (const std::exception&) {
        if (failure)
            *failure = kErrParam;
        return nullptr;
    }
}

std::unique_ptr<CFileInfo> VeskoMediaAsset::MakeFileInfo(const TFSSpec& file)
{
    // A missing file and one that cannot be probed both give null. InitializeWithDictionary
    // decides whether the asset can do without it.
    if (!file.Exists())
        return nullptr;
    try {
        return std::make_unique<CFileInfo>(file);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void VeskoMediaAsset::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    const CCFDictionary in(dictionary);
    DeleteFileInfos();
    TFSSpec file;
    if (in.GetAlias(kFile, file, nullptr))
        fFileInfo = MakeFileInfo(file).release();
    // The two container kinds may lack a file of their own; for any other kind a missing file ends
    // the loading. CreateFromDictionary sets the stored type after this call, so the type tested
    // here is the one the asset was built with.
    if (!fFileInfo && fAssetType != kMediaAssetSlideshow && fAssetType != kMediaAssetMusicFolder)
        LException::Throw(kErrFileNotFound);
    // A separate sound file that is gone is no error: the pointer stays null and GetAudioFileInfo
    // falls back to the main file.
    TFSSpec audioFile;
    if (in.GetAlias(kAudioFile, audioFile, nullptr))
        fAudioFileInfo = MakeFileInfo(audioFile).release();
    KeepFileRecords();

    int32_t streamIndex = 0;
    if (in.GetSInt32(kAudioStreamIndex, streamIndex)) {
        fAudioStreamIndex = streamIndex;
        // The stream is chosen in the description that supplies the sound, by the same preference
        // as in GetAudioFileInfo.
        if (CFileInfo* target = fAudioFileInfo ? fAudioFileInfo : fFileInfo)
            target->SetCurrentAudioInfo(streamIndex);
    }
    // A missing time key leaves the start or end as it was, so these reads do not reset the range.
    long long time = 0;
    if (in.GetSInt64(kStartTime, time))
        fStartTime = time;
    time = 0;
    if (in.GetSInt64(kEndTime, time))
        fEndTime = time;

    // This must come before the loop. It derives the defaults from the file but also writes a date
    // and a length into the lines, which the loop then replaces with the stored texts.
    SetAssetDescriptionsToDefaults(false);
    CFArrayRef texts = nullptr;
    CFArrayRef edited = nullptr;
    in.GetArray(kDescriptions, texts);
    in.GetArray(kDescriptionsEdited, edited);
    for (int32_t i = 0; i < 3; ++i) {
        fDescriptions[i] = TCFString();
        fDescriptionsEdited[i] = false;
        if (texts && i < CFArrayGetCount(texts))
            if (CFStringRef text = AsCFString(CFArrayGetValueAtIndex(texts, i)))
                fDescriptions[i] = CFStringGetText(text);
        if (edited && i < CFArrayGetCount(edited))
            if (CFBooleanRef flag = AsCFBoolean(CFArrayGetValueAtIndex(edited, i)))
                fDescriptionsEdited[i] = CFBooleanGetValue(flag);
    }
    // The time of the preview is stored but not the picture, which has to be made again after
    // loading.
    fPreviewTime = 0;
    time = 0;
    if (in.GetSInt64(kPreviewTime, time))
        fPreviewTime = time;
}

void VeskoMediaAsset::Save(CFMutableDictionaryRef dictionary) const
{
    CCFDictionary out(dictionary);
    out.SetSInt32(kAssetType, fAssetType);
    if (fFileInfo)
        SaveFileReference(dictionary, kFile, fFileInfo->GetFSSpec());
    // A shared description is written once. On loading, the absent audio key leaves the audio
    // pointer null, and the sound comes from the main file again.
    if (fAudioFileInfo && fAudioFileInfo != fFileInfo)
        SaveFileReference(dictionary, kAudioFile, fAudioFileInfo->GetFSSpec());
    out.SetSInt32(kAudioStreamIndex, fAudioStreamIndex);
    out.SetInt64(kStartTime, fStartTime);
    out.SetInt64(kEndTime, fEndTime);

    CFMutableArrayRef texts = CFArrayCreateMutable(0);
    CFMutableArrayRef edited = CFArrayCreateMutable(0);
    for (int32_t i = 0; i < 3; ++i) {
        // By the Core Foundation create rule this reference belongs to the loop. The array keeps
        // its own, so it is released right after the append; the boolean constants need no
        // release.
        CFStringRef text = CFStringCreate(fDescriptions[i]);
        CFArrayAppendValue(texts, text);
        CFRelease(text);
        CFArrayAppendValue(edited, fDescriptionsEdited[i] ? kCFBooleanTrue : kCFBooleanFalse);
    }
    out.SetArray(kDescriptions, texts);
    out.SetArray(kDescriptionsEdited, edited);
    CFRelease(texts);
    CFRelease(edited);
    out.SetInt64(kPreviewTime, fPreviewTime);
}

// ---- Source ----------------------------------------------------------------------------------------

void VeskoMediaAsset::SetAudioStreamIndex(int32_t index)
{
    fAudioStreamIndex = index;
}

int32_t VeskoMediaAsset::GetAudioStreamIndex() const
{
    return fAudioStreamIndex;
}

uint32_t VeskoMediaAsset::GetVideoFormat() const
{
    return fFileInfo ? fFileInfo->GetVideoFormat() : 0;
}

uint32_t VeskoMediaAsset::GetAudioFormat() const
{
    const CFileInfo* source = GetAudioFileInfo();
    return source ? source->GetAudioFormat() : 0;
}

const CFileInfo* VeskoMediaAsset::GetAudioFileInfo() const
{
    // A separate sound file goes before the main file's own sound. The result is null when the
    // asset has neither description.
    return fAudioFileInfo ? fAudioFileInfo : fFileInfo;
}

CFileInfo* VeskoMediaAsset::GetAudioFileInfo()
{
    return fAudioFileInfo ? fAudioFileInfo : fFileInfo;
}

namespace {

// One row of the editor table. A null editor counts as none, so setting null for a kind sends
// DoEdit back to the editor for any kind.
struct KindEditor {
    int32_t kind = VeskoMediaAsset::kAnyAssetKind;
    VeskoMediaAsset::AssetEditor editor = nullptr;
};

// Installed once at start by the window library, read on the main thread only.
std::vector<KindEditor>& AssetEditors()
{
    // Built on first use, so an editor can be set before other static objects of the program are
    // ready.
    static std::vector<KindEditor> editors;
    return editors;
}

VeskoMediaAsset::AssetEditor EditorOfKind(int32_t kind)
{
    for (const KindEditor& entry : AssetEditors())
        if (entry.kind == kind)
            return entry.editor;
    return nullptr;
}

}  // namespace

void VeskoMediaAsset::SetAssetEditor(int32_t kind, AssetEditor editor)
{
    // Replacing an existing row keeps at most one row for a kind, and so the first match in
    // EditorOfKind is the only one.
    for (KindEditor& entry : AssetEditors())
        if (entry.kind == kind) {
            entry.editor = editor;
            return;
        }
    AssetEditors().push_back({kind, editor});
}

int32_t VeskoMediaAsset::DoEdit(bool hasPrevious, bool hasNext)
{
    // The kind's own editor goes first, then the one for any kind. With neither, the call throws
    // instead of returning a result that could be taken for the editor's.
    AssetEditor editor = EditorOfKind(GetAssetType());
    if (!editor)
        editor = EditorOfKind(kAnyAssetKind);
    if (!editor)
        LException::Throw(kErrUnimplemented, "Items cannot be edited in this version.");
    return editor(*this, hasPrevious, hasNext);
}

// Remembers by path how each source file can be found, while it is still there to ask.
// SaveFileReference writes these bytes if the file has gone by the time of saving, so this has to
// run whenever a description is replaced.
void VeskoMediaAsset::KeepFileRecords() const
{
    for (const CFileInfo* info : {fFileInfo, fAudioFileInfo}) {
        if (info == nullptr)
            continue;
        // The file can vanish between the test and the encoding. An empty result then leaves the
        // earlier record in place, just as a failed test does.
        const TFSSpec file = info->GetFSSpec();
        // Gone meanwhile: the record kept before stands.
        if (file.Exists())
            if (std::optional<std::vector<uint8_t>> record = AliasRecord::EncodedUnlessGone(file))
                fFileRecords[file.GetPOSIXPath()] = std::move(*record);
    }
}

void VeskoMediaAsset::SaveFileReference(CFMutableDictionaryRef dictionary, const char* key,
                                        const TFSSpec& file) const
{
    CCFDictionary out(dictionary);
    // An existing file gets a fresh alias. Its bytes are read back and kept, so that a later save
    // without the file can still write the same reference.
    if (file.Exists()) {
        out.SetAlias(key, file, nullptr);
        std::vector<uint8_t> saved;
        if (out.GetDataHandle(key, saved))
            fFileRecords[file.GetPOSIXPath()] = saved;
        return;
    }
    // A file that is gone still gets an entry, so saving does not lose the reference. The kept
    // record is best.
    std::vector<uint8_t> bytes;
    if (const auto kept = fFileRecords.find(file.GetPOSIXPath()); kept != fFileRecords.end()) {
        bytes = kept->second;
    } else {
        // With no record kept, the path alone has to do.
        AliasRecord record;
        record.absolutePath = file.GetPOSIXPath();
        bytes = record.Encode();
    }
    out.SetDataHandle(key, &bytes);
}

void VeskoMediaAsset::SetFileInfo(const CFileInfo* info)
{
    // A shared pointer is dropped before the object is deleted, or it would dangle. The sound then
    // comes from the new main file. The description passed in must not be the one held here, as it
    // is copied after the delete.
    if (fAudioFileInfo == fFileInfo)
        fAudioFileInfo = nullptr;
    delete fFileInfo;
    fFileInfo = CopyOf(info);
    KeepFileRecords();
    // The stream follows the new file's current choice, since the old number belonged to another
    // file. Without a new description the number stays.
    if (fFileInfo)
        fAudioStreamIndex = fFileInfo->GetCurrentAudioIndex();
    // Texts the user wrote are discarded together with the former file.
    // UpdateAssetDescriptionsToDefaults is the call that keeps them.
    SetAssetDescriptionsToDefaults(true);
    AssetChanged();
}

void VeskoMediaAsset::SetAudioFileInfo(const CFileInfo* info)
{
    // A shared object still belongs to fFileInfo, so only a separate one is deleted here.
    if (fAudioFileInfo != fFileInfo)
        delete fAudioFileInfo;
    fAudioFileInfo = CopyOf(info);
    KeepFileRecords();
    if (fAudioFileInfo)
        fAudioStreamIndex = fAudioFileInfo->GetCurrentAudioIndex();
    SetAssetDescriptionsToDefaults(true);
    AssetChanged();
}

bool VeskoMediaAsset::IsMPEG4TS(uint32_t* codec) const
{
    // Cleared first, because the chain below can stop before the file is asked, and the caller
    // would otherwise read an unset codec.
    if (codec)
        *codec = 0;
    return IsMPEGAsset() && fFileInfo && fFileInfo->IsMPEG4TS(codec);
}

bool VeskoMediaAsset::IsTivoAsset() const
{
    return fFileInfo && fFileInfo->IsTivo();
}

// ---- Encoding --------------------------------------------------------------------------------------

bool VeskoMediaAsset::VideoNeedsReEncoding(const TMediaSettingsVideo& settings) const
{
    if (!fFileInfo)
        LException::Throw(kErrNilPointer);
    // Forcing counts only until a valid encoding exists. A forced asset whose file fits the
    // settings gives true, and false once SetEncodedVideoSpec has recorded a result. What the file
    // itself needs is not affected by that.
    return fFileInfo->VideoNeedsReEncoding(settings) || (fForceReEncoding && !fEncodedVideoValid);
}

bool VeskoMediaAsset::AudioNeedsReEncoding(const TMediaSettingsAudio& settings) const
{
    // The main file is asked first if it has sound, and the separate file only if it has none;
    // GetAudioFileInfo prefers them the other way round. With no sound in either, the forced flag
    // alone decides.
    const CFileInfo* source = nullptr;
    if (fFileInfo && fFileInfo->HasAudio())
        source = fFileInfo;
    else if (fAudioFileInfo && fAudioFileInfo->HasAudio())
        source = fAudioFileInfo;
    if (source && source->AudioNeedsReEncoding(settings))
        return true;
    return fForceReEncoding && !fEncodedAudioValid;
}

int32_t VeskoMediaAsset::GetPrepareProgress()
{
    return 0;
}

// The base asset has nothing to prepare, so both steps are empty and the progress stays at 0.
void VeskoMediaAsset::PrepareEncoding(CProgressIndicator*, int32_t, const TCFString&, VeskoMediaAsset*) {}

void VeskoMediaAsset::DoneEncoding() {}

void VeskoMediaAsset::SetMediaConverter(std::unique_ptr<CMediaConverter> converter)
{
    // The former converter is destroyed here, so a pointer from GetMediaConverter is good only
    // until the next call.
    fMediaConverter = std::move(converter);
    AssetChanged();
}

CMediaConverter* VeskoMediaAsset::GetMediaConverter() const
{
    return fMediaConverter.get();
}

void VeskoMediaAsset::SetVideoSettings(const TMediaSettingsVideo& settings)
{
    // Only settings that differ make the encoded video stale. Setting equal ones again keeps a
    // finished encoding and its size, though the change is broadcast either way.
    if (!(settings == fVideoSettings)) {
        fEncodedVideoValid = false;
        fFinalByteSize = 0;
        fVideoSettings = settings;
    }
    AssetChanged();
}

TMediaSettingsVideo VeskoMediaAsset::GetVideoSettings() const
{
    return fVideoSettings;
}

void VeskoMediaAsset::SetAudioSettings(const TMediaSettingsAudio& settings)
{
    if (!(settings == fAudioSettings)) {
        fEncodedAudioValid = false;
        // The size is a single value for the whole asset, so new audio settings reset it even
        // while the encoded video stays valid.
        fFinalByteSize = 0;
        fAudioSettings = settings;
    }
    AssetChanged();
}

TMediaSettingsAudio VeskoMediaAsset::GetAudioSettings() const
{
    return fAudioSettings;
}

void VeskoMediaAsset::VerifyEncodedVideoAndAudio()
{
    // Flags are only cleared here, for files deleted since they were encoded. A file that comes
    // back does not become valid again by itself.
    if (fEncodedVideoValid && !fEncodedVideoSpec.Exists())
        fEncodedVideoValid = false;
    if (fEncodedAudioValid && !fEncodedAudioSpec.Exists())
        fEncodedAudioValid = false;
}

bool VeskoMediaAsset::GetEncodedVideoValid() const
{
    return fEncodedVideoValid;
}

bool VeskoMediaAsset::GetEncodedAudioValid() const
{
    return fEncodedAudioValid;
}

void VeskoMediaAsset::SetEncodedVideoSpec(const TFSSpec& file)
{
    fEncodedVideoSpec = file;
    // Recording the file marks it valid, so the settings must be set before it: different settings
    // set afterwards clear the flag again.
    fEncodedVideoValid = true;
    AssetChanged();
}

TFSSpec VeskoMediaAsset::GetEncodedVideoSpec() const
{
    return fEncodedVideoSpec;
}

void VeskoMediaAsset::SetEncodedAudioSpec(const TFSSpec& file)
{
    fEncodedAudioSpec = file;
    fEncodedAudioValid = true;
    AssetChanged();
}

TFSSpec VeskoMediaAsset::GetEncodedAudioSpec() const
{
    return fEncodedAudioSpec;
}

void VeskoMediaAsset::SetEncodedNVISpec(const TFSSpec& file)
{
    // No validity flag goes with this file, unlike the encoded video and audio.
    fEncodedNVISpec = file;
    AssetChanged();
}

TFSSpec VeskoMediaAsset::GetEncodedNVISpec() const
{
    return fEncodedNVISpec;
}

void VeskoMediaAsset::SetEncodedNVDSpec(const TFSSpec& file)
{
    fEncodedNVDSpec = file;
    AssetChanged();
}

TFSSpec VeskoMediaAsset::GetEncodedNVDSpec() const
{
    return fEncodedNVDSpec;
}

bool VeskoMediaAsset::CanBePassedThru(const TMediaSettingsSystem& settings, int64_t* size) const
{
    // The size is filled in even when the answer turns out to be false.
    const int32_t code = GetPassThruFormat(size);
    if (code == kPassThruUnknown || code == kPassThruImpossible)
        return false;
    const bool pal = settings.mVideo.mStandard == kMediaSettingsVideoStandardPAL;
    // The code cannot be kPassThruImpossible at this point, so a system other than VCD and SVCD
    // matches nothing and gives false. For a PAL Video CD the needed code is kPassThruVCDPAL, and
    // a file marked kPassThruVCDNTSC is refused.
    int32_t needed = kPassThruImpossible;
    if (settings.mSystemType == kMediaSettingsSystemVCD)
        needed = pal ? kPassThruVCDPAL : kPassThruVCDNTSC;
    else if (settings.mSystemType == kMediaSettingsSystemSVCD)
        needed = pal ? kPassThruSVCDPAL : kPassThruSVCDNTSC;
    return code == needed;
}

int32_t VeskoMediaAsset::GetPassThruFormat(int64_t* size) const
{
    if (size)
        *size = fPassThruSize;
    return fPassThruFormat;
}

void VeskoMediaAsset::SetPassThruFormat(int32_t code, int64_t size)
{
    fPassThruFormat = code;
    fPassThruSize = size;
}

void VeskoMediaAsset::SetForceReEncoding(bool force)
{
    fForceReEncoding = force;
}

bool VeskoMediaAsset::GetForceReEncoding() const
{
    return fForceReEncoding;
}

// ---- Size and range --------------------------------------------------------------------------------

void VeskoMediaAsset::SetFinalByteSize(int64_t size)
{
    fFinalByteSize = size;
    AssetChanged();
}

int64_t VeskoMediaAsset::GetFinalByteSize() const
{
    return fFinalByteSize;
}

void VeskoMediaAsset::SetStartTime90000(int64_t time)
{
    // Start and end are not checked against each other, as an end not after the start is later
    // read as the whole file. Nothing is broadcast; UpdateTimeDescriptionIfApplicable brings the
    // shown length up to date.
    fStartTime = time;
}

void VeskoMediaAsset::SetEndTime90000(int64_t time)
{
    fEndTime = time;
}

int64_t VeskoMediaAsset::GetStartTime90000() const
{
    return fStartTime;
}

int64_t VeskoMediaAsset::GetEndTime90000() const
{
    return fEndTime;
}

int64_t VeskoMediaAsset::GetFileDuration() const
{
    // The length of the whole file, whatever range is set.
    return fFileInfo ? fFileInfo->GetDuration() : 0;
}

// ---- Kind ------------------------------------------------------------------------------------------

bool VeskoMediaAsset::IsMovieAsset() const
{
    return IsVideoAsset() || IsMPEGAsset();
}

bool VeskoMediaAsset::CanExportAsset() const
{
    if (!IsMovieAsset() || IsMusicFolderAsset() || IsSoundFileAsset())
        return false;
    // Both descriptions are tested, because GetAudioFileInfo hides the main file's sound when
    // there is a separate file. Music of this format in either one rules out the export.
    if (fFileInfo && fFileInfo->GetAudioFormat() == kQuickTimeMusicFormat)
        return false;
    const CFileInfo* audio = GetAudioFileInfo();
    return !audio || audio->GetAudioFormat() != kQuickTimeMusicFormat;
}

bool VeskoMediaAsset::AssetAcceptsDrag() const
{
    return fAssetType == kMediaAssetSlideshow || fAssetType == kMediaAssetMusicFolder;
}

void VeskoMediaAsset::AssetChanged()
{
    if (!gMediaAssetListState)
        BroadcastChange(kMediaAssetChanged, nullptr);
}

// ---- Descriptions ----------------------------------------------------------------------------------

void VeskoMediaAsset::CheckDescriptionIndex(int32_t index)
{
    // Callers count lines from 1 to 3 while the arrays run from 0 to 2, so this check has to come
    // before each subtraction of one.
    if (index < 1 || index > 3)
        LException::Throw(kErrParam);
}

TCFString VeskoMediaAsset::GetAssetDescription(int32_t index) const
{
    CheckDescriptionIndex(index);
    const size_t i = size_t(index - 1);
    // An empty line falls back to its default only if it was not edited. A line the user cleared
    // is empty with the flag set, and stays empty.
    if (fDescriptions[i].IsEmpty() && !fDescriptionsEdited[i])
        return fDefaultDescriptions[i];
    return fDescriptions[i];
}

TCFString VeskoMediaAsset::DescriptionOrLiveDefault(int32_t index, const TCFString& count,
                                                    const TCFString& time) const
{
    CheckDescriptionIndex(index);
    const size_t i = size_t(index - 1);
    if (!fDescriptions[i].IsEmpty() || fDescriptionsEdited[i])
        return fDescriptions[i];
    if (index == 2)
        return count;
    if (index == 3)
        return time;
    return fDefaultDescriptions[i];
}

void VeskoMediaAsset::SetAssetDescription(int32_t index, const TCFString& text)
{
    CheckDescriptionIndex(index);
    fDescriptions[size_t(index - 1)] = text;
    // Even an empty text counts as an edit, which is what stops the default from coming back.
    fDescriptionsEdited[size_t(index - 1)] = true;
    AssetChanged();
}

void VeskoMediaAsset::SetDefaultAssetDescription(int32_t index, const TCFString& text, bool broadcast)
{
    CheckDescriptionIndex(index);
    // The text of the line is left alone, so the new default shows only while the line is empty
    // and unedited.
    fDefaultDescriptions[size_t(index - 1)] = text;
    if (broadcast)
        AssetChanged();
}

TCFString VeskoMediaAsset::GetDefaultAssetDescription(int32_t index) const
{
    CheckDescriptionIndex(index);
    return fDefaultDescriptions[size_t(index - 1)];
}

bool VeskoMediaAsset::IsAssetDescriptionEdited(int32_t index) const
{
    CheckDescriptionIndex(index);
    return fDescriptionsEdited[size_t(index - 1)];
}

void VeskoMediaAsset::SetAssetDescriptionsToDefaults(bool broadcast)
{
    for (size_t i = 0; i < 3; ++i) {
        fDescriptions[i] = TCFString();
        fDescriptionsEdited[i] = false;
        if (!fFileInfo)
            fDefaultDescriptions[i] = TCFString();
    }
    if (fFileInfo) {
        const TFSSpec file = fFileInfo->GetFSSpec();
        fDefaultDescriptions[0] = file.GetName().RemoveSuffix();
        TCFString date;
        UTimeConversion::UTCToLocalString(file.GetModificationDate(), &date, nullptr,
                                          UTimeConversion::kAbbreviatedDate, false);
        fDescriptions[1] = date;
        // A still picture has no length to show, so its third line stays empty.
        if (fAssetType != kMediaAssetPicture)
            fDescriptions[2] = UTimeConversion::HMSFToString(fFileInfo->GetDurationHMSF(), true, false);
    }
    if (broadcast)
        AssetChanged();
}

void VeskoMediaAsset::UpdateAssetDescriptionsToDefaults(bool broadcast)
{
    // Copies are taken first because the call below wipes both the texts and the flags.
    const auto remembered = fDescriptions;
    const auto edited = fDescriptionsEdited;
    SetAssetDescriptionsToDefaults(broadcast);
    for (size_t i = 0; i < 3; ++i)
        fDescriptions[i] = edited[i] ? remembered[i] : fDefaultDescriptions[i];
    fDescriptionsEdited = edited;
}

void VeskoMediaAsset::CopyAssetDescriptionsFromAsset(const VeskoMediaAsset* other)
{
    if (!other)
        return;
    // What the other asset shows is copied, defaults included, and all three lines count as edited
    // here afterwards.
    for (int32_t i = 1; i <= 3; ++i)
        SetAssetDescription(i, other->GetAssetDescription(i));
}

void VeskoMediaAsset::UpdateTimeDescriptionIfApplicable()
{
    HMSF parsed;
    // A third line that does not read as a time holds the user's own words and is left alone.
    if (!fFileInfo || !UTimeConversion::StringToHMSF(GetAssetDescription(3), parsed))
        return;
    // A range whose end is not after its start stands for the whole file, as in the sizes and lengths.
    const int64_t length = fStartTime < fEndTime ? fEndTime - fStartTime : fFileInfo->GetDuration();
    // The integer division drops the fraction: a range of 61.9 seconds is shown as 61.
    const TCFString text = UTimeConversion::SecondsToString(int32_t(length / kTicksPerSecond));
    // The length the line already shows is no change to the project.
    if (text == GetAssetDescription(3)) {
        // The default is brought in line silently, and the edited flag keeps its state.
        SetDefaultAssetDescription(3, text, false);
        return;
    }
    // This marks the line as edited. GetMetaData still does not take it for an album as long as it
    // reads as a time.
    SetAssetDescription(3, text);
    SetDefaultAssetDescription(3, text, true);
}

// ---- Preview ---------------------------------------------------------------------------------------

QImage VeskoMediaAsset::GetPreview() const
{
    return fPreview;
}

void VeskoMediaAsset::SetPreview(const QImage& picture, int64_t time)
{
    // Picture and time are stored together and without a broadcast, so a caller that wants
    // listeners told has to see to it.
    fPreview = picture;
    fPreviewTime = time;
}

void VeskoMediaAsset::SetPreviewTime(int64_t time)
{
    // The same time again neither makes a new picture nor counts as a change.
    if (time == fPreviewTime)
        return;
    // Set before UpdatePreview, so that the picture can be made for the new time.
    fPreviewTime = time;
    UpdatePreview();
    AssetChanged();
}

int64_t VeskoMediaAsset::GetPreviewTime() const
{
    return fPreviewTime;
}

// The base asset has no picture to make, so GetPreview can still be null after this call.
void VeskoMediaAsset::UpdatePreview() {}

void VeskoMediaAsset::ForgetPreview()
{
    // A null picture is the sign for VCDPictureAssets to call UpdatePreview at the next request.
    fPreview = QImage();
    AssetChanged();
}

// ---- Virtual files ---------------------------------------------------------------------------------

void VeskoMediaAsset::ClearVirtualFiles()
{
    // Frees the files, so pointers from GetIndVirtualFile are no longer valid afterwards.
    fVirtualFiles.clear();
}

int32_t VeskoMediaAsset::AddVirtualFile(std::unique_ptr<VirtualFileContents> file)
{
    if (fVirtualFiles.size() >= size_t(kMaxVirtualFiles))
        LException::Throw(kErrAssertion);
    fVirtualFiles.push_back(std::move(file));
    // The new count is also the new file's number: the first file added gives 1.
    return GetNumberOfVirtualFiles();
}

int32_t VeskoMediaAsset::GetNumberOfVirtualFiles() const
{
    return int32_t(fVirtualFiles.size());
}

VirtualFileContents* VeskoMediaAsset::GetIndVirtualFile(int32_t index) const
{
    if (index < 1 || index > GetNumberOfVirtualFiles())
        LException::Throw(kErrAssertion);
    // The asset keeps ownership; the caller only borrows the pointer.
    return fVirtualFiles[size_t(index - 1)].get();
}

std::unique_ptr<VirtualFileContents>
VeskoMediaAsset::SetIndVirtualFile(int32_t index, std::unique_ptr<VirtualFileContents> file)
{
    if (index < 1 || index > GetNumberOfVirtualFiles())
        LException::Throw(kErrAssertion);
    // After the swap the argument holds the former file, which goes back to the caller. Ignoring
    // the result frees it.
    std::swap(fVirtualFiles[size_t(index - 1)], file);
    return file;
}

// ---- Tags and samples ------------------------------------------------------------------------------

void VeskoMediaAsset::SetTags(const TCFString& title, const TCFString& artist, const TCFString& album,
                              const TCFString& comments)
{
    fTitle = title;
    fArtist = artist;
    fAlbum = album;
    fComments = comments;
}

namespace {

// The samples that fall in the range, moved to its start and cut at its end.
template <class Sample>
void SamplesInRange(const std::vector<Sample>& all, int64_t start, int64_t span, std::vector<Sample>& out)
{
    // With start 100 and span 50, a sample at 90 lasting 20 has t = -10 and becomes time 0,
    // duration 10. One at 140 lasting 30 has t = 40 and is cut to duration 10. One at 150 has t =
    // 50 and ends the loop.
    for (const Sample& sample : all) {
        const int64_t t = sample.time - start;
        // Stopping here relies on the samples being in ascending order of time; a sample out of
        // order after this point would be lost.
        if (t >= span)
            break;
        Sample copy = sample;
        if (t < 0) {
            // A sample that ends exactly at the start has nothing left in the range, so it is
            // skipped and no sample of zero length results.
            if (t + sample.duration <= 0)
                continue;
            copy.time = 0;
            copy.duration = t + sample.duration;
        } else {
            copy.time = t;
            if (t + sample.duration > span)
                copy.duration = span - t;
        }
        out.push_back(std::move(copy));
    }
}

}  // namespace

void VeskoMediaAsset::GetClosedCaptionSamples(std::vector<ClosedCaptionSample>& samples) const
{
    // Cleared first, so an asset without samples or without a file gives an empty list and not the
    // caller's old contents.
    samples.clear();
    if (fClosedCaptionSamples.empty() || !fFileInfo)
        return;
    // A range from 200 to 500 gives a span of 300. If the end is not after the start, the file's
    // full duration is used.
    const int64_t span = fEndTime > fStartTime ? fEndTime - fStartTime : fFileInfo->GetDuration();
    SamplesInRange(fClosedCaptionSamples, fStartTime, span, samples);
}

void VeskoMediaAsset::GetChapterSamples(std::vector<ChapterMarkersSample>& samples) const
{
    samples.clear();
    if (fChapterSamples.empty() || !fFileInfo)
        return;
    const int64_t span = fEndTime > fStartTime ? fEndTime - fStartTime : fFileInfo->GetDuration();
    SamplesInRange(fChapterSamples, fStartTime, span, samples);
}

// ---- Table and export texts ------------------------------------------------------------------------

namespace {

// The video format preference's value for DivX discs.
constexpr int32_t kVideoFormatDivX = 4;
// The video kind of a TV show in MP4 metadata, and its genre.
constexpr int32_t kMetaDataVideoKindTVShow = 10;
inline constexpr char kTVShowsGenre[] = "TV Shows";

// Both are null until a provider is set. Readers load the pointer once into a local, so a change
// between the test and the call cannot hand them a null.
std::atomic<VeskoMediaAsset::DivXSummaryProvider> sDivXSummaryProvider{nullptr};
std::atomic<VeskoMediaAsset::DivXSizeProvider> sDivXSizeProvider{nullptr};

bool DivXDiscChosen()
{
    // Without preferences the disc counts as not DivX.
    return gPrefs && gPrefs->GetVideoFormat() == kVideoFormatDivX;
}

// Returns a reference to one of the candidates or to the shared empty string, so the candidates
// must outlive its use.
const TCFString& FirstNonEmpty(std::initializer_list<const TCFString*> candidates)
{
    for (const TCFString* text : candidates)
        if (!text->IsEmpty())
            return *text;
    return TCFString::Empty;
}

}  // namespace

void VeskoMediaAsset::SetDivXSummaryProvider(DivXSummaryProvider provider)
{
    sDivXSummaryProvider.store(provider);
}

void VeskoMediaAsset::SetDivXSizeProvider(DivXSizeProvider provider)
{
    sDivXSizeProvider.store(provider);
}

int64_t VeskoMediaAsset::DivXFileSize(const VeskoMediaAsset& asset, int64_t fallback)
{
    const DivXSizeProvider provider = sDivXSizeProvider.load();
    // Without a provider the caller's own estimate stands.
    return provider ? provider(asset) : fallback;
}

void VeskoMediaAsset::SetDivXSettings(const DivXSettings*) {}

bool VeskoMediaAsset::ShouldShowCustomAssetSettingsButton(TCFString*) const
{
    return false;
}

TCFString VeskoMediaAsset::FormatsSummaryText() const
{
    // The empty text tells GetQuilvarDeviceCellSummaryText to show its text for missing formats.
    if (!fFileInfo)
        return {};
    TCFString video = fFileInfo->GetVideoFormatDescription();
    if (!fCaptionLabel.IsEmpty())
        video += TCFString(", ") + fCaptionLabel;
    // The sound named is the one in use, so a separate sound file's format is shown in place of
    // the main file's.
    const CFileInfo* sound = GetAudioFileInfo();
    const TCFString audio = sound ? sound->GetAudioFormatDescription() : TCFString();
    return TCFString(kAssetSummaryList, kAssetSummaryFormat).PlugParams(video, audio);
}

TCFString VeskoMediaAsset::GetQuilvarDeviceCellSummaryText() const
{
    // The DivX preference plays no part here, unlike in GetCellSummaryText.
    const TCFString summary = FormatsSummaryText();
    return summary.IsEmpty() ? TCFString(kAssetSummaryList, kAssetSummaryNoFormats) : summary;
}

TCFString VeskoMediaAsset::GetCellSummaryText() const
{
    // The row says what the disc will hold: an item no DivX file is made of says it stays off.
    if (DivXDiscChosen())
        return TCFString(kAssetSummaryDivXList,
                         CanExportAsset() ? kAssetSummaryDivXIndex : kAssetSummaryNotOnDivXIndex);
    return FormatsSummaryText();
}

TCFString VeskoMediaAsset::MovieCellSummaryText() const
{
    // The provider's text is used only for a DivX disc. If none is set, the general DivX line
    // appears instead.
    if (DivXDiscChosen())
        if (DivXSummaryProvider provider = sDivXSummaryProvider.load())
            return provider(*this);
    // The class name keeps the call on the base version, so an override of GetCellSummaryText that
    // calls this method is not entered again.
    return VeskoMediaAsset::GetCellSummaryText();
}

std::unique_ptr<CITunesMetaData> VeskoMediaAsset::GetMetaData(bool tvShow) const
{
    auto meta = std::make_unique<CITunesMetaData>();
    // The texts are kept in locals because FirstNonEmpty takes their addresses and returns a
    // reference to one of them.
    const TCFString title = GetTitle();
    const TCFString artist = GetArtist();
    const TCFString album = GetAlbum();
    const TCFString comments = GetComments();
    const TCFString show = GetShowTitle();
    const TCFString episode = GetEpisodeTitle();
    const TCFString station = GetStationName();
    const TCFString d1 = GetAssetDescription(1);
    // The second and third lines stand for tags only where the user wrote them: a file's date and its
    // length, which they show of themselves, are no artist or album.
    const auto written = [&](int32_t index) {
        const TCFString text = GetAssetDescription(index);
        HMSF length;
        if (!IsAssetDescriptionEdited(index) || UTimeConversion::StringToHMSF(text, length))
            return TCFString();
        return text;
    };
    const TCFString d2 = written(2);
    const TCFString d3 = written(3);

    // Empty texts are skipped, so a tag with no source is left out and not written blank.
    auto add = [&](void (CITunesMetaData::*adder)(const TCFString&), const TCFString& text) {
        if (!text.IsEmpty())
            (meta.get()->*adder)(text);
    };
    // The candidates are in order of preference. With no episode title and no title tag, a first
    // line "Holiday" becomes the title.
    add(&CITunesMetaData::AddTitle, FirstNonEmpty({&episode, &title, &d1}));
    add(&CITunesMetaData::AddArtist, FirstNonEmpty({&show, &artist, &d2}));
    add(&CITunesMetaData::AddAlbum, FirstNonEmpty({&album, &d3}));
    // The third line can serve twice: with no album and no comment tags, its text becomes both,
    // and the description below as well.
    add(&CITunesMetaData::AddComment, FirstNonEmpty({&comments, &d3}));
    if (tvShow)
        meta->AddVideoKind(kMetaDataVideoKindTVShow);
    // Here the first line goes before the title tag, the reverse of the order for the title above.
    // Show and episode titles are added whether or not `tvShow` is set; the flag adds only the
    // video kind and the genre.
    add(&CITunesMetaData::AddShowTitle, FirstNonEmpty({&show, &d1, &title}));
    // With no episode title, a written second line "Part 1" goes before the artist "Ann", while
    // the artist tag above still takes "Ann" if there is no show title.
    add(&CITunesMetaData::AddEpisodeTitle, FirstNonEmpty({&episode, &d2, &artist}));
    add(&CITunesMetaData::AddDescription, FirstNonEmpty({&comments, &d3}));
    add(&CITunesMetaData::AddNetworkName, station);
    if (tvShow)
        meta->AddGenre(TCFString(kTVShowsGenre));
    return meta;
}
