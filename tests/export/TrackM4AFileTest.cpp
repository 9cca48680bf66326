// Finishing a track's MPEG-4 audio file in place, on files the ffmpeg muxer wrote: the movie atom moves
// in front with its tags and every sample still decodes the same; a file of another form is refused
// and left as it was.
#include "audio/files/CITunesMetaData.h"
#include "core/types/TFSSpec.h"
#include "export/tracks/UTrackM4AFile.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Samples(const fs::path& file, const fs::path& raw)
{
    ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -f s16le " + Quoted(raw.string()));
    return ReadBytes(raw);
}

TEST(TrackM4AFile, TheMovieAtomGoesInFrontWithItsTagsAndTheSoundStays)
{
    TempFolder out;
    for (const char* codec : {"aac", "alac"}) {
        SCOPED_TRACE(codec);
        const fs::path file = out / (std::string(codec) + ".m4a");
        // Several seconds, so that the sound lies in many chunks whose offsets must all move.
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:duration=8,aeval=val(0)|val(0)*0.5\" "
            "-ar 44100 -c:a " +
            std::string(codec) + " -f ipod " + Quoted(file.string()));
        const std::vector<uint8_t> before = Samples(file, out / "before.raw");
        CITunesMetaData meta;
        meta.AddTitle(TCFString("Harbour Lights"));
        meta.AddAlbum(TCFString("Night Drive"));
        ASSERT_EQ(UTrackM4AFile::MakeM4A(TFSSpec::FromPOSIXPath(file.string()), meta.GetMetaAtom()), kNoErr);
        const std::string tree = ShellOutput("AtomicParsley " + Quoted(file.string()) + " -T");
        EXPECT_LT(tree.find("Atom moov @"), tree.find("Atom mdat @")) << tree;
        EXPECT_EQ(Samples(file, out / "after.raw"), before);
        const std::string tags = ShellOutput(
            "ffprobe -v error -show_entries format_tags=title,album -of csv=p=0 " + Quoted(file.string()));
        EXPECT_EQ(tags, "Harbour Lights,Night Drive\n");
    }
}

TEST(TrackM4AFile, AFileOfAnotherFormIsRefusedAndLeftAlone)
{
    TempFolder out;
    const fs::path movie = out / "sound.mov";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a aac " + Quoted(movie.string()));
    const fs::path faststart = out / "faststart.m4a";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a aac -movflags faststart -f ipod " +
                Quoted(faststart.string()));
    const fs::path cut = out / "cut.m4a";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a aac -f ipod " + Quoted(cut.string()));
    fs::resize_file(cut, fs::file_size(cut) - 100);
    for (const fs::path& file : {movie, faststart, cut}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> original = ReadBytes(file);
        EXPECT_EQ(UTrackM4AFile::MakeM4A(TFSSpec::FromPOSIXPath(file.string()), {}), kErrFileNotFound);
        EXPECT_EQ(ReadBytes(file), original);
    }
}

}  // namespace
