#pragma once

// Letting the user choose a picture file.

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/windowing/Choosers.h"

class UQTUtilsPicker {
public:
    // An open dialog in the user's Pictures folder that lists pictures and folders only; the chosen
    // file's picture (empty when cancelled or unreadable), and the file when a picture was read.
    static TCGImage PickImage(const TCFString& prompt, TFSSpec* chosen);
    // The picture files a chooser lists.
    static const LFileTypeList& PictureFileTypes();
};
