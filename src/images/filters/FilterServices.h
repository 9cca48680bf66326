#pragma once

#include "core/types/TFSSpec.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <cstdint>
#include <string_view>

// What the file filters ask of the media and image layers, in one place.
namespace images::filters {

// The media layer has no movie importer to ask.
constexpr int32_t kErrMovieImporterNotAvailable = platform::FourCharCode("NMov");

// Compared ignoring case.
bool HasSuffixIgnoringCase(std::string_view name, std::string_view suffix);
// The name has the extension of a picture format that the picture reader imports.
bool HasGraphicsExtension(const TFSSpec& file);
// The name has the extension of an MPEG stream.
bool HasMPEGExtension(const TFSSpec& file);

// Whether the picture reader decodes the file by its content (the name does not count).
bool CanOpenAsPicture(const TFSSpec& file);
// Tells whether a movie importer opens a file. The media layer registers one; until it does, the filters
// take a file that only a movie importer could judge as no movie.
class IMovieImporterProbe {
public:
    // 0 with the answer, or an error code. Called from any thread.
    virtual int32_t CanOpenAsMovie(const TFSSpec& file, bool& canOpen) = 0;

protected:
    ~IMovieImporterProbe() = default;
};

// Installs the probe (null removes it) and returns the one installed before. The probe must stay alive
// until it is removed.
IMovieImporterProbe* SetMovieImporterProbe(IMovieImporterProbe* probe);

// Through the registered probe: 0 with the answer, or kErrMovieImporterNotAvailable without one.
int32_t CanOpenAsMovie(const TFSSpec& file, bool& canOpen);

// The general disc-image filter's answer for a file or folder: 0 with the answer (folders, and files
// that open as an image holding a volume or a partition map), or the error of opening the file.
int32_t DiscImageFilterAnswer(const TFSSpec& file, const FInfo& finderInfo, bool& accepted);

}  // namespace images::filters
