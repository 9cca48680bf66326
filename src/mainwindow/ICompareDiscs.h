#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

// The discs in the recorders, which the compare window offers as either side of a compare. The drives
// are known above this folder; the application installs the one that knows them.
class ICompareDiscs {
public:
    struct Disc {
        TCFString name;         // as the menu shows it: the disc's name and its recorder's
        TCFString volumeName;   // the disc's own name, as its side shows it
        int32_t recorder = -1;  // the recorder's place in the drive list
    };

    virtual ~ICompareDiscs() = default;
    // The discs that can be read as folders, in the recorders' order.
    virtual std::vector<Disc> Discs() = 0;
    // The root folder of the disc's volume, read through a mount of its own when the system has none;
    // a code other than 0, with words for the user in `why`, when it cannot be read.
    virtual int32_t OpenDisc(const Disc& disc, TFSSpec& root, TCFString& why) = 0;
    // Gives back the mounts made for compares, once no compare window needs them.
    virtual void ReleaseDiscs() = 0;

    // The one installed; null while none is, which leaves the compare window without discs.
    static ICompareDiscs* Installed();
    static void Install(ICompareDiscs* discs);
};
