#pragma once

#include "disc/CDisc.h"

// A data DVD; with disc type 21 its data track lays out a VIDEO_TS folder for DVD-Video players. Its name
// is message 21 of string list 215.
class CDVDDisc : public CDisc {
public:
    explicit CDVDDisc(int32_t type);

    // A CCDROMTrack over a new CDataUDF, not added to the disc.
    CTrack* CreateNewDataTrack() override;
};
