#pragma once

#include "authoring/ifo/PGCI.h"
#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/UNavPack.h"

#include <cstdint>
#include <vector>

// Fills one empty program chain of an authored disc. The chains keep the playback state in general
// registers: GPRM0 the title dispatched or playing, GPRM1 its chapter, GPRM2 the menu page last shown,
// GPRM3 the dispatch selector (a title, or 100, 101, 102 for the song lists; 0 idle), GPRM4 the position
// in the active song list, GPRM5 the random-play switch, GPRM6 and GPRM7 the high and low halves of the
// kind of the page last shown.
//
// The manager's menu chains are numbered: 1 ... M the menu pages, M + 1 ... M + T the dispatch chain of
// each title, then G chains for each of the three song lists (G = ceil(songs / 36)), the cell dispatch
// chain last.
//
// A chain holds at most 99 programs and cells and 128 commands: a creation that would pass either
// throws -50 before it writes a command or a cell, and the caller discards the chain.
class CXPGCI {
public:
    enum Kind : int { kFirstPlay = 0, kManagerMenu = 1, kTitleSetMenu = 2, kTitle = 3 };
    static constexpr int kSongsPerChain = 36;
    static constexpr int kMaxCells = 99;
    static constexpr int kMaxCommands = 128;
    // The selectors of the song lists by artist, album and title.
    static constexpr int kSelectorByArtist = 100;

    CXPGCI(DVDUnitNS::PGCI& pgci, const CDVDTitleInfo& titleInfo, int kind, int number, bool noCells,
           const NavColours& colours = NavColours());

    void SetGI();
    void CreatePGCIForFP(int firstPlay);
    void CreatePGCIForMenuPage(int titleCount, int, uint32_t pageKind);
    void CreatePGCIForBlankMenu(int titleCount, int);
    // Mode 1 a plain title, -1 a title with song menu pages (the menu sets the starting chapter).
    void CreatePGCIForDispatch(int title, int mode, int cellCount, int endTarget);
    void CreatePGCIForSmartDispatch(const std::vector<uint32_t>& songs, int32_t first, int32_t count,
                                    int32_t selector);
    void CreatePGCIForCellDispatch(int titleCount, int, int songCount);
    void CreatePGCIForVTSM(int target);
    void CreatePGCIForTitle(int titleCount, int title, int menuPages, int cellDispatch);

    // The number of manager menu pages, as the chain numbers need it.
    int MenuPages() const { return titleInfo.ChapterCount(); }

private:
    class Commands;
    void AddCells(int stillOverride, bool titleCells, int cellCommand);
    void SetProgramMap(int count);

    DVDUnitNS::PGCI& pgci;
    const CDVDTitleInfo& titleInfo;
    int kind = kFirstPlay;
    int number = 0;
    bool noCells = false;
    NavColours colours;
};
