#pragma once

#include "dvdengine/compiler/VOBU.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace dvdengine {

// Kinds of program-chain table.
enum PGCKind : int { kVMGM = 1, kVTSM = 2, kVTS = 3, kFirstPlay = 4 };

constexpr uint32_t kTicksPerSecond = 90000;

struct CPB_TM {
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool fps25 = false;

    uint32_t Ticks() const;
    void SetTicks(uint32_t ticks);  // keeps the rate flag; frames are rounded down
    void Import(IfoIn bytes, size_t position);
    void Build(IfoOut& bytes, size_t position) const;
};

struct CCMD {
    std::array<uint8_t, 8> bytes{};
    uint32_t link = 0;
};

struct CCMDT {
    std::vector<CCMD> commands;
    void Import(IfoIn bytes, size_t position, uint32_t count);
};

struct CC_PBI {
    uint8_t blockMode = 0, blockType = 0;
    bool seamless = false, interleaved = false, stcDiscontinuity = false, seamlessAngle = false;
    bool vobuStill = false, restricted = false;
    uint8_t cellType = 0;
    uint8_t stillTime = 0;
    uint8_t commandNumber = 0;
    CPB_TM time;
    CVOBUExt* firstVOBU = nullptr;
    CVOBUExt* firstIlvuEndVOBU = nullptr;
    CVOBUExt* lastVOBU = nullptr;
    uint16_t vobId = 0;
    uint8_t cellId = 0;
    uint8_t program = 0;
    uint16_t chapter = 0;

    void Import_PBI(IfoIn bytes, size_t position, CVOBUExt* list);
    void Build_PBI(IfoOut& bytes, size_t position) const;
    // Play time from the VOBU times, rounded to whole frames; returns the rounded ticks.
    uint32_t UpdatePlayTime();
    // A later cell of an angle block, which play-time sums skip.
    bool LaterAngleCell() const { return blockMode == 2 || blockMode == 3; }
};

struct CPGCI {
    uint8_t programs = 0;
    CPB_TM time;
    uint32_t prohibitedOps = 0;
    std::array<uint16_t, 8> audioControl{};
    std::array<uint32_t, 32> subpictureControl{};
    uint16_t nextPGC = 0, prevPGC = 0, goUpPGC = 0;
    bool randomPlay = false;
    uint8_t randomPrograms = 0;
    uint8_t stillTime = 0;
    std::array<uint8_t, 16> paletteY{}, paletteCr{}, paletteCb{};
    CCMDT pre, post, cell;
    std::vector<CC_PBI> cells;

    void Import(IfoIn bytes, size_t position, CVOBUExt* list);
    uint32_t Build(IfoOut& bytes, size_t position) const;
    uint32_t GetSize() const;
    void Clone(CPGCI& to) const { to = *this; }
};

struct CPGCI_SRP {
    bool entry = false;
    uint8_t titleNumber = 0;  // kind 3
    uint8_t menuType = 0;     // kinds 1 and 2
    uint8_t blockMode = 0, blockType = 0;
    uint16_t parentalMask = 0;
    CPGCI pgc;

    CPGCI_SRP() = default;
    explicit CPGCI_SRP(const CPGCI_SRP* from) : CPGCI_SRP(*from) {}
    std::unique_ptr<CPGCI_SRP> Clone() const { return std::make_unique<CPGCI_SRP>(*this); }
    void Import(IfoIn bytes, size_t unitStart, size_t pointerPosition, int kind, CVOBUExt* list);
    void Build(IfoOut& bytes, size_t position, int kind, uint32_t pgcOffset) const;
};

class CPGCI_LU {
public:
    uint16_t language = 0;
    uint8_t firstPlay = 0;
    uint8_t titleMenu = 0;
    uint8_t rootMenu = 0, subpictureMenu = 0, audioMenu = 0, angleMenu = 0, chapterMenu = 0;
    std::vector<std::unique_ptr<CPGCI_SRP>> pgcs;

    CPGCI_LU() = default;
    explicit CPGCI_LU(const CPGCI_LU* from) { from->Clone(*this); }
    void Clone(CPGCI_LU& to) const;

    void Import(IfoIn bytes, size_t unitTablePosition, size_t pointerPosition, int kind, CVOBUExt* list);
    void ImportFP(IfoIn bytes, size_t position, CVOBUExt* list);
    uint32_t Build(IfoOut& bytes, size_t position, int kind);
    // Bytes of the table (a first-play unit: its one PGC).
    uint32_t GetSize() const;

    void VOBUListSync();
    void VOBUListFinishImport(CVOBUExt* list);

    uint32_t UpdatePlayTime();
    uint32_t UpdatePlayTime(uint32_t& audioMask, uint32_t& subpictureMask);

    uint32_t GetPTTBlkSize() const;
    void BuildPTT(IfoOut& bytes, size_t position) const;

    // Title operations of the compiler.
    // The stream number each of the 8 audio entries stands for (-1: not available), read from the
    // first chain that offers audio. Authoring tools that give every entry the same number leave the
    // entry's place to tell the streams apart, as the disc check reads them.
    std::array<int32_t, 8> AudioStreamNumbers() const;
    // Disables the audio entries whose stream number (as `numbers` gives it) is not in `mask`.
    void SetAudio(uint32_t mask, const std::array<int32_t, 8>& numbers);
    void SetAudio(uint32_t mask, CVOBU** list = nullptr);
    void SetSubtitle(uint32_t mask, CVOBU** list = nullptr);
    void SetStreamVectors(uint32_t audioMask, uint32_t subpictureMask);
    // Keeps the angles of `mask` (bit 0 angle 1); with a list, drops the VOBUs of removed cells.
    void SetAngles(uint32_t mask, CVOBUExt** list);
    // The distinct (VOB id, cell id) pairs of the cells, linked in order of first appearance; the nodes
    // live in `storage`.
    CVOBU* GetIdList(std::vector<CVOBU>& storage) const;
    // Keeps the time from `start` to `end` (90 kHz ticks; an end of 0 or 0x7FFFFFFF is the title's end),
    // prunes the list to the cells that remain and refreshes the play times.
    void CutTitle(CVOBUExt** list, uint32_t start, uint32_t end);

private:
    uint32_t PTTBytes() const;
};

class CPGCI_UT {
public:
    std::vector<std::unique_ptr<CPGCI_LU>> units;

    void Import(IfoIn bytes, size_t position, int kind, CVOBUExt* list);
    uint32_t Build(IfoOut& bytes, size_t position, int kind);
    uint32_t GetSize() const;
    uint32_t GetBlkSize() const;
};

inline uint32_t Sectors(uint64_t bytes)
{
    return static_cast<uint32_t>((bytes + 2047) / 2048);
}

}  // namespace dvdengine
