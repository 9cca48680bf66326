#pragma once

#include "core/types/TFSSpec.h"

#include <QIcon>

// Holds one icon; an empty holder stands for a failed lookup.
class TIconRef {
public:
    TIconRef() = default;
    explicit TIconRef(QIcon icon) : fIcon(std::move(icon)) {}
    bool IsEmpty() const { return fIcon.isNull(); }
    const QIcon& Get() const { return fIcon; }

private:
    QIcon fIcon;
};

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
