/*
 * Finds a source that can read an item's file and wraps it in a sound item. NewSoundItem first
 * deals with audio CD volumes, then tries SourceForFile, then the media library, and last a
 * conversion, after which it runs once more with conversion switched off. When nothing can read
 * the file, a message is posted and an exception thrown. What this needs from the application
 * comes through one replaceable services object, and a record guarded by a lock remembers a CD
 * volume that was mounted again.
 */
#include "audio/items/USoundItem.h"

#include "audio/files/CFlacSoundFile.h"
#include "audio/files/COggVorbisSoundFile.h"
#include "audio/files/CSoundFile.h"
#include "audio/files/UMP3.h"
#include "audio/files/UQTAudioConverter.h"
#include "audio/items/CAC3Item.h"
#include "audio/items/CAiffFile.h"
#include "audio/items/CMP2Item.h"
#include "audio/items/CMP3Item.h"
#include "audio/items/CQTSoundItem.h"
#include "audio/items/CSd2FileItem.h"
#include "audio/items/CSoundFileItem.h"
#include "audio/items/CSoundItem.h"
#include "audio/items/CSplitSoundItem.h"
#include "audio/items/CWaveFile.h"
#include "audio/items/USplitFile.h"
#include "audio/sources/CDiscSegmentItem.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXTimeStamp.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace {

// Thrown after a message has been posted. ConvertAndRetry recognises it and does not post a second
// one.
constexpr int32_t kErrAlreadyReported = 1;

// No audio CDs, no multitrack images, nowhere to put converted copies, nobody to tell.
class NoServices : public ISoundItemFactoryServices {
public:
    int32_t GetFSIDForVolume(int16_t, int16_t* fileSystem) override
    {
        *fileSystem = 0;
        // Success keeps NewSoundItem from taking the volume for one that has gone.
        return kNoErr;
    }
    uint32_t GetDiscIDForVolume(int16_t) override { return 0; }
    void CheckDiscTitles(uint32_t, const std::string&) override {}
    int32_t GetVolumeDeviceName(int16_t, std::string& deviceName) override
    {
        deviceName.clear();
        return kErrNoSuchVolume;
    }
    std::vector<int16_t> GetMountedVolumes() override { return {}; }
    bool IsValidMultitrackSoundFile(const TFSSpec&) override { return false; }
    std::unique_ptr<CSoundFile> OpenMultitrackTrack(const TFSSpec&, int32_t) override
    {
        LException::Throw(kErrParam);
    }
    // Without a folder a conversion cannot finish: ConvertAndRetry catches this error and reports
    // the file as unreadable.
    TFSSpec GetConvertedItemsFolder(int16_t) override { LException::Throw(kErrParam); }
    void PostMessage(const TCFString&) override {}
};

NoServices sNoServices;
// Never null, since SetServices puts the default in place of null; Services relies on that. The
// object is not owned here and must live as long as it is installed.
std::atomic<ISoundItemFactoryServices*> sServices{&sNoServices};

ISoundItemFactoryServices& Services()
{
    return *sServices.load(std::memory_order_acquire);
}

// An audio CD that the system mounted again (to write its titles, say) comes back under another volume
// number; for a while the old number still leads to the new one.
struct RemountMemory {
    // Guards the fields below. It is not held during calls to the services, as those may take long
    // or lead back here.
    std::mutex lock;
    int16_t oldVolume = 0;
    int16_t newVolume = 0;
    LXTimeStamp deadline;  // in the past until the first remount
    // The disc whose titles were checked last, so that further items from it skip the check. Only
    // one is kept: going back to an earlier disc checks that one again.
    uint32_t lastDiscID = 0;

    // The caller must hold `lock`. Each call starts the waiting time afresh.
    void Remember(int16_t from, int16_t to)
    {
        oldVolume = from;
        newVolume = to;
        deadline = LXTimeStamp::SecondsFromNow(USoundItem::kRemapSeconds);
    }
};

RemountMemory sRemount;

// The source of a PCM file of one of the three formats: the whole file or region `index` of it, of the
// file alone or of the split-stereo pair it belongs to.
template <class Whole, class Region, class SplitWhole, class SplitRegion>
TRackPtr<CSoundItemSource> PCMSource(const TFSSpec& file, int32_t index)
{
    const bool split = USplitFile::BelongsToSplitStereo(file);
    // Index 0 and below stand for the whole file, so region 0 of a list cannot be chosen this way.
    if (index <= 0)
        return split ? TRackPtr<CSoundItemSource>(new SplitWhole(file))
                     : TRackPtr<CSoundItemSource>(new Whole(file));
    return split ? TRackPtr<CSoundItemSource>(new SplitRegion(file, index))
                 : TRackPtr<CSoundItemSource>(new Region(file, index));
}

TRackPtr<CSoundItemSource> WaveSource(const TFSSpec& file, int32_t index)
{
    return PCMSource<CWaveFile, CWaveRegion, CWaveSplitFile, CWaveSplitRegion>(file, index);
}

TRackPtr<CSoundItemSource> AiffSource(const TFSSpec& file, int32_t index)
{
    return PCMSource<CAiffFile, CAiffRegion, CAiffSplitFile, CAiffSplitRegion>(file, index);
}

TRackPtr<CSoundItemSource> Sd2Source(const TFSSpec& file, int32_t index)
{
    return PCMSource<CSd2FileItem, CSd2Region, CSd2SplitFile, CSd2SplitRegion>(file, index);
}

constexpr uint32_t Code(const char (&code)[5])
{
    return platform::FourCharCode(code);
}

bool IsAC3Type(uint32_t type)
{
    // Codes are compared exactly, so each spelling is listed in upper and in lower case.
    for (const uint32_t code :
         {Code("AC/3"), Code("AC-3"), Code("AC3 "), Code("ac/3"), Code("ac-3"), Code("ac3 ")})
        if (type == code)
            return true;
    return false;
}

uint32_t TypeOf(const TFSSpec& file)
{
    // 0 matches none of the known codes, so such a file is judged by its name and content in
    // SourceForFile, whatever type it carries.
    if (file.GetName().HasSuffix(TCFString(".bin", kCFStringEncodingUTF8)))
        return 0;
    try {
        return file.GetFileType();
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return 0;
    }
}

// The file and index of `spec`, the file now on another volume or reached by its node.
void Respec(CSoundItemSpec& spec, const TFSSpec& file)
{
    spec = CSoundItemSpec(file, spec.GetIndex());
}

// An audio CD's volume: a disc seen for the first time has its titles checked, which may mount it
// again; the item's file reference then follows the disc to its new volume.
void FollowAudioCD(CSoundItemSpec& spec)
{
    ISoundItemFactoryServices& services = Services();
    const int16_t volume = spec.GetFile().GetVolume();
    const uint32_t discID = services.GetDiscIDForVolume(volume);
    std::string device;
    {
        // Testing and marking under one lock means that, of two threads meeting the same new disc,
        // only one checks its titles. The lock is released before that check and taken again for
        // Remember.
        const std::lock_guard guard(sRemount.lock);
        if (discID == 0 || discID == sRemount.lastDiscID)
            return;
        sRemount.lastDiscID = discID;
    }
    // The device name is taken before the check, because it is what finds the disc again if its
    // volume number changes.
    if (services.GetVolumeDeviceName(volume, device) != kNoErr)
        return;
    services.CheckDiscTitles(discID, device);
    for (const int16_t mounted : services.GetMountedVolumes()) {
        std::string name;
        if (services.GetVolumeDeviceName(mounted, name) != kNoErr)
            return;
        if (name != device)
            continue;
        // The node ID leads to the same file under the volume number that the device has now. If
        // the disc was not mounted again, the old and new numbers are equal.
        Respec(spec, TFSSpec(mounted, spec.GetFile().GetNodeID()));
        const std::lock_guard guard(sRemount.lock);
        sRemount.Remember(volume, mounted);
        return;
    }
}

}  // namespace

ISoundItemFactoryServices& USoundItem::GetServices()
{
    return Services();
}

ISoundItemFactoryServices* USoundItem::SetServices(ISoundItemFactoryServices* services)
{
    // Null brings the default back, and the default is handed out as null, so a caller can later
    // pass the answer in again to restore what was there.
    ISoundItemFactoryServices* before = sServices.exchange(services ? services : &sNoServices);
    return before == &sNoServices ? nullptr : before;
}

// Goes by the type code first and, for other types, by a chain of tests on name and content. An
// empty result with `discSegment` still false tells NewSoundItem to try the media library.
TRackPtr<CSoundItemSource> USoundItem::SourceForFile(const CSoundItemSpec& spec, bool& discSegment)
{
    const TFSSpec& file = spec.GetFile();
    const TCFString name = file.GetName();
    const int32_t index = spec.GetIndex();
    const uint32_t type = TypeOf(file);
    TRackPtr<CSoundItemSource> source;
    // A file of a known type that its source cannot read is left to the media libraries.
    try {
        if (type == Code("GImg")) {
            // Without a track number there is no source here, and the file goes on to the media
            // library.
            if (index > 0)
                source = Sd2Source(file, index);
        } else if (IsAC3Type(type)) {
            source = new CAC3Item(file, 2, false);
        } else if (type == Code("WAVE") || type == Code(".WAV")) {
            source = WaveSource(file, index);
        } else if (type == Code("AIFF") || type == Code("AIFC")) {
            source = AiffSource(file, index);
        } else if (type == Code("Sd2f")) {
            // Index 0 gives the whole file; a negative one gives no source.
            if (index >= 0)
                source = Sd2Source(file, index);
        } else if (type == Code("trak")) {
            discSegment = true;
        } else {
            tSoundInfo info;
            int64_t size = 0;
            // The first match ends the chain, so a WAVE or AIFF suffix decides before the MP2, Ogg
            // Vorbis and FLAC tests are run.
            if (UMP3::IsMP3File(file, type))
                source = new CMP3Item(file);
            else if (name.HasAnySuffix({".ac3", ".ac-3"}))
                source = new CAC3Item(file, 2, false);
            // Files here seldom carry a type code: the suffix stands for it.
            else if (CWaveFile::HasWaveSuffix(name))
                source = WaveSource(file, index);
            else if (CAiffFile::HasAiffSuffix(name))
                source = AiffSource(file, index);
            else if (CMP2Item::IsValidMP2File(file, nullptr))
                source = new CMP2Item(file);
            else if (COggVorbisSoundFile::IsValidOggVorbisFile(file, info, size))
                source = new CSoundFileItem(kOggVorbisItemType, file);
            else if (CFlacSoundFile::IsValidFlacFile(file, info, size))
                source = new CSoundFileItem(kFlacItemType, file);
            ISoundItemFactoryServices& services = Services();
            // Separate from the chain above, so that a numbered track of a multitrack file
            // replaces a source already found for the file as a whole.
            if (index > 0 && services.IsValidMultitrackSoundFile(file))
                source =
                    new CSoundFileItem(kImageTrackItemType, services.OpenMultitrackTrack(file, index), index);
        }
    } catch (...) {
        // Any failure ends up here, so that a file one reader cannot handle still gets its chance
        // with the next. The release matters when the multitrack step fails after the chain had
        // already found a source.
        LogCaught();
        source.Release();
    }
    return source;
}

// Changes `spec` in place when the file is found on another volume or replaced by a converted
// copy, so that it names the file in use. The result is never null: a call ends in an item or an
// exception.
CSoundItem* USoundItem::NewSoundItem(CSoundItemSpec& spec, const CSoundTraits& traits, bool mayConvert)
{
    ISoundItemFactoryServices& services = Services();
    int16_t fileSystem = 0;
    const int32_t status = services.GetFSIDForVolume(spec.GetFile().GetVolume(), &fileSystem);
    bool discSegment = false;
    if (status == kErrNoSuchVolume) {
        const std::lock_guard guard(sRemount.lock);
        // The old number is gone, so the file is sought by its parent and name on the new volume.
        // Remembering the pair again extends the time, and a series of items from the same disc
        // keeps finding it.
        if (sRemount.deadline.IsFuture() && spec.GetFile().GetVolume() == sRemount.oldVolume) {
            Respec(spec, TFSSpec(sRemount.newVolume, spec.GetFile().GetParentID(), spec.GetFile().GetName()));
            sRemount.Remember(sRemount.oldVolume, sRemount.newVolume);
            discSegment = true;
        }
    } else if (status == kNoErr &&
               (fileSystem == kAudioCDFileSystem || fileSystem == kAudioCDFileSystemSwapped)) {
        FollowAudioCD(spec);
        discSegment = true;
    }

    TRackPtr<CSoundItemSource> source;
    // SourceForFile can set the flag as well, for files of type trak, which is why it is tested
    // again below.
    if (!discSegment)
        source = SourceForFile(spec, discSegment);
    if (!source && !discSegment) {
        // An LException leaves conversion as the next step; other exceptions pass on to the
        // caller.
        try {
            source = new CQTSoundItem(spec.GetFile());
        } catch (const LException&) {
            source.Release();
        }
    }
    if (discSegment)
        source = new CDiscSegmentItem(spec.GetFile(), true);
    if (source)
        return new CSoundItem(source, traits);
    // False on the second round, so a converted file that still cannot be read is reported and not
    // converted again.
    if (mayConvert)
        return ConvertAndRetry(spec, traits);
    ReportUnreadable(spec.GetFile());
}

// With `index` above 0 the message is that string of list `listID`, with `name` as its second
// parameter; otherwise both are unused. A code that has no explanation is shown as its number.
void ReportTAErrAndThrow(int16_t listID, int16_t index, const TCFString& name)
{
    // No message of the list: the index is an error code, told by its own explanation.
    const std::optional<QString> explained = index <= 0 ? platform::GetErrorText(index) : std::nullopt;
    const TCFString message = index > 0   ? TCFString(listID, index).PlugParams(TCFString(), name)
                              : explained ? TCFString(*explained)
                                          : TCFString::CFPrintf("%d", int(index));
    Services().PostMessage(message);
    LException::Throw(kErrAlreadyReported, message);
}

void USoundItem::ReportUnreadable(const TFSSpec& file)
{
    const TCFString message = TCFString(kMessageStrings, kStrCannotOpen).PlugParams(file.GetName());
    Services().PostMessage(message);
    LException::Throw(kErrAlreadyReported, message);
}

CSoundItem* USoundItem::ConvertAndRetry(CSoundItemSpec& spec, const CSoundTraits& traits)
{
    try {
        TFSSpec converted;
        bool handled = false;
        if (!UQTAudioConverter::ConvertFileToFile(spec.GetFile(), converted, &handled))
            LException::Throw(kErrParam);
        const TFSSpec folder = Services().GetConvertedItemsFolder(converted.GetVolume());
        // The folder's own node ID becomes the parent of the new file.
        const TFSSpec place =
            UFSSpec::MakeUniqueName(TFSSpec(folder.GetVolume(), folder.GetNodeID(), converted.GetName()));
        // A file can be renamed into place only within its volume; for another volume its contents
        // have to be copied.
        if (place.GetVolume() == converted.GetVolume())
            UFSSpec::MoveRename(converted, place);
        else
            UFSSpec::Copy(converted, place, false);
        // Changed only once the file is in place, so that a failure before this is reported under
        // the original file's name.
        Respec(spec, place);
    } catch (const LException& failure) {
        const int32_t code = failure.GetErrorCode();
        // In these cases the user has already had a message or the conversion was cancelled or
        // stopped, so they leave as a cancellation without another message.
        if (code == kErrAlreadyReported || code == kErrUserCanceled ||
            code == UQTAudioConverter::kErrExportStopped)
            LException::Throw(kErrUserCanceled);
        ReportUnreadable(spec.GetFile());
    } catch (...) {
        LogCaught();
        ReportUnreadable(spec.GetFile());
    }
    // Outside the try block, so that a failure of the second round reaches the caller unchanged
    // and is not turned into a cancellation above.
    return NewSoundItem(spec, traits, false);
}
