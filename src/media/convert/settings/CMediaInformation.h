#pragma once

#include "media/convert/settings/TMediaSettings.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// One video object unit of a multiplexed DVD-Video stream, from its navigation pack to the next.
// Sector numbers count from the start of the stream; times are 90 kHz ticks.
struct MediaInformationEntry {
    int32_t mFirstSector = 0;
    int32_t mSectorCount = 0;
    int32_t mReferenceEndSector[3] = {0, 0, 0};  // 0 where the unit has fewer reference pictures
    int32_t mInfoSector = 0;
    int64_t mSCR = 0;
    int32_t mSCRExtra = 0;
    int64_t mVideoStart = 0;
    int64_t mAudioStart = 0;
    int64_t mVideoEnd = 0;
    int64_t mAudioEnd = 0;
    int64_t mSequenceEndTime = 0;  // 0 without a sequence end code in the unit
    int32_t mLastVideoSector = 0;
    int32_t mNavWork = 0;
    uint8_t mNavSkip = 0;
    int64_t mUnitStartPTM = 0;
    int64_t mUnitEndPTM = 0;
};

// A sound track of a stream: the source's track it comes from, its channels and its packed ISO 639
// language (0 when the source names none).
struct MediaSoundTrack {
    int32_t sourceIndex = 0;
    int32_t channels = 0;
    uint32_t language = 0;
    // The coding the stream carries it in; kMediaSettingsAudioFormatNotSet: the settings' own.
    int32_t format = 0;
};

// The table of the units of one multiplexed stream with the settings it was made with, its time
// extremes and sector count. The muxer fills it; the authoring turns it into navigation packs.
class CMediaInformation {
public:
    CMediaInformation() = default;
    CMediaInformation(const CMediaInformation&) = default;
    CMediaInformation& operator=(const CMediaInformation&) = default;
    virtual ~CMediaInformation() = default;

    virtual void SetVideoSettings(const TMediaSettingsVideo& settings) { mVideoSettings = settings; }
    virtual void SetAudioSettings(const TMediaSettingsAudio& settings) { mAudioSettings = settings; }
    virtual void SetMuxSettings(const TMediaSettingsMux& settings) { mMuxSettings = settings; }
    virtual int64_t GetVideoDuration() const { return mLastVideoTime - mFirstVideoTime; }
    virtual int64_t GetAudioDuration() const { return mLastAudioTime - mFirstAudioTime; }
    virtual int64_t GetMuxDuration() const { return mLastSCR - mFirstSCR; }
    virtual int32_t GetSectorCount() const { return mSectorCount; }
    virtual const TMediaSettingsVideo& GetVideoSettings() const { return mVideoSettings; }
    virtual const TMediaSettingsAudio& GetAudioSettings() const { return mAudioSettings; }
    virtual const TMediaSettingsMux& GetMuxSettings() const { return mMuxSettings; }
    virtual int32_t GetMediaInformationCount() const { return int32_t(mEntries.size()); }
    // Widens the extremes; keeps the entry only when it holds sectors.
    virtual void AddMediaInformation(const MediaInformationEntry& entry);
    // The other table's units behind this one's sectors.
    virtual void Append(const CMediaInformation& other);
    // `n` counts from 1; false, `entry` untouched, outside 1 ... count.
    virtual bool GetIndMediaInformation(int32_t n, MediaInformationEntry& entry) const;
    virtual bool SetIndMediaInformation(int32_t n, const MediaInformationEntry& entry);
    // The entries and one closing record that marks the end of the stream; null when memory is short.
    virtual std::unique_ptr<MediaInformationEntry[]> CreateTableInMemory() const;
    virtual bool GetHasCC() const { return mHasCC; }
    virtual void SetHasCC(bool has) { mHasCC = has; }
    virtual bool GetHasSubPic() const { return mHasSubPic; }
    virtual void SetHasSubPic(bool has) { mHasSubPic = has; }
    virtual void CheckNewEntry(MediaInformationEntry entry);
    // The stream's sound tracks in their stream order.
    virtual void SetSoundTracks(const std::vector<MediaSoundTrack>& tracks) { mSoundTracks = tracks; }
    virtual const std::vector<MediaSoundTrack>& GetSoundTracks() const { return mSoundTracks; }

    TMediaSettingsVideo mVideoSettings;
    TMediaSettingsAudio mAudioSettings;
    TMediaSettingsMux mMuxSettings;
    int64_t mFirstVideoTime = std::numeric_limits<int64_t>::max();
    int64_t mFirstAudioTime = std::numeric_limits<int64_t>::max();
    int64_t mFirstSCR = 0;
    int64_t mLastVideoTime = 0;
    int64_t mLastAudioTime = 0;
    int64_t mLastSCR = 0;
    int32_t mSectorCount = 0;
    std::vector<MediaInformationEntry> mEntries;
    bool mHasCC = false;
    bool mHasSubPic = false;
    std::vector<MediaSoundTrack> mSoundTracks;
};
