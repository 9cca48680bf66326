#pragma once

#include "audio/sources/UGreatestHits.h"
#include "framework/app/CChore.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/tables/CArrayPane.h"

#include <cstdint>
#include <vector>

// Asks the user to put an audio CD that a project reads into a drive, and ends by itself once the disc
// is there. Cancel gives up (while a disc is written for real, after the user confirmed stopping the
// write); Eject opens the drive the disc should go into, only when the user asks for it.
class CGreatestHitsDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDLOG = 1052;
    static constexpr int16_t kItemStatus = 1;
    static constexpr int16_t kItemMessage = 2;  // ^0 the disc, ^1 who asks
    static constexpr int16_t kItemCancel = 3;
    static constexpr int16_t kItemEject = 4;
    static constexpr int32_t kEjectCommand = 102;
    static constexpr int16_t kWritingStrings = 8101;
    static constexpr int16_t kStrWhileWriting = 34;
    // Ticks between two looks at the drives.
    static constexpr int32_t kCheckTicks = 10;

    explicit CGreatestHitsDLOG(uint32_t discID);
    void IGreatestHitsDLOG(const TCFString& name);

    void DoCommand(int32_t command) override;
    void Dawdle(int32_t* maxSleep) override;

    // The whole question: returns when the disc is online or the user gave up.
    static void Ask(uint32_t discID, const TCFString& name);
    // The dialog now up, if any (for tests).
    static CGreatestHitsDLOG* GetCurrent() { return sCurrent; }

    // Makes these dialogs and the application's alerts the questions' windows; called at start-up.
    static void Install();

private:
    uint32_t fDiscID = 0;
    bool fFirstIdle = true;
    static inline CGreatestHitsDLOG* sCurrent = nullptr;
};

// Brings the program to the front once the awaited disc is in a drive.
class CCheckDiscChore : public CChore {
public:
    static constexpr int32_t kCheckTicks = 30;
    explicit CCheckDiscChore(uint32_t discID) : fDiscID(discID) {}
    void Perform(int32_t* maxSleep) override;

private:
    uint32_t fDiscID = 0;
};

// The discs a write needs that are in no drive, one row each: the disc's artist and title.
class COfflineDiscList : public CArrayPane {
public:
    TCFString GetCellText(Point cell, int16_t width) const override;
};

// Lists the missing discs; true when the user goes on.
class COfflineItemsDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDLOG = 1053;
    static constexpr int16_t kItemList = 5;

    static bool Run(const std::vector<uint32_t>& ids);
    // The dialog now up, if any (for tests).
    static COfflineItemsDLOG* GetCurrent() { return sCurrent; }
    COfflineDiscList* GetList() const { return fList; }

private:
    void IOfflineItemsDLOG(const std::vector<uint32_t>& ids);

    COfflineDiscList* fList = nullptr;
    static inline COfflineItemsDLOG* sCurrent = nullptr;
};
