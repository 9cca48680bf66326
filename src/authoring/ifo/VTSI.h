#pragma once

#include "authoring/ifo/IfoTables.h"

// The information of one video title set: the content of VTS_nn_0.IFO and VTS_nn_0.BUP.
namespace DVDUnitNS {

class MU_AST_ATR final : public DVDRecordOf<MU_AST_ATR> {
public:
    static constexpr uint32_t kLength = 24;
    explicit MU_AST_ATR(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t MU_CH_A[8] = {};
    uint8_t MU_CH_B[8] = {};
    uint8_t MU_CH_C[8] = {};
    uint8_t MU_CH_D[8] = {};
    uint8_t MU_CH_E[8] = {};

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<MU_AST_ATR>;

class MU_AST_ATRT : public DVDFixedArray<MU_AST_ATR, 8> {
public:
    using DVDFixedArray::DVDFixedArray;
};

class VTSI_MAT : public DVDRecordOf<VTSI_MAT> {
public:
    static constexpr uint32_t kLength = 2048;
    explicit VTSI_MAT(DVDUnit* parent);

    uint32_t GetLength() override;

    uint8_t VTS_ID[12] = {};
    uint32_t VTS_LAST_SECTOR = 0;
    uint32_t VTSI_LAST_SECTOR = 0;
    uint16_t VTS_VERSION = 0x0011;
    VTS_CAT category;
    uint32_t VTSI_MAT_END_ADDRESS = 0;
    uint32_t VTSM_VOBS_SECTOR = 0;
    uint32_t VTSTT_VOBS_SECTOR = 0;
    uint32_t PTT_SRPT_SECTOR = 0;
    uint32_t VTS_PGCIT_SECTOR = 0;
    uint32_t VTSM_PGCI_UT_SECTOR = 0;
    uint32_t VTS_TMAPT_SECTOR = 0;
    uint32_t VTSM_C_ADT_SECTOR = 0;
    uint32_t VTSM_VOBU_ADMAP_SECTOR = 0;
    uint32_t VTS_C_ADT_SECTOR = 0;
    uint32_t VTS_VOBU_ADMAP_SECTOR = 0;
    V_ATR menuVideo;
    uint16_t VTSM_AUDIO_COUNT = 0;
    AST_ATR menuAudio;
    uint16_t VTSM_SPST_COUNT = 0;
    SPST_ATR menuSubpicture;
    V_ATR titleVideo;
    uint16_t VTS_AUDIO_COUNT = 0;
    AST_ATRT titleAudio;
    uint16_t VTS_SPST_COUNT = 0;
    SPST_ATRT titleSubpictures;
    MU_AST_ATRT multichannelAudio;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<VTSI_MAT>;

struct PTT_ENTRY {
    uint16_t PTT_PGCN = 0;
    uint8_t PTT_PGN = 0;
};

// The parts of title (chapters) of one title: chapter c is entry c.
class TTU final : public DVDUnit {
public:
    static constexpr uint32_t kCapacity = 999;
    explicit TTU(DVDUnit* parent) : DVDUnit(parent) {}

    void Write(BitIO* io) override;
    uint32_t GetLength() override { return uint32_t(entries.size()) * 4; }
    // At most kCapacity entries are kept.
    void ReadItems(BitIO* io, uint32_t count);

    uint32_t GetCount() const { return uint32_t(entries.size()); }
    std::vector<PTT_ENTRY> entries;
};

class PTT_SRPT : public DVDUnit {
public:
    static constexpr uint32_t kCapacity = 99;
    explicit PTT_SRPT(DVDUnit* parent);

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 without titles.
    uint32_t GetLength() override;

    uint16_t PTT_TITLE_COUNT = 0;
    uint32_t PTT_SRPT_END_ADDRESS = 0;
    uint32_t offsets[kCapacity] = {};
    DVDUnitArray<TTU, kCapacity> titles;
};

class TMAP_ENT final : public DVDRecordOf<TMAP_ENT> {
public:
    static constexpr uint32_t kLength = 4;
    explicit TMAP_ENT(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t TMAP_DISCONTINUITY = 0;
    uint32_t TMAP_SECTOR = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<TMAP_ENT>;

class VTS_TMAP : public DVDUnit {
public:
    explicit VTS_TMAP(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override { return 4 + uint32_t(items.size()) * TMAP_ENT::kLength; }

    uint8_t TMAP_TIME_UNIT = 0;
    uint16_t TMAP_ENTRY_COUNT = 0;
    DVDUnitList<TMAP_ENT> items;
};

class VTS_TMAPT : public DVDUnit {
public:
    explicit VTS_TMAPT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 without maps.
    uint32_t GetLength() override;

    uint16_t TMAP_COUNT = 0;
    uint32_t VTS_TMAPT_END_ADDRESS = 0;
    DVDUnitList<VTS_TMAP> items;
};

class VTSI : public DVDContainer {
public:
    VTSI(DVDUnit* parent, uint8_t number);

    uint8_t VTS_NUMBER = 0;
    VTSI_MAT mat;
    PTT_SRPT partsOfTitle;
    PGCIT titleChains;
    PGCI_UT menus;
    VTS_TMAPT timeMaps;
    C_ADT menuCells;
    VOBU_ADMAP menuVobus;
    C_ADT titleCells;
    VOBU_ADMAP titleVobus;

protected:
    DVDUnit& FirstRecord() override { return mat; }
    std::vector<PlacedTable> Tables() override;
};

}  // namespace DVDUnitNS
