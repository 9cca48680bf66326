#pragma once

#include "authoring/menus/DVDMenuAsset.h"
#include "authoring/menus/UDVDMenuBuild.h"
#include "authoring/menus/UDVDMenuMusic.h"
#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/UNavPack.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBigFile;
class CPSFile;
class CVeskoTheme;
struct DVDMenuPageSpec;
struct tVideoMenuMeasurements;
struct tSlideshowMenuMeasurements;
struct tAudioMenuMeasurements;
namespace DVDUnitNS {
class DVDUnit;
}

// The cells of the menu VOB as they are written: each is one VOBU, so its last navigation pack is its
// first sector.
class ChapterList {
public:
    static constexpr uint16_t kBlankMenu = 1;
    static constexpr uint16_t kHighlightMenus = 255;
    // What one block of 1 MiB held: the cells and the entry after them.
    static constexpr size_t kMaxCells = 65535;

    struct Cell {
        uint32_t firstSector = 0;
        uint32_t lastNavSector = 0;
        uint32_t startPTM = 0;
        uint32_t duration = 0;
    };

    void Clear(uint16_t header);
    // -50 beyond kMaxCells.
    void Append(uint32_t firstSector, uint32_t duration, uint32_t nextSector);

    uint16_t Header() const { return fHeader; }
    uint16_t Count() const { return uint16_t(fCells.size()); }
    const std::vector<Cell>& Cells() const { return fCells; }
    // The sector after the last cell.
    uint32_t NextSector() const { return fNextSector; }

private:
    uint16_t fHeader = 0;
    std::vector<Cell> fCells;
    uint32_t fNextSector = 0;
};

// Writes the navigation side of an authored disc into a VIDEO_TS folder: the menu VOB, the manager's
// information file and one information file per title set, each with its backup. Every asset is a title
// set holding one title; the title VOBs are already in the folder, named by the title descriptions.
class CVTSBuilder {
public:
    enum MenuKind : int32_t { kBlankMenu = 0, kSubpictureHighlights = 1, kRenderedHighlights = 2 };
    enum Option : int32_t {
        kChapterMenus = 0x01,
        kSlideMenus = 0x02,
        kSmartMusicMenus = 0x04,
        kShufflePlay = 0x08,
        kAutoPlay = 0x10,
        kPlayContinuously = 0x20,
    };
    static constexpr int32_t kMaxTitleSets = 99;
    static constexpr size_t kBufferSize = 1048576;

    // With the current theme; 'nilP' when there is none or it has no layered file.
    CVTSBuilder(const TCFString& discTitle, std::vector<DVDMenuAsset*>& assets,
                std::vector<CDVDTitleInfo>& titles, const TFSSpec& folder, int32_t menuKind, int32_t options);
    // With a theme the caller holds open.
    CVTSBuilder(const TCFString& discTitle, std::vector<DVDMenuAsset*>& assets,
                std::vector<CDVDTitleInfo>& titles, const TFSSpec& folder, int32_t menuKind, int32_t options,
                const CVeskoTheme* theme);
    ~CVTSBuilder();
    CVTSBuilder(const CVTSBuilder&) = delete;
    CVTSBuilder& operator=(const CVTSBuilder&) = delete;

    // Writes every file; `pal` for 25 frames a second. -50 without titles or beyond 99 and for an unknown
    // menu kind, before anything is written. The files are written aside and take their names together;
    // only then do the files of an earlier build that the new one does not replace go. A build that
    // fails leaves the folder as it was.
    void BuildVTS(bool pal);

    // The names a VIDEO_TS folder holds: VIDEO_TS or VTS_nn_n with .BUP, .IFO, .NVD, .NVI or .VOB.
    static bool IsVTSName(const TCFString& name);

    // The title buttons a title page of `theme` holds for a disc of `titles` titles, and the slides,
    // chapters or songs a page of an asset's own list holds for `items` of them: the menus are laid out
    // by these, and the disc's estimate counts their pages by them. -8 without a layout of the kind.
    static int32_t TitleButtonsPerPage(const CVeskoTheme& theme, int32_t titles, bool smart);
    static int32_t ItemsPerPage(const CVeskoTheme& theme, int32_t items, bool musicFolder);

    int32_t GetTitleSetCount() const { return fTitleSetCount; }
    int32_t GetOptions() const { return fOptions; }
    int32_t GetDisplayAspect() const { return fDisplayAspect; }
    const std::vector<uint32_t>& GetMenuPageKinds() const { return fMenuPageKinds; }
    const std::vector<DVDSongInfo>& GetSongs() const { return fSongs; }
    const DVDSongIndexes& GetSongIndexes() const { return fSongIndexes; }

    // The menu VOB of each menu kind.
    void CreateBlankMenu(const TFSSpec& file, ChapterList& cells, bool pal);
    void CreateSubHiliteMenu(const TFSSpec& file, ChapterList& cells, bool pal);
    void CreateMainHiliteMenu(const TFSSpec& file, ChapterList& cells, bool pal);

    // Button commands. Targets are the assets' sub-page targets: 0, or their first item page - 1.
    void SetSubHiliteButtonCmds(HLInfo& info, const int32_t* targets, int32_t page,
                                int32_t firstTitleDispatch) const;
    void SetMainHiliteButtonCmds(HLInfo& info, const int32_t* targets, int32_t pageFirstCell,
                                 int32_t previousPageFirstCell, int32_t firstTitleDispatch,
                                 int32_t selected) const;
    void SetSubMenuButtonCmds(HLInfo& info, int32_t asset, int32_t firstItem, int32_t page,
                              int32_t dispatch) const;
    void SetSmartMenuLeafButtonCmds(HLInfo& info, uint32_t parent, int32_t firstSong, int32_t page,
                                    int32_t dispatch) const;
    // -50 for a target above 0xFFFF.
    void SetSmartMenuPageButtonCmds(HLInfo& info, uint32_t parent, const std::vector<uint32_t>& targets,
                                    int32_t first, int32_t page, int32_t dispatch) const;

    // The songs of the music folders and their lists.
    void InitSongInfos();
    void CreateSongInfoIndexes();
    int32_t GetNumArtistPages() const;
    int32_t GetNumAlbumPages() const;
    int32_t GetNumTitlePages() const;

    // The item pages of one asset and the smart lists; `page` is the number of the page about to be
    // written and moves on by one a page. Pages go at the VOB's current length.
    void WriteAudioMenuPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t asset, int32_t T,
                             int32_t& page);
    void WriteSlideshowMenuPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t asset, int32_t T,
                                 int32_t& page);
    void WriteArtistPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page);
    void WriteAlbumPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page);
    void WriteSongPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page);
    // One smart list. `songList` says whether the texts are songs (their buttons play) or artists and
    // albums (their buttons open a list): a count cannot tell one artist from one song.
    void WriteSmartArea(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page,
                        const TCFString& heading, const std::vector<TCFString>& texts,
                        const std::vector<uint32_t>& targets, uint32_t parent, uint32_t pageValue,
                        bool shuffle, int32_t dispatch, bool songList);

private:
    void Prepare(const CVeskoTheme* theme);
    // Removes what an earlier build left: the names of a VIDEO_TS folder other than the title VOBs and
    // the files just written.
    void CleanFolder(const std::vector<std::string>& written);
    void ChainTitles();
    // The manager's and the title sets' information files, each with its backup, by name.
    std::vector<std::pair<std::string, std::vector<uint8_t>>>
    InformationFiles(const CDVDTitleInfo& menu) const;

    // The "DVD number of title buttons" setting when it is set, else `items`.
    static int32_t TitleButtonsWanted(int32_t items);
    // Plans the title pages and the pages after them; answers T, the number of all menu pages.
    int32_t PlanMenuPages(bool rendered);
    // Title page `page` (0-based) as it shows, with button `selected` in its selected look (-1: none).
    std::unique_ptr<DVDMenuPageSpec> TitlePageSpec(int32_t page, const std::vector<QImage>& previews,
                                                   int32_t selected) const;
    void ToOverlaySpec(DVDMenuPageSpec& spec, int32_t page) const;
    // -50 for a missing picture when `required`.
    std::vector<QImage> TitlePreviews(bool required) const;
    void WriteItemAndSmartPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T);
    // The artist (0) or album (1) list and the song list of each.
    void WriteGroupPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T, int32_t& page,
                         int32_t category);
    // The first dispatch chain of the songs in artist (0), album (1) or title (2) order.
    int32_t SongDispatch(int32_t order, int32_t T) const;

    // One menu cell at the VOB's end: the page picture, its subpicture (or a blank one) and the navigation
    // pack with its buttons.
    void WriteMenuCell(CBigFile& vob, ChapterList& cells, bool pal, const QImage& picture,
                       const QImage* overlay, const HLInfo& buttons, uint32_t pageKind);

    // Title buttons per page and the items a page of an asset's list holds.
    int32_t TitleButtonsPerPage() const;
    int32_t ItemPagesOf(int32_t asset) const;
    int32_t ItemsPerPage(int32_t asset) const;
    // Marks the asset's title as having item pages; -50 without items. Whether its pages have a
    // shuffle button.
    bool StartItemPages(int32_t asset);
    bool HasItemPages(int32_t asset) const;
    int32_t ItemCountOf(int32_t asset) const;
    int32_t SmartListPerPage(int32_t count) const;
    // The pages of a list of groups and of each group's own list.
    int32_t GroupPages(const std::vector<std::vector<uint32_t>>& groups) const;

    int32_t fTitleSetCount = 0;
    std::vector<CDVDTitleInfo>& fTitles;
    TCFString fDiscTitle;
    TFSSpec fFolder;
    const CVeskoTheme* fTheme = nullptr;
    CPSFile* fThemeFile = nullptr;
    const tVideoMenuMeasurements* fMenuMeasurements = nullptr;
    int32_t fMenuKind = kBlankMenu;
    int32_t fOptions = 0;
    std::vector<uint8_t> fFrameBuffer;
    std::vector<uint8_t> fSubpictureBuffer;
    std::vector<uint8_t> fSectorBuffer;
    std::vector<DVDSongInfo> fSongs;
    DVDSongIndexes fSongIndexes;
    int32_t fFirstArtistPage = 0;
    int32_t fFirstAlbumPage = 0;
    int32_t fFirstTitlePage = 0;
    std::vector<uint32_t> fMenuPageKinds;
    std::vector<DVDMenuAsset*>& fAssets;
    int32_t fDisplayAspect = 2;
    std::vector<int32_t> fSubPageTargets;
    UDVDMenu::TitlePagePlan fPlan;
};

// An information-file unit as bytes.
std::vector<uint8_t> ExtractUnit(DVDUnitNS::DVDUnit& unit);
// Replaces the file with the bytes.
void DumpBuffer(const TFSSpec& file, const void* data, size_t length);
