#pragma once

#include "audio/items/CSoundItemBase.h"
#include "audio/items/CSoundItemSpec.h"
#include "audio/items/QelMarkerRec.h"
#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <vector>

// The string list of the kinds that sources show beside their names, and its entries.
constexpr int16_t kSoundItemKinds = 605;
constexpr int16_t kMP3ItemKind = 14;
constexpr int16_t kAC3ItemKind = 15;
constexpr int16_t kMP2ItemKind = 25;  // ^0 is the layer

// What the file-based sources tell when their files cannot be used; ^1 is the file's name.
constexpr int16_t kSoundFileMessages = 602;
enum SoundFileMessages : int16_t {
    kStrNoSplitPartner = 11,
    kStrSplitRatesDiffer = 12,
    kStrSplitNotMono = 13,
    kStrSplitMismatch = 14,
    kStrSplitRegionsDiffer = 15,
    kStrNoSuchSd2Region = 16,
    kStrFileNoLongerReadable = 17,
};

// What a source tells about itself that the track data passes on uncached; each source says what it
// puts there, the base nothing.
struct UncachedInfo {
    std::array<uint32_t, 4> words{};
    uint8_t flag = 0;

    bool operator==(const UncachedInfo&) const = default;
};

// The base of every source of a sound item: whatever reads one file, a region of one, a track of an
// image or a segment of an audio CD, at the source's own format. The item that owns it adds the editing.
class CSoundItemSource : public CSoundItemBase {
public:
    // `traits` is the format the source delivers.
    CSoundItemSource(SoundItemType type, const CSoundTraits& traits) : CSoundItemBase(traits), fType(type) {}
    CSoundItemSource(const CSoundItemSource& other) = default;

    SoundItemType GetSoundItemType() const { return fType; }

    virtual CSoundItemSpec GetSoundItemSpec() const = 0;
    // Empty in the base.
    virtual TCFString GetItemName() const;
    // The item's name and no detail in the base.
    virtual void GetDescription(TCFString& name, TCFString& detail) const;
    virtual TCFString GetSourceArtist() const { return TCFString(); }
    virtual TCFString GetSourceTitle() const { return TCFString(); }
    virtual TCFString GetSourceAlbum() const { return TCFString(); }
    virtual TCFString GetSourceISRC() const { return TCFString(); }
    virtual int GetSourceTrackNum() const { return 0; }
    virtual UncachedInfo GetUncachedInfo() const { return UncachedInfo(); }
    // True when the title changed; the base keeps none.
    virtual bool ChangeSourceTitle(const TCFString& title);
    virtual bool HasSequentialMemory() const { return false; }
    // Whether the item depends on that file.
    virtual bool RequiresFSSpec(const TFSSpec& file) const;
    // The file's content-modification time in whole seconds, low 32 bits.
    virtual uint32_t GetTimeStamp() const = 0;
    // Bytes of the file's data.
    virtual int64_t GetFileLength() const = 0;
    virtual void CloseSoundItemFiles() = 0;
    // True when reopening changed anything.
    virtual bool ReopenSoundItemFiles() = 0;
    // Whether the track data converts the source into a cached file before writing: in the base, when it
    // is not at the rate of CD audio.
    virtual bool ShouldPrecache() const { return GetSampleRate() != kCDRate; }
    // The markers of the source's file; none in the base (the list is emptied, false).
    virtual bool GetMarkers(std::vector<QelMarkerRec>& markers) const;
    // Reads the file's description again after the file changed; nothing in the base.
    virtual void UpdateSoundFileInfo() {}

    static constexpr int kCDRate = 44100;

protected:
    // An item takes on the type of the source it wraps.
    void SetSoundItemType(SoundItemType type) { fType = type; }
    // The time stamp of a file, as GetTimeStamp gives it.
    static uint32_t TimeStampOf(const TFSSpec& file);
    // The artist, title and album (when asked for) of the file's metadata; whatever cannot be read is
    // empty.
    static void ReadFileTexts(const TFSSpec& file, TCFString& artist, TCFString& title, TCFString* album);
    // The title when there is one, else the file's name without its suffix.
    static TCFString TitleOrFileName(const TCFString& title, const TFSSpec& file);

private:
    SoundItemType fType = kAiffFileType;
};
