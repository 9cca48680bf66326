#pragma once

#include "authoring/ifo/DVDUnit.h"

// The program chain: general information with stream controls, navigation links and a palette, then
// its command table, program map and the playback and position information of its cells.
namespace DVDUnitNS {

class PGC_CNT : public DVDRecordOf<PGC_CNT> {
public:
    static constexpr uint32_t kLength = 4;
    explicit PGC_CNT(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t PG_COUNT = 0;
    uint8_t CELL_COUNT = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGC_CNT>;

class PGC_AST_CTL final : public DVDRecordOf<PGC_AST_CTL> {
public:
    static constexpr uint32_t kLength = 2;
    explicit PGC_AST_CTL(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t AUDIO_AVAILABLE = 0;
    uint8_t AUDIO_NUMBER = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGC_AST_CTL>;

class PGC_AST_CTLT : public DVDFixedArray<PGC_AST_CTL, 8> {
public:
    using DVDFixedArray::DVDFixedArray;
};

class PGC_SPST_CTL final : public DVDRecordOf<PGC_SPST_CTL> {
public:
    static constexpr uint32_t kLength = 4;
    explicit PGC_SPST_CTL(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t SPST_AVAILABLE = 0;
    uint8_t SPST_NUMBER_4_3 = 0;
    uint8_t SPST_NUMBER_WIDE = 0;
    uint8_t SPST_NUMBER_LETTERBOX = 0;
    uint8_t SPST_NUMBER_PAN_SCAN = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGC_SPST_CTL>;

class PGC_SPST_CTLT : public DVDFixedArray<PGC_SPST_CTL, 32> {
public:
    using DVDFixedArray::DVDFixedArray;
};

class PGC_NV_CTL : public DVDRecordOf<PGC_NV_CTL> {
public:
    static constexpr uint32_t kLength = 8;
    explicit PGC_NV_CTL(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t NEXT_PGCN = 0;
    uint16_t PREV_PGCN = 0;
    uint16_t GOUP_PGCN = 0;
    uint8_t PG_PLAYBACK_MODE = 0;
    uint8_t PGC_STILL_TIME = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGC_NV_CTL>;

class PGC_SP_PLT : public DVDRecordOf<PGC_SP_PLT> {
public:
    static constexpr uint32_t kLength = 64;
    explicit PGC_SP_PLT(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint32_t PGC_COLORS[16] = {};

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGC_SP_PLT>;

class PGC_GI : public DVDRecordOf<PGC_GI> {
public:
    static constexpr uint32_t kLength = 236;
    explicit PGC_GI(DVDUnit* parent);

    PGC_CNT cnt;
    uint32_t PGC_PB_TIME = 0;
    uint32_t PGC_UOP_CTL = 0;
    PGC_AST_CTLT astControls;
    PGC_SPST_CTLT spstControls;
    PGC_NV_CTL navigation;
    PGC_SP_PLT palette;
    // Held in 32 bits, written in 16.
    uint32_t PGC_CMDT_OFFSET = 0;
    uint32_t PGC_PGMAP_OFFSET = 0;
    uint32_t C_PBIT_OFFSET = 0;
    uint32_t C_POSIT_OFFSET = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<PGC_GI>;

// One navigation command as its 8 raw bytes.
class CMD final : public DVDRecordOf<CMD> {
public:
    static constexpr uint32_t kLength = 8;
    explicit CMD(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t CMD_BYTES[8] = {};

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<CMD>;

// Pre-commands, post-commands and cell commands share the 128 command units in that order.
class PGC_CMDT : public DVDUnit {
public:
    static constexpr uint32_t kCapacity = 128;
    explicit PGC_CMDT(DVDUnit* parent);

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // 0 without commands, else 8 + 8 per command.
    uint32_t GetLength() override;

    uint32_t GetCommandCount() const { return uint32_t(PRE_CMD_COUNT) + POST_CMD_COUNT + CELL_CMD_COUNT; }
    CMD& PreCommand(uint32_t i) { return Command(i); }
    CMD& PostCommand(uint32_t i) { return Command(PRE_CMD_COUNT + i); }
    CMD& CellCommand(uint32_t i) { return Command(PRE_CMD_COUNT + POST_CMD_COUNT + i); }
    // The command unit at `index` of the 128, zero until set. Units are made when first asked for: most
    // chains hold a few commands, and a file may hold thousands of chains.
    CMD& Command(uint32_t index);

    uint16_t PRE_CMD_COUNT = 0;
    uint16_t POST_CMD_COUNT = 0;
    uint16_t CELL_CMD_COUNT = 0;
    uint16_t CMDT_END_ADDRESS = 0;

private:
    DVDUnitList<CMD> fCommands;
};

// The entry cell of each program, counting from 1. The count lies in the chain's PGC_CNT.
class PGC_PGMAP : public DVDUnit {
public:
    static constexpr uint32_t kCapacity = 99;
    explicit PGC_PGMAP(DVDUnit* parent) : DVDUnit(parent) {}

    void Write(BitIO* io) override;
    // The count rounded up to even.
    uint32_t GetLength() override;
    // At most kCapacity entries are kept; the reader moves past all `count` of them.
    void ReadItems(BitIO* io, uint32_t count);

    std::vector<uint8_t> entries;
};

class C_CAT : public DVDRecordOf<C_CAT> {
public:
    static constexpr uint32_t kLength = 4;
    explicit C_CAT(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint8_t C_BLOCK_MODE = 0;
    uint8_t C_BLOCK_TYPE = 0;
    uint8_t C_SEAMLESS_PLAY = 0;
    uint8_t C_INTERLEAVED = 0;
    uint8_t C_STC_DISCONTINUITY = 0;
    uint8_t C_SEAMLESS_ANGLE = 0;
    uint8_t C_VOBU_STILL = 0;
    uint8_t C_RESTRICTED = 0;
    uint8_t C_TYPE = 0;
    uint8_t C_STILL_TIME = 0;
    uint8_t C_CMD_NUMBER = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<C_CAT>;

// Sector numbers count from the first sector of the video object set that holds the cell.
class C_PBI final : public DVDRecordOf<C_PBI> {
public:
    static constexpr uint32_t kLength = 24;
    explicit C_PBI(DVDUnit* parent);

    C_CAT category;
    uint32_t C_PB_TIME = 0;
    uint32_t C_FIRST_VOBU_START_SECTOR = 0;
    uint32_t C_FIRST_ILVU_END_SECTOR = 0;
    uint32_t C_LAST_VOBU_START_SECTOR = 0;
    uint32_t C_LAST_VOBU_END_SECTOR = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<C_PBI>;

class C_PBIT : public DVDItemTable<C_PBI> {
public:
    using DVDItemTable::DVDItemTable;
};

class C_POSI final : public DVDRecordOf<C_POSI> {
public:
    static constexpr uint32_t kLength = 4;
    explicit C_POSI(DVDUnit* parent) : DVDRecordOf(parent, kLength) {}

    uint16_t C_VOB_ID = 0;
    uint8_t C_CELL_ID = 0;

    template <class IO>
    void Fields(IO& io);
};
extern template class DVDRecordOf<C_POSI>;

class C_POSIT : public DVDItemTable<C_POSI> {
public:
    using DVDItemTable::DVDItemTable;
};

// The sub-tables follow the general information back to back; an empty one has offset 0.
class PGCI : public DVDUnit {
public:
    explicit PGCI(DVDUnit* parent);

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override;

    PGC_GI gi;
    PGC_CMDT commands;
    PGC_PGMAP programMap;
    C_PBIT cellPlayback;
    C_POSIT cellPositions;
};

}  // namespace DVDUnitNS
