#pragma once

#include "authoring/vcd/UVideoStills.h"
#include "core/types/LongRect.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>
#include <memory>

class CPSExternalLayerList;
class CPSFile;
class QPainter;
class IVCDPictureAssets;
struct PSTextInfo;
struct tVideoMenuMeasurements;

// The four-character type of a written menu picture movie.
constexpr uint32_t kVideoMenuMovieType = 0x4D6F6F56;  // 'MooV'

// What a menu picture shows of one item; the asset list fills it, tests may fill it directly.
struct VideoMenuItem {
    QImage preview;           // may be null: the item's picture frame then stays empty
    TCFString lines[3] = {};  // the three caption lines
};

// One Video CD menu picture: the theme's main-menu layout with the items of one page, their pictures,
// captions and the numbers to press on the remote control, one of them shown as selected. It lives
// from StartPicture to destruction; DumpToFolder writes it as a one-frame movie.
class CVideoMenuPicture {
public:
    CVideoMenuPicture(UVideoStills::EStillSettings s, const tVideoMenuMeasurements* layout,
                      const CPSFile* file);
    virtual ~CVideoMenuPicture();
    CVideoMenuPicture(const CVideoMenuPicture&) = delete;
    CVideoMenuPicture& operator=(const CVideoMenuPicture&) = delete;

    // Makes the picture's world in the size of the layout's page; a failure leaves nothing made.
    virtual void StartPicture();
    virtual void StopPicture();
    // Draws the whole picture for the items `first` to `last` of the list (1-based).
    virtual void AddAssetList(IVCDPictureAssets* list, int32_t selected, bool dim, int32_t first,
                              int32_t last, bool backward, bool forward, const TCFString& title);
    // The same from the items' pictures and captions: `items[0]` is item `first`.
    virtual void AddItems(const VideoMenuItem* items, int32_t selected, bool dim, int32_t first, int32_t last,
                          bool backward, bool forward, const TCFString& title);
    // For 'MooV' the written movie; any other type gives an empty reference.
    virtual TFSSpec DumpToFolder(const TFSSpec& folder, uint32_t type);
    // Writes the picture as a movie of `seconds` (0: one frame); an existing file is replaced only by a
    // finished one.
    virtual TFSSpec DumpToFileAsQTMovie(const TFSSpec& file, float seconds);
    virtual TFSSpec DumpToFolderAsQTMovie(const TFSSpec& folder);
    virtual void DrawPictureTitle(const TCFString& title);
    virtual void DrawNumberForRemote(int32_t button, int32_t number, bool selected);
    virtual void DrawAssetPicture(const VideoMenuItem& item, int32_t button, bool selected, bool dim,
                                  CPSExternalLayerList& external);
    virtual void DrawAssetText(const VideoMenuItem& item, int32_t button, int32_t line);
    virtual void DrawSegmentPlayItemNumber() {}
    // The duration of the movie's one sample in units of 1/600 s.
    virtual int32_t AddVideoSamplesToMedia(float seconds) const;
    // The picture scaled over the whole of `target`.
    virtual void DrawFrameIntoGWorld(QImage& target) const;
    virtual void DisposeMembers();

    const QImage& GetWorld() const { return fWorld; }
    int32_t GetPictureNumber() const { return fPictureNumber; }
    void SetPictureNumber(int32_t number) { fPictureNumber = number; }
    UVideoStills::EStillSettings GetStillSetting() const { return fStillSetting; }

    // The movie time scale and the one-frame durations at 30 and 25 frames a second.
    static constexpr int32_t kMovieTimeScale = 600;
    static constexpr int32_t kOneFrameNTSC = 20;
    static constexpr int32_t kOneFramePAL = 24;
    // The first picture number: the normal picture of item a is 2a + 998, its dimmed one 2a + 999.
    static int32_t PictureNumber(int32_t item, bool dim) { return 2 * item + (dim ? 999 : 998); }

protected:
    void RequireThemeAndLayout() const;
    void DrawTextInRect(const PSTextInfo& info, const QRectF& rect, const TCFString& text);

    QImage fWorld;
    std::unique_ptr<QPainter> fContext;
    UVideoStills::EStillSettings fStillSetting = UVideoStills::kVCDMixedResNTSC;
    int32_t fPictureNumber = 0;
    const tVideoMenuMeasurements* fLayout = nullptr;
    const CPSFile* fThemeFile = nullptr;
};

// An empty (black) picture written as a filler movie of a given duration.
class CVideoBlackTrackPicture : public CVideoMenuPicture {
public:
    CVideoBlackTrackPicture(UVideoStills::EStillSettings s, float seconds,
                            const tVideoMenuMeasurements* layout, const CPSFile* file);
    ~CVideoBlackTrackPicture() override;

    float GetSeconds() const { return fSeconds; }

private:
    float fSeconds = 0;
};
