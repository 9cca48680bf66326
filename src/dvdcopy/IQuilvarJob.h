#pragma once

#include "core/types/TCFString.h"

class CQuilvarBaseDisc;

// One job of a copy mode as the device export sees it: it hands its sources and choices to the mode's
// disc, names itself, and tells which disc it was handed to.
class IQuilvarJob {
public:
    virtual ~IQuilvarJob() = default;
    virtual void UpdateDiscsDetails() = 0;
    // Null when the mode has no disc.
    virtual CQuilvarBaseDisc* GetQuilvarBaseDisc() const = 0;
    virtual TCFString GetDisplayName() const = 0;
};
