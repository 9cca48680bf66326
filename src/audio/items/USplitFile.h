#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

// Split-stereo pairs: a stereo recording kept as two mono files whose names differ only in a channel
// suffix ("Take.L" and "Take.R", "Take_1.aif" and "Take_2.aif").
struct USplitFile {
    // True when the file's name carries a channel suffix and its partner lies beside it: `left` and
    // `right` then name the two files, `baseName` and `extension` what their names share.
    static bool HasSplitName(const TFSSpec& file, TCFString& baseName, TCFString& extension, TFSSpec& left,
                             TFSSpec& right);
    // The name without its channel suffix and extension; unchanged when it has no channel suffix.
    static TCFString GetBaseName(const TCFString& name);
    // Both files of the pair exist and are mono.
    static bool BelongsToSplitStereo(const TFSSpec& file);
    static bool NameAsSplitStereo(const TFSSpec& file) { return BelongsToSplitStereo(file); }
    // A sound file of one channel; false for anything else and for what cannot be read.
    static bool IsMonoFile(const TFSSpec& file);
};
