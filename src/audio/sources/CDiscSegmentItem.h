#pragma once

#include "audio/items/CSoundItemSource.h"
#include "audio/pipeline/CDataSocket.h"
#include "audio/sources/CCDSegmentReader.h"

#include <cstdint>

class CProgressIndicator;

// One track of an audio CD as a sound item's source, made from the track's file on the disc's volume:
// 16-bit big-endian stereo at 44,100 Hz, read from the drive that holds the disc. Its titles come from
// the title pool, its ISRC from the disc. A disc that is in no drive when it is read is asked for.
class CDiscSegmentItem : public CSoundItemSource {
public:
    // The texts of audio CD tracks, and the progress text while a disc is asked for.
    static constexpr int16_t kStrings = 247;
    static constexpr int16_t kStrNotATrack = 1;  // ^1 the file's name
    static constexpr int16_t kStrTrackKind = 8;
    static constexpr int16_t kStrDiscKind = 9;
    static constexpr int16_t kProgressStrings = 204;
    static constexpr int16_t kStrWaitingForDisc = 16;

    // The pull socket through which the item reads its blocks: reads on the 588-frame grid only (-50).
    class Adapter : public CDataPullSocket {
    public:
        Adapter() : CDataPullSocket(4) {}
        int32_t Read(void* buffer, int32_t frames, int64_t position) override;
        int64_t GetFrameCount() const override { return fReader.GetFrameCount(); }
        CCDSegmentReader& Reader() { return fReader; }

    private:
        CCDSegmentReader fReader;
    };

    // A file that is not on an audio CD: the user is told and 1 thrown; a disc in no drive or a track
    // that is not audio: -35. With `strip`, trailing silence is left out.
    CDiscSegmentItem(const TFSSpec& file, bool strip);
    // The same blocks, with a drive, reader and titles of its own (the titles empty, not yet stripped).
    CDiscSegmentItem(const CDiscSegmentItem& other);

    // The disc of a track file and the track's index in the disc's table of contents.
    static void GetDiscIDAndTrackNum(const TFSSpec& file, uint32_t& discID, int16_t& trackIndex);

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CDiscSegmentItem(*this)); }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    CSoundItemSpec GetSoundItemSpec() const override { return CSoundItemSpec(fFile, 0); }
    TCFString GetItemName() const override;
    void GetDescription(TCFString& name, TCFString& detail) const override;
    TCFString GetSourceTitle() const override { return fTitle; }
    TCFString GetSourceArtist() const override { return fArtist; }
    TCFString GetSourceAlbum() const override { return fAlbum; }
    TCFString GetSourceISRC() const override { return fISRC; }
    int GetSourceTrackNum() const override { return fSourceTrackNum; }
    bool ChangeSourceTitle(const TCFString& title) override;
    UncachedInfo GetUncachedInfo() const override;
    uint32_t GetTimeStamp() const override { return 1; }
    int64_t GetFileLength() const override;
    void CloseSoundItemFiles() override {}
    bool ReopenSoundItemFiles() override { return false; }
    bool ShouldPrecache() const override { return true; }

    virtual bool IsOnline() const;
    // Asks the user for the disc when no drive holds it; 1 when the user gave up.
    virtual void BringOnline(CProgressIndicator* progress);

    // The drive that holds the disc; -35 when none does.
    void ResolveDriver();
    void StripSilence();

    uint32_t GetDiscID() const { return fDiscID; }
    int16_t GetTrackIndex() const { return fTrackIndex; }
    int32_t GetStartBlock() const { return fStart; }
    int32_t GetEndBlock() const { return fEnd; }

private:
    void PointAdapter();

    TFSSpec fFile;
    uint32_t fDiscID = 0;
    int16_t fTrackIndex = 0;
    int16_t fSourceTrackNum = 0;
    int32_t fStart = 0;
    int32_t fEnd = 0;
    bool fStripped = false;
    TDriver fDriver;
    TRackPtr<Adapter> fAdapter;
    TRackPtr<CDataPullSocket> fReader;
    TCFString fTitle;
    TCFString fArtist;
    TCFString fAlbum;
    TCFString fISRC;
};
