#include "media/convert/MovieReadFailure.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MediaFile.h"

#include <optional>

void ThrowMovieFailure(int32_t error, const std::string& path)
{
    const std::optional<int64_t> at = platform::media::TakeReadFailure();
    if (error != kErrIO || !at)
        LException::Throw(error);
    LException::Throw(error, TCFString(platform::ReadErrorWords(path, *at), kCFStringEncodingUTF8));
}
