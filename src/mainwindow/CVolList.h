#pragma once

#include "framework/tables/CArrayPane.h"

#include <cstdint>
#include <vector>

// What the volume list knows of a mounted volume, and why it cannot be copied as a track.
struct tVolumeEntry {
    int16_t vRefNum = 0;
    int64_t size = 0;
    uint32_t flags = 0;
};

// The reasons a volume cannot be used; bit i shows message i + 1 of the status texts.
constexpr uint32_t kVolStartup = 0x001;      // while not optimising
constexpr uint32_t kVolApplication = 0x002;  // while not optimising
constexpr uint32_t kVolRemote = 0x004;
constexpr uint32_t kVolShared = 0x008;
constexpr uint32_t kVolISO = 0x010;
constexpr uint32_t kVolHighSierra = 0x020;
constexpr uint32_t kVolAudioCD = 0x040;
constexpr uint32_t kVolMFS = 0x080;
constexpr uint32_t kVolForeign = 0x100;
constexpr uint32_t kVolFS55DF = 0x200;
constexpr uint32_t kVolFS6375 = 0x400;
constexpr uint32_t kVolTooLargeForHFS = 0x800;  // while optimising

// The facts the flags are made from.
struct tVolumeFacts {
    bool startup = false;
    bool application = false;
    bool remote = false;
    bool shared = false;
    uint16_t fsID = 0;
    uint16_t signature = 0;
    bool tooLargeForHFS = false;
};

// The mounted volumes as a list, one row each with its icon, name, size and state. A volume that cannot
// be used keeps its row: choosing it is refused with the reason.
class CVolList : public CArrayPane {
public:
    static constexpr int16_t kRowHeight = 20;
    static constexpr int16_t kStatusStrings = 207;
    static constexpr int16_t kRefusalStrings = 208;
    static constexpr int16_t kHeaderStrings = 8242;
    static constexpr int16_t kUsableStatus = 13;

    static uint32_t StateFlags(const tVolumeFacts& facts, bool hfsCheck);
    // The message of the refusal of a volume with these flags (0 for none).
    static int16_t RefusalIndex(uint32_t flags);
    static int16_t StatusIndex(uint32_t flags);
    // HFS Plus volumes whose used bytes or file count a plain HFS volume cannot hold.
    static bool TooLargeForHFS(int16_t vRefNum);
    // The mounted volumes of non-zero size, each with its flags.
    static std::vector<tVolumeEntry> ListVolumes(bool hfsCheck);

    // Where a row's texts start and end for a row `width` pixels wide: what the row has beyond the
    // narrowest goes to the name.
    struct Columns {
        int icon = 0;
        int name = 0;
        int nameWidth = 0;
        int sizeEnd = 0;
        int status = 0;
    };
    static Columns ColumnsFor(int width);

    CVolList();
    ~CVolList() override;

    void IVolList(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, SizingOption hSizing, SizingOption vSizing);

    // The selected volume when it can be used, else 0 (also without a selection).
    virtual int16_t GetSelectedVolume(bool alert);
    // The row's volume when it can be used; else 0, and with `alert` the user is told why.
    virtual int16_t CheckVolume(int32_t row, bool alert);
    // The selected volume when nothing but being the startup or the program's volume, or being shared,
    // keeps it from being used; else 0.
    virtual int16_t GetSelectedHFSVolume();
    // Lists the mounted volumes afresh, keeping the selected volume selected when it is still there.
    virtual void UpdateList();
    // Selects the first usable row of the volume, or of any volume for 0; nothing when none qualifies.
    virtual void SetInitialSelection(int16_t vRefNum);

    // While optimising, the startup and program volumes are usable and large HFS Plus volumes are not.
    void SetHFSCheck(bool check) { fHFSCheck = check; }
    bool GetHFSCheck() const { return fHFSCheck; }
    // The entry of a row from 0; a default entry outside the list.
    tVolumeEntry GetEntry(int32_t row) const;
    int32_t GetSelectedRow() const;

    void Draw(Rect* area) override;
    void DrawCell(Point cell, const LongRect& rect) override;
    // The row's name, size and state, for those who read the list rather than look at it.
    TCFString GetCellText(Point cell, int16_t width) const override;

private:
    bool fHFSCheck = false;
};

// The titles over the volume list's texts, at the list's positions.
class CVolListHeader : public CPane {
public:
    void IVolListHeader(CView* enclosure, int16_t width, int16_t height, int16_t hEncl, int16_t vEncl);
    void Draw(Rect* area) override;
};
