#include "images/filters/CFileFilters.h"

#include "images/filters/FilterServices.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNoType = 0;

uint32_t Type(const char (&code)[5])
{
    return static_cast<uint32_t>(platform::FourCharCode(code));
}

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A picture that ffmpeg draws, in the format that the name's extension asks for.
void MakePicture(const fs::path& file, const std::string& format)
{
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 -f " + format + " " +
                Quoted(file.string()));
}

// A file with this name and Finder type, holding a copy of `content`.
fs::path Typed(const fs::path& folder, const std::string& name, const fs::path& content, uint32_t type)
{
    const fs::path file = folder / name;
    fs::copy_file(content, file, fs::copy_options::overwrite_existing);
    if (type != kNoType)
        UFSSpec::SetCreatorAndType(Spec(file), Type("????"), type);
    return file;
}

struct Fixtures {
    TempFolder temp;
    fs::path png = temp / "source.png";
    fs::path jpeg = temp / "source.jpeg";
    fs::path movie = temp / "source.mpg";
    fs::path text = temp / "source.text";
    fs::path noise = temp / "source.noise";

    Fixtures()
    {
        MakePicture(png, "image2 -c:v png");
        MakePicture(jpeg, "image2 -c:v mjpeg");
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:duration=1 -c:v mpeg2video -f mpeg " +
                    Quoted(movie.string()));
        WriteText(text, "Nothing to see here.\n");
        WriteBytes(noise, RandomBytes(4096));
    }
};

struct Case {
    const char* name;
    fs::path Fixtures::*content;
    uint32_t type;
    bool picture;
    bool media;
};

}  // namespace

TEST(CFileFilters, PictureAndMediaFiltersDecideByNameTypeAndContent)
{
    Fixtures fixtures;
    const Case cases[] = {
        {"holiday.JPG", &Fixtures::text, Type("TEXT"), true, false},  // the extension wins for pictures
        {"holiday.png", &Fixtures::png, kNoType, true, true},
        {"notes.txt", &Fixtures::png, kNoType, false, false},         // refused by both
        {".hidden", &Fixtures::png, kNoType, false, false},           // no picture, whatever it holds
        {"movie.vob", &Fixtures::noise, kNoType, false, true},        // a media suffix
        {"clip.mpg", &Fixtures::png, kNoType, false, true},           // an MPEG name is never a picture
        {"config.xml", &Fixtures::movie, kNoType, false, false},      // refused before the media suffixes
        {"config.xml", &Fixtures::movie, Type("MooV"), false, true},  // a media type comes first
        {"scan", &Fixtures::noise, Type("PNGf"), true, true},         // a picture type
        {"tool", &Fixtures::png, Type("APPL"), false, false},         // an application
        {"snapshot", &Fixtures::jpeg, kNoType, true, false},          // decided by the content
        {"snapshot.bin", &Fixtures::png, kNoType, true, false},
        {"noise", &Fixtures::noise, kNoType, false, false},
        {"letter", &Fixtures::text, kNoType, false, false},
    };
    const fs::path folder = fixtures.temp / "cases";
    fs::create_directories(folder);
    CImageFileFilter pictures;
    CQuickTimeFileFilter media;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " type " + std::to_string(test.type));
        const TFSSpec file = Spec(Typed(folder, test.name, fixtures.*test.content, test.type));
        EXPECT_EQ(pictures.FileAcceptedNoInfo(file), test.picture);
        EXPECT_EQ(media.FileAcceptedNoInfo(file), test.media);
        fs::remove(folder / test.name);
        fs::remove(folder / ("._" + std::string(test.name)));
    }
}

// Where the content decides, the picture filter agrees with what file(1) makes of the bytes.
TEST(CFileFilters, ContentDecisionsAgreeWithFile)
{
    Fixtures fixtures;
    CImageFileFilter pictures;
    for (const fs::path& source : {fixtures.png, fixtures.jpeg, fixtures.text, fixtures.noise}) {
        SCOPED_TRACE(source.filename().string());
        const fs::path bare = fixtures.temp / "bare";
        fs::copy_file(source, bare, fs::copy_options::overwrite_existing);
        const bool image = ShellOutput("file -b --mime-type " + Quoted(bare.string())).starts_with("image/");
        EXPECT_EQ(pictures.FileAcceptedNoInfo(Spec(bare)), image);
    }
}

// The choosers ask every filter of every file they show: a file not of a filter's kind is a plain no,
// which the log does not keep (a video disc's log was a third such answers), while a read that fails is
// kept for whoever reads the log after a failure.
TEST(CFileFilters, AFileNotOfAFiltersKindLeavesNothingInTheLog)
{
    Fixtures fixtures;
    const LogFile log;
    CImageFileFilter pictures;
    CQuickTimeFileFilter media;
    for (const fs::path& file : {fixtures.png, fixtures.jpeg, fixtures.movie, fixtures.text, fixtures.noise})
        for (CNavigationFilter* filter :
             {static_cast<CNavigationFilter*>(&pictures), static_cast<CNavigationFilter*>(&media)})
            filter->ShouldShow(file.string());
    struct Throwing : CNavigationFilter {
        int32_t code = 0;
        bool FileAccepted(const TFSSpec&, const FInfo&) override
        {
            LException::Throw(code);
            return true;
        }
    };
    Throwing notMine;
    notMine.code = kErrBadFileFormat;
    EXPECT_FALSE(notMine.ShouldShow(fixtures.noise.string()));
    EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("caught at")));
    Throwing failing;
    failing.code = kErrIO;
    EXPECT_FALSE(failing.ShouldShow(fixtures.noise.string()));
    EXPECT_THAT(log.Text(), testing::HasSubstr("caught at"));
}

TEST(CFileFilters, ChoosersShowNoFoldersForPicturesOrMediaAndNoInvisibleItems)
{
    Fixtures fixtures;
    const fs::path folder = fixtures.temp / "Album";
    fs::create_directories(folder);
    const fs::path hidden = Typed(fixtures.temp.Path(), ".secret.png", fixtures.png, kNoType);
    CImageFileFilter pictures;
    CQuickTimeFileFilter media;
    CIfoFilter ifo;
    CISOFilter iso;
    EXPECT_FALSE(pictures.ObjectFilter(Spec(folder)));
    EXPECT_FALSE(media.ObjectFilter(Spec(folder)));
    EXPECT_TRUE(ifo.ObjectFilter(Spec(folder)) || !ifo.AcceptDirectories());
    EXPECT_TRUE(iso.AcceptDirectories());
    for (CNavigationFilter* filter : std::initializer_list<CNavigationFilter*>{&pictures, &media, &ifo, &iso})
        EXPECT_FALSE(filter->ObjectFilter(Spec(hidden)));
    EXPECT_TRUE(pictures.ObjectFilter(Spec(fixtures.png)));
    EXPECT_TRUE(pictures.ShouldShow(fixtures.png.string()));
    EXPECT_FALSE(pictures.ShouldShow((fixtures.temp / "gone").string()));
}

namespace {

// The image with each 2,048-byte sector stored as a raw Mode 1 CD sector of 2,352 bytes.
fs::path MakeRawImage(const fs::path& image, const fs::path& raw)
{
    const char* script = R"(
import sys
sync = bytes([0] + [0xFF] * 10 + [0])
with open(sys.argv[1], 'rb') as i, open(sys.argv[2], 'wb') as o:
    n = 0
    while data := i.read(2048):
        m, s, f = (n + 150) // 4500, (n + 150) // 75 % 60, (n + 150) % 75
        o.write(sync + bytes([m, s, f, 1]) + data + bytes(288))
        n += 1
)";
    ShellOutput("python3 -c " + Quoted(script) + " " + Quoted(image.string()) + " " + Quoted(raw.string()));
    return raw;
}

}  // namespace

TEST(CFileFilters, DVDVideoAndISOSourcesAreRecognised)
{
    const fs::path disc = TestDisc();
    const TempFolder temp;
    const fs::path image = temp / "disc.iso";
    ShellOutput("genisoimage -quiet -dvd-video -V TEST -o " + Quoted(image.string()) + " " +
                Quoted(disc.string()));
    const fs::path raw = MakeRawImage(image, temp / "disc.bin");
    const fs::path data = temp / "data.iso";
    WriteText(temp / "files" / "readme.txt", "hello");
    ShellOutput("genisoimage -quiet -V DATA -o " + Quoted(data.string()) + " " +
                Quoted((temp / "files").string()));
    const fs::path noise = temp / "noise.iso";
    WriteBytes(noise, RandomBytes(64 * 2048));

    const struct {
        fs::path item;
        bool dvd;
        bool iso;
        bool image;  // the disc-image filter: folders, and files holding a volume
    } cases[] = {
        {disc, false, false, true},  // a folder holding VIDEO_TS is no volume
        {disc / "VIDEO_TS", true, false, true},
        {disc / "VIDEO_TS" / "VIDEO_TS.IFO", true, false, false},
        {image, true, true, true},
        {raw, false, true, false},  // raw CD sectors cannot hold a DVD-Video volume as one
        {data, false, true, true},
        {noise, false, false, false},
        {temp / "files", false, false, true},
    };
    CIfoFilter ifo;
    CISOFilter iso;
    CVeskoImageFileFilter images;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.item.string());
        EXPECT_EQ(ifo.FileAcceptedNoInfo(Spec(test.item)), test.dvd);
        EXPECT_EQ(iso.FileAcceptedNoInfo(Spec(test.item)), test.iso);
        EXPECT_EQ(images.FileAcceptedNoInfo(Spec(test.item)), test.image);
    }
}

namespace {

// Stands in for the media layer: ffprobe opens the file, and a stream that is not a lone still picture
// makes it a movie.
class FfprobeMovieProbe : public images::filters::IMovieImporterProbe {
public:
    int32_t CanOpenAsMovie(const TFSSpec& file, bool& canOpen) override
    {
        const ShellResult probe = Shell("ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                                        Quoted(file.GetPOSIXPath()));
        const std::string format = probe.output.substr(0, probe.output.find('\n'));
        canOpen = probe.status == 0 && !format.empty() && format != "image2" && !format.ends_with("_pipe");
        return 0;
    }
};

}  // namespace

TEST(CFileFilters, AMovieImporterTakesWhatNoNameOrTypeDecides)
{
    Fixtures fixtures;
    const fs::path animation = fixtures.temp / "animation";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=1 -f gif " +
                Quoted(animation.string()));
    const fs::path feature = fixtures.temp / "feature";
    fs::copy_file(fixtures.movie, feature);
    const fs::path still = fixtures.temp / "still";
    fs::copy_file(fixtures.png, still);

    CImageFileFilter pictures;
    CQuickTimeFileFilter media;
    // Without a movie importer nothing is a movie by its content.
    EXPECT_TRUE(pictures.FileAcceptedNoInfo(Spec(animation)));
    EXPECT_FALSE(media.FileAcceptedNoInfo(Spec(feature)));

    FfprobeMovieProbe probe;
    images::filters::SetMovieImporterProbe(&probe);
    const struct {
        fs::path file;
        bool picture;
        bool media;
    } cases[] = {
        {animation, false, true},  // the picture reader opens it too, but it moves
        {feature, false, true},
        {still, true, false},
        {fixtures.noise, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file.filename().string());
        EXPECT_EQ(pictures.FileAcceptedNoInfo(Spec(test.file)), test.picture);
        EXPECT_EQ(media.FileAcceptedNoInfo(Spec(test.file)), test.media);
    }
    images::filters::SetMovieImporterProbe(nullptr);
}
