#pragma once

#include "authoring/ifo/VMGI.h"
#include "authoring/ifo/VTSI.h"
#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/UNavPack.h"

#include <cstdint>
#include <vector>

// The information of a disc authored from media assets: every title is a title set of its own with one
// title chain; the manager holds first play, the menus and the dispatch chains. Both builders do all
// their work in their constructors; an exception leaves the partly filled structure to its owner.
//
// The menu kinds: 0 no menus (a blank menu chain dispatches the titles in turn), 1 and 2 highlight
// menu pages. `firstPlay` 100 starts at the first menu page, 1 plays title 1 at once.
class CXVMGI {
public:
    static constexpr int kStartAtMenu = 100;
    static constexpr int kMaxTitles = 99;

    CXVMGI(DVDUnitNS::VMGI& vmgi, const CDVDTitleInfo& menuInfo, int titleCount,
           const std::vector<CDVDTitleInfo>& titles, int firstPlay, int menuKind, bool songLists, bool,
           const std::vector<uint32_t>& byArtist, const std::vector<uint32_t>& byAlbum,
           const std::vector<uint32_t>& byTitle, const std::vector<uint32_t>& pageKinds,
           const NavColours& colours = NavColours());

private:
    void CreateData();
    void CreateVMGI_MAT();
    void CreateTT_SRPT();
    void CreateVMGM_PGCI_UT();
    void CreateVTS_ATRT();
    void CreateTXTDT_MG();
    void CreateVMGM_C_ADT();

    DVDUnitNS::VMGI& vmgi;
    const CDVDTitleInfo& menuInfo;
    int titleCount = 0;
    const std::vector<CDVDTitleInfo>& titles;
    int firstPlay = kStartAtMenu;
    int menuKind = 0;
    bool songLists = false;
    const std::vector<uint32_t>& songsByArtist;
    const std::vector<uint32_t>& songsByAlbum;
    const std::vector<uint32_t>& songsByTitle;
    const std::vector<uint32_t>& pageKinds;
    NavColours colours;
};

// Title set n (1-based) of the same disc. The manager must be built, and the title's start sector set
// in its title table, before.
class CXVTSI {
public:
    CXVTSI(DVDUnitNS::VTSI& vtsi, DVDUnitNS::VMGI& vmgi, const CDVDTitleInfo& menuInfo, int titleCount,
           const std::vector<CDVDTitleInfo>& titles, int titleNumber, int menuKind, bool, bool,
           const NavColours& colours = NavColours());

private:
    void CreateData();
    void CreateVTSI_MAT();
    void CreatePTT_SRPT();
    void CreateVTS_PGCIT();
    void CreateVTSM_PGCI_UT();
    void CreateVTS_TMAPT();
    void CreateVTS_C_ADT();
    void CompleteManager();

    DVDUnitNS::VTSI& vtsi;
    DVDUnitNS::VMGI& vmgi;
    const CDVDTitleInfo& menuInfo;
    int titleCount = 0;
    const std::vector<CDVDTitleInfo>& titles;
    int titleNumber = 1;
    const CDVDTitleInfo& title;
    int menuKind = 0;
    NavColours colours;
};

// The video attributes of a description, as the manager's menus and the title sets carry them.
void SetVideoAttributes(DVDUnitNS::V_ATR& out, const CDVDTitleInfo& info);
