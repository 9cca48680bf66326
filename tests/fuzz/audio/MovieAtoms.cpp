// A movie file's header from outside: whatever its atoms claim, finding the movie atom reads no more than
// the file holds, decompressing allocates no more than the limit, and the edit list found has one or two
// entries.
#include "audio/files/UMovieAtoms.h"

#include "support/FuzzRequire.h"
#include "support/TestFiles.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TempFolder folder;
    const auto file = folder / "movie.mov";
    WriteBytes(file, {data, size});
    const std::optional<std::vector<uint8_t>> found =
        MovieHandleFromDataFork(TFSSpec::FromPOSIXPath(file.string()));
    FuzzRequire(!found || found->size() <= size);
    std::vector<uint8_t> movie = found ? *found : std::vector<uint8_t>(data, data + size);
    const std::vector<uint8_t> before = movie;
    if (!UMovieAtoms::Decompress(movie))
        FuzzRequire(movie == before);
    FuzzRequire(movie.size() <= size_t(UMovieAtoms::kMostMovieAtomBytes));
    if (const auto edits = UMovieAtoms::FindSoundEdits(movie))
        FuzzRequire(edits->edits.size() == 1 || edits->edits.size() == 2);
    return 0;
}
