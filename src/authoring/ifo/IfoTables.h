#pragma once

#include "authoring/ifo/PGCI.h"

// The records and tables that the video manager and the title sets share: stream attributes, the menu
// and title program chain tables, the cell address table and the video object unit address map.
namespace DVDUnitNS {

class V_ATR : public DVDRecordOf<V_ATR> {
public:
    static constexpr uint32_t kLength = 2;
    explicit V_ATR(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t V_CODING_MODE = 0;
    uint8_t V_TV_SYSTEM = 0;
    uint8_t V_DISPLAY_RATIO = 0;
    uint8_t V_DISPLAY_MODE = 0;
    uint8_t V_CC_FIELD1 = 0;
    uint8_t V_CC_FIELD2 = 0;
    uint8_t V_RESOLUTION = 0;
    uint8_t V_LETTERBOXED = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<V_ATR>;

class AST_ATR final : public DVDRecordOf<AST_ATR> {
public:
    static constexpr uint32_t kLength = 8;
    explicit AST_ATR(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t A_CODING_MODE = 0;
    uint8_t A_MULTICHANNEL_EXT = 0;
    uint8_t A_LANGUAGE_TYPE = 0;
    uint8_t A_APPLICATION_MODE = 0;
    uint8_t A_QUANTIZATION = 0;
    uint8_t A_SAMPLE_FREQUENCY = 0;
    uint8_t A_CHANNELS = 0;
    uint16_t A_LANGUAGE_CODE = 0;
    uint8_t A_CODE_EXTENSION = 0;
    uint8_t A_APPLICATION_INFO = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<AST_ATR>;

class AST_ATRT : public DVDFixedArray<AST_ATR, 8> {
public:
    using DVDFixedArray::DVDFixedArray;
};

class SPST_ATR final : public DVDRecordOf<SPST_ATR> {
public:
    static constexpr uint32_t kLength = 6;
    explicit SPST_ATR(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t SP_CODING_MODE = 0;
    uint8_t SP_LANGUAGE_TYPE = 0;
    uint16_t SP_LANGUAGE_CODE = 0;
    uint8_t SP_CODE_EXTENSION = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<SPST_ATR>;

class SPST_ATRT : public DVDFixedArray<SPST_ATR, 32> {
public:
    using DVDFixedArray::DVDFixedArray;
};

class VTS_CAT : public DVDRecordOf<VTS_CAT> {
public:
    static constexpr uint32_t kLength = 4;
    explicit VTS_CAT(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t VTS_APPLICATION_TYPE = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<VTS_CAT>;

// A program chain's search pointer, in the title form of PGCIT or the menu form of LU.
class PGCI_SRP final : public DVDRecordOf<PGCI_SRP> {
public:
    static constexpr uint32_t kLength = 8;
    static constexpr uint8_t kTitleForm = 0;
    static constexpr uint8_t kMenuForm = 1;
    PGCI_SRP(DVDUnit* parent, uint8_t form) : DVDRecordOf(parent, kLength), form(form) {}

    uint8_t form = kTitleForm;
    uint8_t PGC_ENTRY = 0;
    uint8_t PGC_TITLE_NUMBER = 0;  // title form
    uint8_t PGC_MENU_TYPE = 0;     // menu form
    uint8_t PGC_BLOCK_MODE = 0;
    uint8_t PGC_BLOCK_TYPE = 0;
    uint16_t PGC_PARENTAL_MASK = 0;
    uint32_t PGC_OFFSET = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGCI_SRP>;

// Program chains behind search pointers: the header's count, end address, the pointers, then the chains.
class PGCIT : public DVDUnit {
public:
    explicit PGCIT(DVDUnit* parent) : PGCIT(parent, PGCI_SRP::kTitleForm, true) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // Without chains, 0 for a table of its own and the bare header for a language unit.
    uint32_t GetLength() override;

    // Takes over a search pointer and its chain, both made with this table as parent.
    void Append(std::unique_ptr<PGCI_SRP> srp, std::unique_ptr<PGCI> pgci);
    size_t GetCount() const { return chains.size(); }

    uint16_t PGCIT_PGC_COUNT = 0;
    uint32_t PGCIT_END_ADDRESS = 0;
    DVDUnitList<PGCI_SRP> srps;
    DVDUnitList<PGCI> chains;

protected:
    PGCIT(DVDUnit* parent, uint8_t form, bool ownTable) : DVDUnit(parent), fForm(form), fOwnTable(ownTable) {}

private:
    uint8_t fForm = PGCI_SRP::kTitleForm;
    // A table of its own is placed by a sector pointer, which is 0 when it is empty, and padded to the
    // sector; a language unit lies behind a search pointer, which finds its header even when it is empty.
    bool fOwnTable = true;
};

// A menu language unit: the same layout in the menu form, inside PGCI_UT, neither padded nor left out.
class LU : public PGCIT {
public:
    explicit LU(DVDUnit* parent) : PGCIT(parent, PGCI_SRP::kMenuForm, false) {}
};

class LU_SRP final : public DVDRecordOf<LU_SRP> {
public:
    static constexpr uint32_t kLength = 8;
    explicit LU_SRP(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t LU_LANGUAGE_CODE = 0;
    uint8_t LU_MENU_EXISTENCE = 0;
    uint32_t LU_OFFSET = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<LU_SRP>;

class PGCI_UT : public DVDUnit {
public:
    explicit PGCI_UT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override;

    void Append(std::unique_ptr<LU_SRP> srp, std::unique_ptr<LU> unit);

    uint16_t LU_COUNT = 0;
    uint32_t PGCI_UT_END_ADDRESS = 0;
    DVDUnitList<LU_SRP> srps;
    DVDUnitList<LU> units;
};

class CPI final : public DVDRecordOf<CPI> {
public:
    static constexpr uint32_t kLength = 12;
    explicit CPI(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t CPI_VOB_ID = 0;
    uint8_t CPI_CELL_ID = 0;
    uint32_t CPI_START_SECTOR = 0;
    uint32_t CPI_END_SECTOR = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<CPI>;

class C_ADT : public DVDUnit {
public:
    explicit C_ADT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 when empty, else 8 + 12 per piece.
    uint32_t GetLength() override;

    uint16_t C_ADT_VOB_COUNT = 0;
    uint32_t C_ADT_END_ADDRESS = 0;
    DVDUnitList<CPI> items;
};

class VOBU_ADMAP : public DVDUnit {
public:
    explicit VOBU_ADMAP(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 when empty, else 4 + 4 per entry.
    uint32_t GetLength() override;

    uint32_t VOBU_ADMAP_END_ADDRESS = 0;
    std::vector<uint32_t> sectors;
};

}  // namespace DVDUnitNS
