#pragma once

// What the write flows share: the disc copies that the recorder settings see, and the menu bar kept
// through a write.

#include "disc/CDisc.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "recording/CRecorderSettings.h"

#include <cstdint>

// The copies the recorder settings show and set belong to the disc being written.
class CDiscCopies : public IDiscCopies {
public:
    explicit CDiscCopies(CDisc& disc) : fDisc(disc) {}
    int32_t GetNumCopies() override { return fDisc.GetNumCopies(); }
    void SetNumCopies(int32_t copies) override { fDisc.SetNumCopies(copies); }

private:
    CDisc& fDisc;
};

// Keeps the menu bar's state for a scope and puts it back at its end; `off` turns the menus off
// meanwhile.
class StMenuBarState {
public:
    explicit StMenuBarState(bool off = false)
    {
        if (gBartender != nullptr) {
            fState = gBartender->GetMenuBarState();
            if (off)
                gBartender->SetMenuBarState(0);
        }
    }
    ~StMenuBarState()
    {
        if (gBartender != nullptr)
            gBartender->SetMenuBarState(fState);
    }
    StMenuBarState(const StMenuBarState&) = delete;
    StMenuBarState& operator=(const StMenuBarState&) = delete;

private:
    uint32_t fState = 0;
};
