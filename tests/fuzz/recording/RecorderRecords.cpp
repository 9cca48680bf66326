// Settings and media records from a network peer: any text either fails as a damaged record or gives
// records whose written form reads back the same.
#include "core/LException.h"
#include "recording/CRecorderSettings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TCFString text(QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const CRecorderMediaInfo info(text);
        if (!(CRecorderMediaInfo(info.Serialize()) == info))
            std::abort();
        const CRecorderSettings settings(text);
        const CRecorderSettings back(settings.Serialize());
        if (back.fSpeedCD != settings.fSpeedCD || back.fNumCopies != settings.fNumCopies ||
            back.fWriteDAO != settings.fWriteDAO)
            std::abort();
    } catch (const LException&) {
    }
    return 0;
}
