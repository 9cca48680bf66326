/*
 * Builds a small MP4 whose movie atom states a size beyond the loader's limit and hands it to the
 * loader and to seven editing calls. Two variants share one path: a sparse file that really is
 * that long, and a short one whose header claims too much. Each editor must fail and leave the
 * file's length alone, and at the end the header bytes are compared with what is on disk.
 */
#include "MovieFixtures.h"

#include "core/LException.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/PSPUtils.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "export/atoms/UQTUtilsTracks.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

// A movie atom's size comes from the file: one above what an editor loads is refused by every editor
// before anything is read into memory or written, whether the file really holds it or only claims to.
TEST(MovieAtomCap, OversizedMovieAtomsAreRefusedEverywhere)
{
    TempFolder folder;
    const auto file = folder / "claims.mp4";
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        // The layout is a 32-byte file type atom at 0, 300 bytes of media data at 32 and a bare
        // movie atom header at 332, 340 bytes in all.
        std::vector<uint8_t> head(32 + 300 + 8, 0);
        atoms::PutU32(head, 0, 32);
        atoms::PutU32(head, 4, atoms::kFileType);
        atoms::PutU32(head, 8, atoms::Type("isom"));
        atoms::PutU32(head, 32, 300);
        atoms::PutU32(head, 36, atoms::kMediaData);
        const uint32_t claimed = present ? uint32_t(UQTUtilsAtoms::kMaxMovieAtomSize + 1024) : 0xFFFFFFF0u;
        atoms::PutU32(head, 332, claimed);
        atoms::PutU32(head, 336, atoms::kMovie);
        WriteBytes(file, head);
        // The claimed bytes as a hole in the file: no disk is spent on them.
        std::filesystem::resize_file(file, present ? 332 + claimed : head.size() + 4096);
        const auto size = std::filesystem::file_size(file);

        // Starts at -1 so that the 0 expected below can only come from the call.
        int64_t length = -1;
        EXPECT_TRUE(UQTUtilsAtoms::LoadMovieData(SpecOf(file), length).empty());
        EXPECT_EQ(length, 0);
        const std::vector<ChapterMarkersSample> chapters{{0, 90000, TCFString("One")}};
        std::vector<ChapterMarkersSample> read;
        const std::vector<uint8_t> meta(64, 0);
        const std::vector<std::pair<const char*, std::function<int32_t()>>> editors = {
            {"chapters", [&] { return UQTUtilsTracks::AddChapterTrack(SpecOf(file), chapters); }},
            {"import", [&] { return UQTUtilsTracks::ImportChapterMarkers(SpecOf(file), read); }},
            {"fast start", [&] { return UQTUtilsMovieFile::PlaceMovieAtomInFront(SpecOf(file), false); }},
            {"aspect", [&] { return UQTUtilsMovieFile::ApplyQTPixelAspectRatio(SpecOf(file), 1.2); }},
            {"tags", [&] { return UQTUtilsMovieFile::AddMetaData(SpecOf(file), meta); }},
            {"m4a", [&] { return UQTUtilsMPEG4Audio::ConvertFileToM4A(SpecOf(file)); }},
            {"psp", [&] { return PSPUtils::ConvertFileToPSP(SpecOf(file), TCFString("x")); }},
        };
        for (const auto& [name, edit] : editors) {
            SCOPED_TRACE(name);
            // An editor may report failure by its return value or by throwing LException; both end
            // up in result, and a silent success leaves 0 and fails the check.
            int32_t result = 0;
            try {
                result = edit();
            } catch (const LException& failure) {
                result = failure.GetErrorCode();
            }
            EXPECT_NE(result, 0);
            EXPECT_EQ(std::filesystem::file_size(file), size);
        }
        // The comparison covers the first 340 bytes; what follows is the hole, whose length was
        // checked after each edit.
        const auto after = ReadBytes(file);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), after.begin())) << "nothing was written";
    }
}
