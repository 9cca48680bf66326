/*
 * Declares the in-memory form of DVD-Video information files: the video manager (CVMGM) and a
 * title set (CVTSI), each with its management table, program chains, address tables and linked
 * VOBU lists. Fields hold unpacked values, and the Import and Build pairs translate them from and
 * to the stored big-endian layout. Sector pointers and end offsets are derived data: GetBlkSize
 * recomputes them from the tables, and Build writes them out as they stand.
 */
#pragma once

#include "dvdengine/Com.h"
#include "dvdengine/compiler/PGC.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace dvdengine {

class CDVD;
class CVTSI;

// Attributes of one audio or subpicture stream. For a subpicture, Import fills only the coding
// mode, language, language type and code extension; the audio fields keep their defaults.
struct CAST_SPST_ATR {
    uint8_t codingMode = 0;
    bool multichannel = false;
    uint8_t languageType = 0;
    uint8_t applicationMode = 0;
    uint8_t quantization = 0;
    uint8_t sampleRate = 0;
    uint8_t channelsMinusOne = 0;  // stored as the count minus one
    uint16_t language = 0;
    uint8_t codeExtension = 0;
    uint8_t applicationInfo = 0;
    std::array<uint8_t, 24> extension{};

    // The number of channels, which the file stores as the count minus one (1 to 8).
    unsigned Channels() const { return channelsMinusOne + 1u; }
    void SetChannels(unsigned count)
    {
        // Clamping before the subtraction keeps 0 from wrapping around: 0 is stored as 0, 6 as 5,
        // and 12 as 7.
        channelsMinusOne = static_cast<uint8_t>(std::clamp(count, 1u, 8u) - 1);
    }

    void Import(IfoIn bytes, size_t position, bool audio, bool withExtension, size_t extensionPosition);
    void Build(IfoOut& bytes, size_t position, bool audio, bool withExtension,
               size_t extensionPosition) const;
};

// Video, audio and subpicture attributes of one domain, menu or title. Only the first audioCount
// and subpictureCount array entries are meaningful. Import refuses counts above the array sizes,
// while Build writes the count as it is and stops at the array's end.
struct CDVDATR {
    uint8_t codingMode = 0, standard = 0, aspect = 0, displayProhibit = 0;
    bool cc1 = false, cc2 = false;
    uint8_t resolution = 0;
    bool letterboxed = false, film = false;
    uint16_t audioCount = 0;
    std::array<CAST_SPST_ATR, 8> audio{};
    uint16_t subpictureCount = 0;
    std::array<CAST_SPST_ATR, 32> subpicture{};

    void Import(IfoIn bytes, size_t position);
    // Without extensions, for menu blocks, whose extension area would overlap the next block.
    void Build(IfoOut& bytes, size_t position, bool withExtensions = true) const;
    // A complete copy, as the struct holds its data by value and shares nothing with the original.
    void Clone(CDVDATR& to) const { to = *this; }
    void SetStreamVectors(uint32_t audioMask, uint32_t subpictureMask);
};

// Search entry for one title of the volume. It locates the title by title set number and by the
// title's number within that set.
struct CTT_SRP {
    bool multiOrRandom = false;
    bool jlcCell = false, jlcPrePost = false, jlcButton = false, jlcTitle = false;
    bool chapterSearchProhibited = false, timeSearchProhibited = false;
    uint8_t angles = 0;
    uint16_t chapters = 0;
    uint16_t parentalMask = 0;
    uint8_t titleSet = 0;
    uint8_t titleInSet = 0;
    uint32_t startSector = 0;

    void Import(IfoIn bytes, size_t position);
    void Build(IfoOut& bytes, size_t position) const;
    void Update(const CVTSI* vts);
};

class CTT_SRPT {
public:
    // AddVTSI stops at this limit, and Import rejects a table that exceeds it.
    static constexpr size_t kMaxTitles = 99;
    std::vector<CTT_SRP> titles;

    void Import(IfoIn bytes, size_t position);
    void Build(IfoOut& bytes, size_t position) const;
    void AddVTSI(const CVTSI* vts);
};

class CVMGI {
public:
    uint32_t lastSectorOfSet = 0;
    uint32_t lastSectorOfIfo = 0;
    uint16_t version = 0x0011;
    uint32_t category = 0;
    uint32_t sideWord = 0x01000000;
    // These defaults hold for a manager that is built from scratch; Import replaces them with the
    // stored words.
    uint32_t volumeWord = 0x00010001;
    uint16_t titleSets = 0;
    std::array<uint8_t, 40> provider{};
    uint32_t matEnd = 0;
    // Byte offset of the first-play chain in the file, 0 when there is none.
    uint32_t firstPlayStart = 0;
    // Menu VOBs, title search pointers, menu PGC units, parental management, title-set attributes,
    // text data, menu cell addresses, menu VOBU addresses.
    std::array<uint32_t, 8> pointers{};
    CDVDATR menuAttributes;
    CPGCI_LU firstPlay;

    CVMGI();
    void Import(IfoIn bytes, size_t position);
    void Build(IfoOut& bytes, size_t position) const;
};

class CVTSI_MAT {
public:
    uint32_t lastSectorOfSet = 0;
    uint32_t lastSectorOfIfo = 0;
    uint16_t version = 0x0011;
    uint32_t category = 0;
    uint32_t matEnd = 0;
    // Menu VOBs, title VOBs, part-of-title, title PGCs, menu PGC units, time maps, menu cell addresses,
    // menu VOBU addresses, title cell addresses, title VOBU addresses.
    std::array<uint32_t, 10> pointers{};
    CDVDATR menuAttributes;
    CDVDATR titleAttributes;

    void Import(IfoIn bytes, size_t position, uint32_t titleSet);
    void Build(IfoOut& bytes, size_t position) const;
};

// Content of the video manager's file. Both Import overloads end in the span version, which
// expects a complete file image.
class CVMGM {
public:
    // The count that layout and attribute table go by; GetBlkSize copies it over the one in vmgi,
    // so a change must be made here.
    uint32_t titleSets = 0;
    CTT_SRPT titleSearch;
    // The list ends are raw pointers that this class does not delete; the address map import
    // receives them together with alloc.
    CVOBUExt* menuHead = nullptr;
    CVOBUExt* menuTail = nullptr;
    BulkAlloc alloc;
    CVMGI vmgi;
    CPGCI_UT menus;
    // Undecoded bytes of the stored table, empty when the file has none. An empty vector gets no
    // space in the layout.
    std::vector<uint8_t> parental;
    std::vector<uint8_t> text;
    CVOBU_ADMAP menuAddressMap;
    CC_ADT menuCells;

    void Import(IStream* stream);
    void Import(std::span<const uint8_t> bytes);
    uint32_t GetBlkSize();
    void Build(std::span<uint8_t> bytes, const CDVD* dvd);
    void BuildVTS_ATRT(IfoOut& bytes, size_t position, const CDVD* dvd) const;
};

class CVTSI {
public:
    // Identifies the title set in errors, and AddVTSI writes it into search entries as a single
    // byte.
    uint32_t number = 0;
    CVOBUExt* titleHead = nullptr;
    CVOBUExt* titleTail = nullptr;
    CVOBUExt* menuHead = nullptr;
    CVOBUExt* menuTail = nullptr;
    BulkAlloc alloc;
    CVTSI_MAT mat;
    CPGCI_UT menus;
    CPGCI_LU titles;
    CVOBU_ADMAP menuAddressMap;
    CC_ADT menuCells;
    CVOBU_ADMAP titleAddressMap;
    CC_ADT titleCells;

    explicit CVTSI(uint32_t titleSet = 0) : number(titleSet) {}
    void Import(IStream* stream);
    void Import(std::span<const uint8_t> bytes);
    // Works on the chains in titles, so these must have been imported first.
    void ImportChapters(IfoIn bytes, size_t position);
    // Has to be called before Build, and again after a change to the chains or VOBU lists, or the
    // stored pointers no longer match the tables.
    uint32_t GetBlkSize();
    void Build(std::span<uint8_t> bytes);
};

// Reads a whole IFO stream: Stat, then one Read of that size.
std::vector<uint8_t> ReadIfoStream(IStream* stream, uint32_t titleSet);

}  // namespace dvdengine
