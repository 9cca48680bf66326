#pragma once

// Lets a CD-ROM track made from a bin/cue image ask the user for the image: a file chooser that offers
// only cue sheets with their data file and data files with their cue sheet.
class UBinCueChooser {
public:
    static void Install();
};
