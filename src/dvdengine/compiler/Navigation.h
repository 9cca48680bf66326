#pragma once
// The navigation of a compiled disc: titles play one after another and the last leads back to the
// first; each title set's root menu returns to the video manager, whose first play, title menu and
// dispatcher program chains jump to the title named in GPRM2.

#include "authoring/nav/UDVDCmd.h"
#include "dvdengine/compiler/DVD.h"

#include <array>

namespace dvdengine {

namespace nav_cmd {
using Command = std::array<uint8_t, 8>;
Command SetGPRM(uint8_t reg, uint16_t value);
Command LinkPGCN(uint16_t pgc);
Command JumpTT(uint8_t title);
Command JumpTTIfGPRM1IsGPRM2(uint8_t title);
Command JumpSSTitleMenu();
Command CallSSTitleMenu();
Command CallSSMenuPGC2();
}  // namespace nav_cmd

// Appends an empty program chain with zeroed command arrays of the given sizes; returns its entry.
CPGCI_SRP* CreatePGC(CPGCI_LU& unit, bool fps25, uint32_t preCount, uint32_t postCount, uint32_t cellCount);

// Places a title's chains into a title set and a new entry into the title table, chained to play
// `nextTitle` after it. A number of 0 asks for the next free one; the numbers used are written back.
// Throws CDVDBuildError 8222 or 8223 for numbers beyond the next free ones.
void InsertTitle(CDVD& dvd, const CPGCI_LU& pgcs, uint32_t& titleSet, uint32_t& title, uint32_t nextTitle,
                 bool endByPGC2);

// The fixed chains of a title set's menus (n > 0) or of the video manager (0).
void DefineDefaultPGCs(CDVD& dvd, uint32_t n, uint32_t titles, uint32_t stillTime, bool hasMenu, bool flag2,
                       bool flag1);

// Binds the cells of one chain to runs of a VOBU list and, with a palette (16 values, each with
// Y in bits 23-16, Cb in 15-8 and Cr in 7-0), sets its palette and makes sub-picture stream 0 available.
void AssociatePGC(CDVD& dvd, uint32_t n, bool menu, uint32_t unit, uint32_t pgc, CVOBUExt* list,
                  const uint32_t* palette);

}  // namespace dvdengine
