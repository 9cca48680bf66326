#pragma once

#include "audio/items/CSoundItemSpec.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSoundFile;
class CSoundItem;
class CSoundItemSource;
class CSoundTraits;
template <class T>
class TRackPtr;

// What the factory asks of the layers above the sound items: audio CDs and their volumes, multitrack
// disc images, the folder of converted items and the user. The disc layer installs an answer; without
// one no volume is an audio CD, no file a multitrack image, and converted copies have no place to go.
class ISoundItemFactoryServices {
public:
    virtual ~ISoundItemFactoryServices() = default;

    // The file system of a mounted volume (kAudioCDFileSystem for an audio CD); kErrNoSuchVolume when
    // none is mounted by that number.
    virtual int32_t GetFSIDForVolume(int16_t volume, int16_t* fileSystem) = 0;
    // The disc id of an audio CD's volume; 0 when unknown.
    virtual uint32_t GetDiscIDForVolume(int16_t volume) = 0;
    // The track a file of an audio CD's volume plays, 1 to 99 by its place among the track files; 0
    // when it is none, as always for answers that know no audio CDs.
    virtual uint32_t GetTrackForFile(const TFSSpec& /*file*/) { return 0; }
    // A disc seen for the first time: its titles are checked, and the CD database writes the titles it
    // has pending (which may mount the disc again, under another number).
    virtual void CheckDiscTitles(uint32_t discID, const std::string& deviceName) = 0;
    // The device a volume is mounted from; 0, or the file system's error.
    virtual int32_t GetVolumeDeviceName(int16_t volume, std::string& deviceName) = 0;
    // The mounted volumes, in index order.
    virtual std::vector<int16_t> GetMountedVolumes() = 0;
    virtual bool IsValidMultitrackSoundFile(const TFSSpec& file) = 0;
    // A reader of track `track` of a multitrack image, for CD audio; throws when it cannot be had.
    virtual std::unique_ptr<CSoundFile> OpenMultitrackTrack(const TFSSpec& file, int32_t track) = 0;
    // The folder for converted copies of files on that volume, made when missing.
    virtual TFSSpec GetConvertedItemsFolder(int16_t volume) = 0;
    // Shows the user a message.
    virtual void PostMessage(const TCFString& message) = 0;
};

// Tells the user message `index` of string list `listID`, ^1 the name, and throws 1 (already reported)
// with that text.
[[noreturn]] void ReportTAErrAndThrow(int16_t listID, int16_t index, const TCFString& name);

// Makes the sound item of a track from a file and an index: chooses the source by the volume the file
// lies on, its type code, its name and its content, falls back to the media libraries, and when even
// they cannot read it may convert the file into an AIFF copy and try that.
struct USoundItem {
    // A new item, not yet referenced. The file reference `spec` may change: a remounted audio CD, a
    // converted copy. A file no source reads: the user is told and 1 is thrown; a conversion the user
    // stopped ends with -128.
    static CSoundItem* NewSoundItem(CSoundItemSpec& spec, const CSoundTraits& traits, bool mayConvert);

    // Answers the services installed before; null installs none. Install at start-up.
    static ISoundItemFactoryServices* SetServices(ISoundItemFactoryServices* services);
    // The services installed, or answers that know of nothing.
    static ISoundItemFactoryServices& GetServices();

    // The file system of an audio CD's volume, in either byte order.
    enum AudioCDFileSystem : int16_t { kAudioCDFileSystem = 0x4A48, kAudioCDFileSystemSwapped = 0x484A };
    // How long a remounted audio CD's old volume number still leads to its new one.
    static constexpr int64_t kRemapSeconds = 300;
    // The message that no source reads a file: ^0 the file's name.
    enum MessageStrings : int16_t { kMessageStrings = 9100, kStrCannotOpen = 10 };

private:
    // The source the file's type, name and content call for; null when none takes it.
    static TRackPtr<CSoundItemSource> SourceForFile(const CSoundItemSpec& spec, bool& discSegment);
    static CSoundItem* ConvertAndRetry(CSoundItemSpec& spec, const CSoundTraits& traits);
    // Tells the user that no source reads the file, and throws 1.
    [[noreturn]] static void ReportUnreadable(const TFSSpec& file);
};
