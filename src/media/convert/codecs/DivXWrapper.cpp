/*
 * Answers for an encoder that cannot be loaded: IsAvailable and DivXEncoder both take their result
 * from LoadBundle, while CheckInstall reports 0 on its own.
 */
#include "media/convert/codecs/DivXWrapper.h"

namespace DivXWrapper {

const std::string& NotAvailableMessage()
{
    static const std::string message =
        "DivX export needs an encoder that is not part of this program. Export to MPEG-4 instead.";
    return message;
}

int32_t LoadBundle()
{
    return kErrDivXNotAvailable;
}

bool IsAvailable()
{
    return LoadBundle() == 0;
}

int32_t DivXEncoder(void*, void*, int32_t)
{
    return LoadBundle();
}

int32_t CheckInstall()
{
    return 0;
}

}  // namespace DivXWrapper
