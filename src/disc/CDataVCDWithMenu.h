#pragma once

#include "authoring/vcd/IVCDAssetList.h"
#include "disc/CDataVCD.h"

#include <cstdint>
#include <memory>
#include <vector>

class CISOLayout;

// What the Video CD track asks of the video disc that made it. The video disc implements it; the track
// finds it on the disc it is finalized for.
class IVCDVideoDisc {
public:
    // What a movie's converter knows of its multiplexed stream: its durations (90 kHz) and, for each
    // index entry, the video start time (90 kHz) and its sector in the track.
    struct tMovieTiming {
        int64_t videoDuration = 0;
        int64_t audioDuration = 0;
        std::vector<std::pair<int64_t, int32_t>> entries;
    };

    virtual ~IVCDVideoDisc() = default;
    virtual const IVCDAssetList& GetVCDAssets() const = 0;
    // Draws each real asset's menu page and the same page dimmed, encodes them as still segments with the
    // setting (UVideoStills) into `folder` and answers the encoded files in order: two per asset.
    virtual std::vector<TFSSpec> MakeMenuSegments(const TFSSpec& folder, int32_t stillSetting) = 0;
    // The encoded still segments of a slideshow's pictures, in order (null pictures left out).
    virtual std::vector<TFSSpec> GetSlideSegments(int32_t asset) const = 0;
    // False for an asset without a media converter.
    virtual bool GetMovieTiming(int32_t asset, tMovieTiming& timing) const = 0;
    // Whether the disc is PAL (the "tv format" preference).
    virtual bool IsPAL() const = 0;
    // A new temporary folder of the converted items for the track's own files, and the removal of every
    // temporary file and folder of the converted items once the disc is written.
    virtual TFSSpec MakeTemporaryFolder(const TCFString& name) = 0;
    virtual void RemoveTemporaryFiles() = 0;
};

// The data track of a Video CD or Super Video CD made from a video disc, with playback control: the PSD
// and LOT files, the menu and slideshow pictures as segment items, the entries and INFO fields of the
// MPEG tracks, the track list and scan points of a Super Video CD, and every file at the sector that the
// formats require.
class CDataVCDWithMenu : public CDataVCD {
public:
    // Menu level 0 (menus), 1 (play and slideshow lists only) or 2 (no playback control), from the
    // "on-disc menu" preference.
    CDataVCDWithMenu(bool superVideoCD, bool fakeVideoTrack);
    ~CDataVCDWithMenu() override;

    void Finalize(CDisc* disc, int16_t pass) override;
    void DoneWriting() override;

    int32_t GetMenuLevel() const { return fMenuLevel; }
    void SetMenuLevel(int32_t level) { fMenuLevel = level; }
    int32_t GetSegmentItemCount() const { return fSegmentItemCount; }
    int32_t GetListCount() const { return fListCount; }

    // The folder the PSD, LOT and menu pictures are written to, made on first use and removed after
    // writing; kErrNilPointer before the track knows its video disc.
    const TFSSpec& GetTempFolderSpec();

    // Steps of Finalize.
    void CreateAndAddSegmentPlayItems(IVCDVideoDisc* disc);
    void AddMenuStillsToLayout(const std::vector<TFSSpec>& stills, CISODir* segmentFolder);
    void AddUserStillsToLayout(IVCDVideoDisc& disc, CISODir* segmentFolder);
    void PadSegmentItemsAndFixupInfoVCD(CISOLayout& layout, std::vector<uint8_t>& info, int32_t psdPosition,
                                        int32_t itemCount);
    void FillSearchDatFile(CDisc* disc, IVCDVideoDisc& videoDisc, CISODir* controlFolder);

private:
    // Adds a segment item file as the next ITEM file, a real-time file; throws the builder's code.
    void AddSegmentItem(const TFSSpec& file, CISODir* segmentFolder);

    IVCDVideoDisc* fVideoDisc = nullptr;  // the disc being finalized, which outlives the track
    std::unique_ptr<TFSSpec> fTempFolder;
    int32_t fSegmentItemCount = 0;
    int32_t fListCount = 0;
    bool fFakeVideoTrack = false;
    int32_t fMenuLevel = 0;
};
