#pragma once

#include "authoring/ifo/IfoTables.h"

#include <string>

// The video manager information: the content of VIDEO_TS.IFO and VIDEO_TS.BUP.
namespace DVDUnitNS {

class VMG_CAT : public DVDRecordOf<VMG_CAT> {
public:
    static constexpr uint32_t kLength = 4;
    explicit VMG_CAT(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t VMG_REGION_MASK = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<VMG_CAT>;

class VLMS_ID : public DVDRecordOf<VLMS_ID> {
public:
    static constexpr uint32_t kLength = 8;
    explicit VLMS_ID(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t VOLUME_COUNT = 0;
    uint16_t VOLUME_NUMBER = 0;
    uint8_t SIDE_ID = 1;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<VLMS_ID>;

// 1,024 bytes, then the first-play chain, padded to the next sector.
class VMGI_MAT : public DVDUnit {
public:
    static constexpr uint32_t kTableLength = 1024;
    explicit VMGI_MAT(DVDUnit* parent);

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override;

    uint8_t VMG_ID[12] = {};
    uint32_t VMG_LAST_SECTOR = 0;
    uint32_t VMGI_LAST_SECTOR = 0;
    uint16_t VMG_VERSION = 0x0011;
    VMG_CAT category;
    VLMS_ID volumeSet;
    uint16_t VMG_FIELD_2E = 0;
    uint16_t VTS_COUNT = 0;
    uint8_t PROVIDER_ID[32] = {};
    uint8_t VMG_POS_CODE[8] = {};
    uint32_t VMGI_MAT_END_ADDRESS = 0;
    uint32_t FP_PGC_ADDRESS = 0;
    uint32_t VMGM_VOBS_SECTOR = 0;
    uint32_t TT_SRPT_SECTOR = 0;
    uint32_t VMGM_PGCI_UT_SECTOR = 0;
    uint32_t PTL_MAIT_SECTOR = 0;
    uint32_t VTS_ATRT_SECTOR = 0;
    uint32_t TXTDT_MG_SECTOR = 0;
    uint32_t VMGM_C_ADT_SECTOR = 0;
    uint32_t VMGM_VOBU_ADMAP_SECTOR = 0;
    V_ATR menuVideo;
    uint16_t VMGM_AUDIO_COUNT = 0;
    AST_ATR menuAudio;
    uint16_t VMGM_SPST_COUNT = 0;
    SPST_ATR menuSubpicture;
    PGCI firstPlay;

private:
    template <class IO>
    void TableFields(IO& io);
};

class TT_SRP final : public DVDRecordOf<TT_SRP> {
public:
    static constexpr uint32_t kLength = 12;
    explicit TT_SRP(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t TT_PLAYBACK_TYPE = 0;
    uint8_t TT_ANGLE_COUNT = 0;
    uint16_t TT_PTT_COUNT = 0;
    uint16_t TT_PARENTAL_MASK = 0;
    uint8_t TT_VTS_NUMBER = 0;
    uint8_t TT_VTS_TITLE_NUMBER = 0;
    uint32_t TT_VTS_START_SECTOR = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<TT_SRP>;

class TT_SRPT : public DVDUnit {
public:
    explicit TT_SRPT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 when empty, else 8 + 12 per title.
    uint32_t GetLength() override;

    uint16_t TT_COUNT = 0;
    uint32_t TT_SRPT_END_ADDRESS = 0;
    DVDUnitList<TT_SRP> items;
};

class PTL_MAI_SRP final : public DVDRecordOf<PTL_MAI_SRP> {
public:
    static constexpr uint32_t kLength = 8;
    explicit PTL_MAI_SRP(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t PTL_COUNTRY_CODE = 0;
    uint16_t PTL_MAI_OFFSET = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PTL_MAI_SRP>;

// One country's masks: for each of the 8 levels the manager's mask, then one per title set.
class PTL_MAI : public DVDUnit {
public:
    static constexpr uint32_t kLevels = 8;
    static constexpr uint32_t kCapacity = 100;  // masks per level
    explicit PTL_MAI(DVDUnit* parent) : DVDUnit(parent) {}

    void Write(BitIO* io) override;
    uint32_t GetLength() override { return uint32_t(masks.size()) * 2; }
    // `count` title sets; at most 99 are kept.
    void ReadItems(BitIO* io, uint32_t count);
    // The masks per level kept of a body for `count` title sets.
    static uint32_t KeptMasks(uint32_t count) { return std::min(count + 1, kCapacity); }

    // (title sets + 1) masks per level, level by level.
    std::vector<uint16_t> masks;
};

class PTL_MAIT : public DVDUnit {
public:
    explicit PTL_MAIT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override;

    void Append(std::unique_ptr<PTL_MAI_SRP> srp, std::unique_ptr<PTL_MAI> masks);

    uint16_t PTL_COUNTRY_COUNT = 0;
    uint16_t PTL_VTS_COUNT = 0;
    uint32_t PTL_MAIT_END_ADDRESS = 0;
    DVDUnitList<PTL_MAI_SRP> srps;
    DVDUnitList<PTL_MAI> countries;
};

class VTS_ATR final : public DVDRecordOf<VTS_ATR> {
public:
    static constexpr uint32_t kLength = 776;
    explicit VTS_ATR(DVDUnit* parent);

    uint32_t VTS_ATR_END_ADDRESS = kLength - 1;
    VTS_CAT category;
    // Bytes 256 to 1,023 of the title set's VTSI_MAT.
    uint8_t VTS_ATTRIBUTES[768] = {};

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<VTS_ATR>;

class VTS_ATRT : public DVDUnit {
public:
    static constexpr uint32_t kCapacity = 99;
    explicit VTS_ATRT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 8 + 780 per title set: the header exists without title sets too.
    uint32_t GetLength() override;

    uint16_t VTS_ATRT_COUNT = 0;
    uint32_t VTS_ATRT_END_ADDRESS = 0;
    DVDUnitList<VTS_ATR> items;
};

class TXTDT_LU_SRP final : public DVDRecordOf<TXTDT_LU_SRP> {
public:
    static constexpr uint32_t kLength = 8;
    explicit TXTDT_LU_SRP(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t TXTDT_LANGUAGE_CODE = 0;
    uint8_t TXTDT_CHARACTER_SET = 0;
    uint32_t TXTDT_LU_OFFSET = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<TXTDT_LU_SRP>;

class IT_TXT_SRP final : public DVDRecordOf<IT_TXT_SRP> {
public:
    static constexpr uint32_t kLength = 4;
    explicit IT_TXT_SRP(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t IT_TXT_CODE = 0;
    uint16_t IT_TXT_OFFSET = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<IT_TXT_SRP>;

// A text language unit's fixed header, and the most bytes that its 16-bit end address reaches.
constexpr uint32_t kTextUnitHeaderLength = 204;
constexpr uint32_t kTextUnitMaxLength = 0x10000;

// Item texts: search pointers, then the texts, each ended by 0x09. Codes below 0x30 mark structure and
// carry no text; two pointers may share one text.
class TXTDT : public DVDUnit {
public:
    static constexpr uint32_t kTextCapacity = 32000;
    // What the unit that holds the texts leaves them; a foreign file's texts are cut to it.
    static constexpr uint32_t kMaxLength = kTextUnitMaxLength - kTextUnitHeaderLength;
    static constexpr uint8_t kTextEnd = 0x09;
    static constexpr uint8_t kFirstTextCode = 0x30;
    explicit TXTDT(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override;

    uint32_t GetTextCount() const;
    // Copies text `index` (in buffer order) with a terminating zero byte into `text`, which must hold
    // kTextCapacity bytes; false, an empty text and zeros when there is none.
    bool GetIndText(uint32_t index, uint8_t* text, uint32_t* length, uint8_t* code) const;
    // -50 when the texts would grow beyond 31,999 bytes.
    void AddText(const uint8_t* text, uint32_t length, uint8_t code);
    // A pointer to the text of pointer `index`; -50 when there is no such pointer.
    void AddTextRef(uint32_t index, uint8_t code);

    uint16_t IT_TXT_COUNT = 0;
    DVDUnitList<IT_TXT_SRP> srps;
    std::vector<uint8_t> text;

private:
    void ShiftOffsets();
    void ReadTexts(BitIO* io);
    // Appends the text at `at` with its end, where the end comes before `room` bytes do.
    bool ReadText(BitIO* io, int64_t at, size_t room);
};

class TXTDT_LU : public DVDUnit {
public:
    static constexpr uint32_t kHeaderLength = kTextUnitHeaderLength;
    static constexpr uint32_t kEntries = 100;
    explicit TXTDT_LU(DVDUnit* parent);

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override;

    // The leading entries in use.
    uint32_t GetTitleCount() const;
    // Opens the items of the volume (the first time) or of the next title; -50 when all are in use.
    void AddTitle();

    uint16_t TXTDT_LU_END_ADDRESS = 0;
    uint16_t IT_TXT_OFFSETS[kEntries] = {};
    TXTDT texts;
};

class TXTDT_MG : public DVDUnit {
public:
    explicit TXTDT_MG(DVDUnit* parent) : DVDUnit(parent) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 without language units.
    uint32_t GetLength() override;

    void AddLU(TXTDT_LU_SRP* srp, TXTDT_LU* lu);

    uint8_t TXTDT_ID[12] = {};
    uint16_t TXTDT_LU_COUNT = 0;
    uint32_t TXTDT_MG_END_ADDRESS = 0;
    DVDUnitList<TXTDT_LU_SRP> srps;
    DVDUnitList<TXTDT_LU> units;
};

class VMGI : public DVDContainer {
public:
    explicit VMGI(DVDUnit* parent);

    VMGI_MAT mat;
    TT_SRPT titles;
    PGCI_UT menus;
    PTL_MAIT parental;
    VTS_ATRT titleSetAttributes;
    TXTDT_MG textData;
    C_ADT menuCells;
    VOBU_ADMAP menuVobus;

protected:
    DVDUnit& FirstRecord() override { return mat; }
    std::vector<PlacedTable> Tables() override;
};

}  // namespace DVDUnitNS
