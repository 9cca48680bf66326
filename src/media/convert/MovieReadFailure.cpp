/*
 * Turns the read failure noted for this thread into words, and throws them with the error code
 * when that code is kErrIO.
 */
#include "media/convert/MovieReadFailure.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MediaFile.h"

std::optional<TCFString> TakeMovieReadFailure(const std::string& path)
{
    const std::optional<int64_t> at = platform::media::TakeReadFailure();
    if (!at)
        return std::nullopt;
    return TCFString(platform::ReadErrorWords(path, *at), kCFStringEncodingUTF8);
}

void ThrowMovieFailure(int32_t error, const std::string& path)
{
    // Taken before the code is looked at, so that a noted failure is used up even when the error
    // is another one.
    const std::optional<TCFString> words = TakeMovieReadFailure(path);
    if (error != kErrIO || !words)
        LException::Throw(error);
    LException::Throw(error, *words);
}
