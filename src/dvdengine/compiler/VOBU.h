#pragma once

#include "dvdengine/compiler/DVDBuildError.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace dvdengine {

class CPGCI_LU;

// One VOBU of a VOB set: its navigation pack's sector (relative to the set), times in 90 kHz ticks.
struct CVOBU {
    CVOBU* next = nullptr;
    CVOBU* prev = nullptr;
    uint32_t sector = 0;
    uint32_t startTime = 0;
    uint32_t endTime = 0;
    int32_t lastSectorOffset = -1;  // sectors of the VOBU minus 1
    uint8_t cellId = 0;
    uint16_t vobId = 0;
    uint32_t value = 0;

    // Copies every field into `to` and clears the copy's links.
    void Clone(CVOBU& to) const;
};

struct CVOBUExt : CVOBU {
    enum : uint32_t {
        kPreUnit = 1,
        kInterleaved = 2,
        kUnitStart = 4,
        kUnitEnd = 8,
        kCellPieceStart = 16,
    };
    uint32_t flags = 0;
    int32_t ilvuEndOffset = 0;
    int32_t nextIlvuStartOffset = 0;
    int32_t nextIlvuSize = 0;
    uint32_t listStartTime = 0;
    uint32_t listEndTime = 0;

    CVOBUExt* Next() const { return static_cast<CVOBUExt*>(next); }
    CVOBUExt* Prev() const { return static_cast<CVOBUExt*>(prev); }
    void Clone(CVOBUExt& to) const;
    // Recomputes the seamless-playback marks (interleaved units, piece starts) of a whole list.
    static void UpdateVOBUListSML(CVOBUExt* list);
};

// Hands out VOBU nodes in blocks of 1,024; they all go when the allocator does.
class BulkAlloc {
public:
    static constexpr size_t kBlockNodes = 1024;
    CVOBUExt* Take();
    void FreeAll();

private:
    std::vector<std::unique_ptr<std::array<CVOBUExt, kBlockNodes>>> fBlocks;
    std::vector<CVOBUExt*> fFree;
};

// Appends `node` after `tail` (or starts a list), and fixes the previous node's size from the new sector.
void AppendVOBU(CVOBUExt*& head, CVOBUExt*& tail, CVOBUExt* node);
// Appends `node` after `tail` (or starts a list) and leaves every size as it is.
void LinkVOBU(CVOBUExt*& head, CVOBUExt*& tail, CVOBUExt* node);
size_t CountVOBUs(const CVOBU* list);

class CVOBU_ADMAP {
public:
    uint32_t count = 0;
    void Import(IfoIn bytes, size_t position, CVOBUExt*& head, CVOBUExt*& tail, BulkAlloc* alloc);
    void Update(const CVOBU* list);
    void Build(IfoOut& bytes, size_t position, const CVOBU* list);
    uint32_t GetBlkSize() const;  // sectors, 0 without nodes
};

class CC_ADT {
public:
    uint16_t vobIds = 0;
    uint32_t pieces = 0;
    void Import(IfoIn bytes, size_t position, CVOBUExt* head, CVOBUExt* tail);
    void Update(CVOBUExt* list);
    void Build(IfoOut& bytes, size_t position, const CVOBUExt* list);
    uint32_t GetBlkSize() const;
};

class CTMAPT {
public:
    static uint32_t GetBlkSize(const CPGCI_LU& titles);
    static void Build(IfoOut& bytes, size_t position, const CPGCI_LU& titles);
    static void Import(IfoIn bytes, size_t position, CPGCI_LU& titles, CVOBUExt* head);
};

}  // namespace dvdengine
