#pragma once

#include "mainwindow/ICompareDiscs.h"

#include <set>
#include <string>

// The discs in the recorders as the drive list finds them, for the compare window: a disc that the
// system mounts is compared at its mount, one read as an image (a simulated recorder's, or one in a
// drive the system leaves alone) through a mount made for it, which goes once no compare needs it.
class CCompareDiscsInRecorders : public ICompareDiscs {
public:
    // Installs the one for the program's compare windows.
    static void Install();

    std::vector<Disc> Discs() override;
    int32_t OpenDisc(const Disc& disc, TFSSpec& root, TCFString& why) override;
    void ReleaseDiscs() override;

private:
    // The images of the discs mounted here, each taken down again at the release.
    std::set<std::string> fMounted;
};
