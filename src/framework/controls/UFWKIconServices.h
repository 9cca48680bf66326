#pragma once

#include "core/types/TFSSpec.h"

#include "framework/controls/TIconRef.h"

// Icons of files and of the desktop's standard kinds, from the icon theme.
struct UFWKIconServices {
    // label, when given, becomes 0 (the desktop has no labels). A missing file throws -43 when
    // throwOnError, else answers an empty holder.
    static TIconRef GetFileIcon(const TFSSpec& file, int16_t* label, bool throwOnError);
    static TIconRef GetDefaultCDIconRef();
    static TIconRef GetDefaultDocumentIconRef();
    static TIconRef GetDefaultApplicationIconRef();
    static TIconRef GetDefaultFolderIconRef();
};
