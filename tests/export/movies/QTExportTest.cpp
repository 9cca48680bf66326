/*
 * Makes small movies and songs with ffmpeg, wraps each in a media asset, exports it under a
 * four-letter format code and reads the result back with outside tools such as ffprobe,
 * AtomicParsley and identify. The fixture starts the thread layer and installs the exporters once
 * for its suite, and its folder shows whether an export left stray files. Tests without the
 * fixture call the static rules directly: DV packs, header room, format table, dimensions. The
 * last two tests drive MovieExportComponent itself through Open, PutPicture, PutSamples and
 * Finish, with a sink that fills up or a plain file. The command-line tools have to be installed.
 */
#include "export/movies/CQTExportThread.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "export/movies/VeskoExportSettings.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/UQTUtilsNames.h"
#include "platform/Errors.h"
#include "support/CancellingProgress.h"
#include "support/ErrorOf.h"
#include "support/FlashBeepMovies.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMovie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using platform::FourCharCode;

// The parameter is an array of five, four letters and the terminator, so a code of another length
// does not compile. Short names need their space, as in "aac ".
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

// A grainy movie as a camera gives it: moving test pattern with noise, sound of a tone with hiss.
void MakeMovie(const fs::path& file, const std::string& size, const std::string& rate, double seconds,
               const std::string& aspect, bool sound)
{
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                          ":duration=" + std::to_string(seconds);
    // Both inputs have to stand before the output options that follow, so the sound input is added
    // here and its codec only at the end.
    if (sound)
        command += " -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds) +
                   ",aformat=channel_layouts=stereo\"";
    // setdar changes the display shape and leaves the pixels alone: 720x480 shown at 16/9 has
    // pixels of 32:27, at 4/3 of 8:9. The noise differs from picture to picture, which gives the
    // encoders real work and makes the bit-rate check of the iPod test meaningful.
    command += " -vf noise=alls=18:allf=t+u,setdar=" + aspect + " -c:v mpeg4 -q:v 3";
    if (sound)
        command += " -c:a aac -b:a 160k";
    command += " " + Quoted(file.string());
    ShellOutput(command);
}

// Three seconds of a tone with hiss, stereo at 44.1 kHz, in the given codec.
void MakeSong(const fs::path& file, const std::string& codec)
{
    // The hiss matters to SoundLikeness: a pure tone matches itself again after each whole period,
    // while noise matches at one offset only.
    ShellOutput("ffmpeg -v error -y -f lavfi -i \"sine=frequency=330:sample_rate=44100:duration=3\" "
                "-f lavfi -i \"anoisesrc=a=0.1:d=3:r=44100\" "
                "-filter_complex \"amix=inputs=2,aformat=channel_layouts=stereo\" -c:a " +
                codec + " " + Quoted(file.string()));
}

// Prints one "key=value" line per entry, each with a line end, which is why the expected texts end
// in "\n". ffprobe uses its own order of fields, not the order asked for. Callers cut "duration="
// and "bit_rate=" off with substr(9), as both are nine characters long.
std::string Probe(const fs::path& file, const std::string& entries, const std::string& streams = "")
{
    return ShellOutput("ffprobe -v error " + (streams.empty() ? "" : "-select_streams " + streams + " ") +
                       "-show_entries " + entries + " -of default=nw=1 " + Quoted(file.string()));
}

// How alike the sounds of two files are as ffmpeg decodes them: the correlation of their samples, at 44.1 kHz
// stereo, at the offset of up to 2,048 frames (an encoder's delay) where they are most alike. Sound with its
// bytes swapped is noise, near 0.
double SoundLikeness(const fs::path& a, const fs::path& b)
{
    const TempFolder work;
    // Decodes to interleaved 16-bit samples and reads them into memory before returning, so a
    // second file of the same name may overwrite the raw file.
    const auto samples = [&](const fs::path& file) {
        const fs::path raw = work / (file.filename().string() + ".s16");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -ar 44100 -ac 2 -f s16le " +
                    Quoted(raw.string()));
        const std::vector<uint8_t> bytes = ReadBytes(raw);
        std::vector<double> values(bytes.size() / 2);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = double(int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)));
        return values;
    };
    const std::vector<double> x = samples(a);
    const std::vector<double> y = samples(b);
    // Both limits count single values, two per frame: a window of 8,192 frames is 16,384 values
    // and the largest offset is 4,096 values. The loop steps by 2 so that left is always compared
    // with left.
    constexpr int64_t kWindow = 2 * 8192;
    constexpr int64_t kMostLag = 2 * 2048;
    // The lowest value a correlation can have. It stays when no offset could be measured, as with
    // files that are too short or silent, and then fails the callers' check against 0.9.
    double best = -1;
    for (int64_t lag = -kMostLag; lag <= kMostLag; lag += 2) {
        // For a negative lag the window starts that much later, so the index into `x` never falls
        // below kMostLag: a lag of -4096 gives a start of 8192 and a first index of 4096. The
        // skipped lead also keeps an encoder's start-up out of the comparison.
        const int64_t from = std::max<int64_t>(0, -lag) + kMostLag;
        // Offsets whose window would run past either file are passed over. At the largest lag `x`
        // needs 4096 + 16384 + 4096 values, or 12,288 frames, about 0.28 s.
        if (from + kWindow + lag > int64_t(x.size()) || from + kWindow > int64_t(y.size()))
            continue;
        double xy = 0, xx = 0, yy = 0;
        for (int64_t i = from; i < from + kWindow; ++i) {
            xy += x[size_t(i + lag)] * y[size_t(i)];
            xx += x[size_t(i + lag)] * x[size_t(i + lag)];
            yy += y[size_t(i)] * y[size_t(i)];
        }
        // Silence has no energy and would divide by zero. Dividing by the energies also takes the
        // volume out of the result, so a quieter copy scores the same as a loud one; loudness
        // needs its own check.
        if (xx > 0 && yy > 0)
            best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// Joins the type of the first atom and its major brand, bytes 4 to 7 and 8 to 11, into a text such
// as "ftyp:M4V ". The first nine characters are the whole text; from position 5 on it is the brand
// alone. A missing or short file leaves zeros in the buffer, so the comparison fails.
std::string Brand(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    return std::string(head + 4, 4) + ":" + std::string(head + 8, 4);
}

class QTExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartThreadLayer();
        UVeskoExportJob::InstallExporters();
    }

    // The title goes into description 1, which the iPod test reads back as the title tag. An asset
    // that cannot be made throws here, so callers need no null check.
    std::unique_ptr<VeskoMediaAsset> Asset(const fs::path& file, const std::string& title = "Holiday")
    {
        CFileInfo info(TFSSpec::FromPOSIXPath(file.string()));
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        if (!asset)
            throw std::runtime_error("no asset for " + file.string());
        asset->SetAssetDescription(1, TCFString(title));
        return asset;
    }

    // Failures come out as exceptions, so a test that expects success just calls this, and a test
    // of a failure wraps it in ErrorOf or a try block. Each call creates a fresh exporter for the
    // asset.
    void Export(VeskoMediaAsset& asset, uint32_t format, const fs::path& target,
                CProgressIndicator* progress = nullptr)
    {
        UVeskoExportJob::Run(asset, CVeskoExporter::CreateExporter(&asset, format, nullptr),
                             TFSSpec::FromPOSIXPath(target.string()), progress);
    }

    // Files in the folder besides the given ones.
    std::vector<std::string> Others(std::initializer_list<fs::path> known) const
    {
        // Compares whole paths, looks at the top level only, and lists subfolders as well. The
        // order of the names is whatever the file system gives, so the tests compare the result
        // with an empty list.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fFolder.Path())) {
            bool listed = false;
            for (const fs::path& k : known)
                listed = listed || entry.path() == k;
            if (!listed)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // gtest builds a new fixture object for each test, so files left by one test cannot appear in
    // another test's Others().
    TempFolder fFolder;
};

TEST_F(QTExportTest, MPEG4PresetGivesMPEG4AndAACOfTheSameLengthWithTheIndexFirst)
{
    const fs::path source = fFolder / "clip.mov";
    MakeMovie(source, "720x480", "30000/1001", 4.0, "4/3", true);
    auto asset = Asset(source);
    const fs::path target = fFolder / "clip.mp4";
    Export(*asset, Code("mpg4"), target);

    EXPECT_EQ(Probe(target, "stream=codec_name", "v"), "codec_name=mpeg4\n");
    EXPECT_EQ(Probe(target, "stream=codec_name", "a"), "codec_name=aac\n");
    // The source is 720 pixels wide but shown at 4:3, so at a width of 640 with square pixels the
    // height is 480.
    EXPECT_EQ(Probe(target, "stream=width,height", "v"), "width=640\nheight=480\n");
    const double duration = std::stod(Probe(target, "format=duration").substr(9));
    // The allowed difference is the length of one picture, about 33 ms.
    EXPECT_NEAR(duration, 4.0, 1001.0 / 30000.0);
    EXPECT_GT(SoundLikeness(target, source), 0.9);
    // The index precedes the media data, so the file plays while it downloads.
    const std::string atoms = ShellOutput("AtomicParsley " + Quoted(target.string()) + " -T | grep -v '^ '");
    // grep drops the indented lines, which are nested atoms, and leaves the top level. A missing
    // moov gives npos, the largest value, and fails the comparison.
    EXPECT_LT(atoms.find("Atom moov @"), atoms.find("Atom mdat @")) << atoms;
    EXPECT_EQ(Others({source, target}), std::vector<std::string>{});
}

// Each kind of clock a source may run on (gaps, joins, clocks that start again, leap or wrap, variable
// rates, late pictures, a program map's change), exported for a device: ffmpeg finds every beep of the
// file made within 40 ms of its flash, from the first to the last. A gap in the sound closed up, and
// concat joins played whole, put every beep after them early or late.
TEST_F(QTExportTest, EveryBeepOfADeviceFileStaysWithItsFlashWhateverClockTheSourceRunsOn)
{
    for (const ClockKind& kind : ClockKinds()) {
        SCOPED_TRACE(kind.name);
        // The target has the same name for every kind, so each gets its own folder.
        const TempFolder folder;
        const fs::path source = MakeClockKind(folder.Path(), kind);
        auto asset = Asset(source);
        const fs::path target = folder / "device.mp4";
        Export(*asset, Code("mpg4"), target);
        const ShellResult sync = FlashBeepSync(target, 0, 25, kind.events, kBeepInStepSeconds);
        EXPECT_EQ(sync.status, 0) << sync.output;
    }
}

TEST_F(QTExportTest, WideNTSCToIPodGivesH264At640x360AndTheDeviceBrand)
{
    const fs::path source = fFolder / "wide.mov";
    MakeMovie(source, "720x480", "30000/1001", 6.0, "16/9", true);
    auto asset = Asset(source);
    asset->SetAssetDescription(2, TCFString("Family"));
    asset->SetAssetDescription(3, TCFString("Summer trip"));
    const fs::path target = fFolder / "wide.m4v";
    Export(*asset, Code("iPod"), target);
    // The item's descriptions as the device's library reads them: a TV show of that name.
    EXPECT_EQ(Probe(target, "format_tags=title,artist,album,show,episode_id,genre,media_type"),
              "TAG:title=Holiday\nTAG:artist=Family\nTAG:album=Summer trip\nTAG:genre=TV Shows\n"
              "TAG:show=Holiday\nTAG:episode_id=Family\nTAG:media_type=10\n");

    // 640 at 16:9 gives 360 lines. The rate has to come through as the exact fraction 30000/1001;
    // a rounded 29.97 would print differently.
    EXPECT_EQ(Probe(target, "stream=codec_name,width,height,r_frame_rate", "v"),
              "codec_name=h264\nwidth=640\nheight=360\nr_frame_rate=30000/1001\n");
    const double rate = std::stod(Probe(target, "stream=bit_rate", "v").substr(9));
    // Half to one and a half times 1.5 Mbit/s, that is 750,000 to 2,250,000. The band is wide
    // because six seconds give an encoder's rate control little time to settle.
    EXPECT_GT(rate, 1500000 * 0.5);
    EXPECT_LT(rate, 1500000 * 1.5);
    EXPECT_EQ(Brand(target).substr(0, 9), "ftyp:M4V ");
}

TEST_F(QTExportTest, DVCarriesTheDisplayFormAndTheSourcesFieldOrder)
{
    // Interlaced DVD pictures with either field first; the stream says which, as the source does.
    const auto makeDVD = [](const fs::path& file, const char* standard, const char* field,
                            const char* aspect) {
        // setfield marks the pictures and -top tells the encoder the same order; the ildct and
        // ilme flags turn on interlaced coding. The two settings have to agree for the stream to
        // state the order of its source.
        ShellOutput("ffmpeg -v error -y -f lavfi -i \"testsrc2=d=2:s=720x480:r=30000/1001,setfield=" +
                    std::string(field) +
                    ",noise=alls=12:allf=t\" -f lavfi -i sine=d=2:sample_rate=48000 -target " + standard +
                    " -flags +ildct+ilme -top " + (std::string(field) == "tff" ? "1" : "0") + " -aspect " +
                    aspect + " " + Quoted(file.string()));
    };
    // `topFirst` is the text ffprobe prints for one frame: "1" when the top field comes first, "0"
    // when the bottom one does.
    struct Case {
        const char* name;
        uint32_t format;
        const char* expected;
        const char* topFirst;
    };
    const Case cases[] = {
        {"wide-tff", Code("Dvc+"), "codec_name=dvvideo\nwidth=720\nheight=480\ndisplay_aspect_ratio=16:9\n",
         "1"},
        {"plain-bff", Code("dvc!"), "codec_name=dvvideo\nwidth=720\nheight=480\ndisplay_aspect_ratio=4:3\n",
         "0"},
        {"pal", Code("dvc!"), "codec_name=dvvideo\nwidth=720\nheight=576\ndisplay_aspect_ratio=4:3\n", "1"},
    };
    for (const Case& c : cases) {
        // The names of the cases steer how the sources are made: "pal" comes from MakeMovie as a
        // .mov, the others from makeDVD as .mpg, where an ending of "tff" sets the field order and
        // a start of "wide" sets 16:9. Renaming a case changes its source.
        const fs::path source =
            fFolder / (std::string(c.name) + (std::string(c.name) == "pal" ? ".mov" : ".mpg"));
        if (std::string(c.name) == "pal")
            MakeMovie(source, "720x576", "25", 2.0, "4/3", true);
        else
            makeDVD(source, "ntsc-dvd", std::string(c.name).ends_with("tff") ? "tff" : "bff",
                    std::string(c.name).starts_with("wide") ? "16:9" : "4:3");
        auto asset = Asset(source);
        // The panel's words for what is made name the system the picture is of.
        {
            VeskoDestInfo info;
            // This exporter is made only to be asked what it would produce; Export below creates
            // another one for the real run.
            CVeskoExporter::CreateExporter(asset.get(), c.format, nullptr)->GetDestInfo(info);
            EXPECT_THAT(UQTUtilsNames::GetVideoCodecName(info.videoCodec).UTF8(),
                        ::testing::HasSubstr(std::string(c.name) == "pal" ? "PAL" : "NTSC"))
                << c.name;
        }
        const fs::path target = fFolder / (std::string(c.name) + ".dv");
        Export(*asset, c.format, target);
        EXPECT_EQ(Probe(target, "stream=codec_name,width,height,display_aspect_ratio", "v"), c.expected)
            << c.name;
        // The interval "%+#3" stops after three packets, enough to see the field order without
        // decoding the whole file. The csv form with p=0 prints the bare value, one line for each
        // picture.
        const std::string frames = ShellOutput("ffprobe -v error -select_streams v -read_intervals %+#3 "
                                               "-show_entries frame=top_field_first -of csv=p=0 " +
                                               Quoted(target.string()));
        EXPECT_EQ(frames, std::string(c.topFirst) + "\n" + c.topFirst + "\n" + c.topFirst + "\n") << c.name;
    }
}

TEST(QTExportRules, DVSourceControlPacksFollowTheirSystem)
{
    // One 12,000-byte DIF sequence laid out as the encoder writes it, with a source-control pack in the
    // first VAUX block; the system bits say 525 or 625 lines.
    const auto sequence = [](uint8_t system) {
        // 150 blocks of 80 bytes. Bytes that are not set below stay 0xff.
        std::vector<uint8_t> data(12000, 0xff);
        // The section types of the first eight blocks: header, two subcode, three VAUX, audio,
        // video. A type sits in the top three bits of the block's first byte, so VAUX is 2 << 5 =
        // 0x40.
        const uint8_t types[8] = {0, 1, 1, 2, 2, 2, 3, 4};
        for (size_t block = 0; block < 150; ++block)
            data[block * 80] = uint8_t((block < 8 ? types[block] : 4) << 5);
        const uint8_t pack[5] = {0x61, 0x3f, 0xc8, uint8_t(0x3c | system), 0xff};
        // Block 3 is the first VAUX block, after the header and two subcode blocks, and its first
        // three bytes are the block's own ID. The pack therefore begins at 3 * 80 + 3 = 243, and
        // the two bytes checked below lie at 245 and 246.
        std::copy(std::begin(pack), std::end(pack), data.begin() + 3 * 80 + 3);
        return data;
    };
    struct Case {
        uint8_t system;
        bool wide;
        bool bottomFirst;
        uint8_t pc2;
        uint8_t pc3;
    };
    // The pack starts with 0xc8 and 0x3c plus the system. A wide picture puts 2 into the low three
    // bits of the first byte for system 0 (0xca) and 7 for system 1 (0xcf). The second byte gains
    // 0x80, and 0x40 more when the bottom field is first: 0x3c becomes 0xbc or 0xfc. For system 2
    // the first byte stays 0xc8 although wide is asked for, while the second still changes from
    // 0x3e to 0xfe.
    const Case cases[] = {
        {0, true, false, 0xca, 0xbc},  {0, false, true, 0xc8, 0xfc}, {1, true, false, 0xcf, 0xbd},
        {1, false, false, 0xc8, 0xbd}, {2, true, true, 0xc8, 0xfe},  // another system keeps its display form
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = sequence(c.system);
        CQTExportThread::PatchDVFrames(data, c.wide, c.bottomFirst);
        EXPECT_EQ(data[3 * 80 + 3 + 2], c.pc2) << int(c.system) << c.wide;
        EXPECT_EQ(data[3 * 80 + 3 + 3], c.pc3) << int(c.system) << c.wide;
    }
    // Bytes of another layout, or not whole sequences, are left as they are.
    std::vector<uint8_t> odd = sequence(0);
    // Block 6 should be audio, type 3. One block of the wrong type is enough for the whole
    // sequence to be left alone.
    odd[6 * 80] = 4 << 5;
    const std::vector<uint8_t> before = odd;
    CQTExportThread::PatchDVFrames(odd, true, true);
    EXPECT_EQ(odd, before);
    std::vector<uint8_t> partial = sequence(0);
    // One byte short of a sequence, so there is no complete one to patch.
    partial.resize(11999);
    const std::vector<uint8_t> partialBefore = partial;
    CQTExportThread::PatchDVFrames(partial, true, true);
    EXPECT_EQ(partial, partialBefore);
}

TEST_F(QTExportTest, TheOtherMoviePresetsGiveTheirCodecsSizesAndBrands)
{
    const fs::path source = fFolder / "clip.mov";
    MakeMovie(source, "720x480", "30000/1001", 3.0, "4/3", true);
    auto asset = Asset(source);
    struct Case {
        uint32_t format;
        const char* name;
        const char* video;
        const char* audio;
        const char* brand;
    };
    // The source sound is 48 kHz stereo, so the table shows which presets resample it: "h264"
    // keeps 48000, "MooV" and "WINM" go to 44100, and the phone form goes down to 8000 in one
    // channel. An empty brand marks a file that has no file type atom.
    const Case cases[] = {
        {Code("MooV"), "movie.mov", "codec_name=mpeg4\nwidth=640\nheight=480\n",
         "codec_name=aac\nsample_rate=44100\nchannels=2\n", "qt  "},
        {Code("h264"), "movie.mp4", "codec_name=h264\nwidth=640\nheight=480\n",
         "codec_name=aac\nsample_rate=48000\nchannels=2\n", "mp42"},
        // The phone form: release-5 brand, the small picture and speech sound.
        {Code("3gpp"), "phone.3gp", "codec_name=mpeg4\nwidth=176\nheight=144\n",
         "codec_name=amr_nb\nsample_rate=8000\nchannels=1\n", "3gp"},
        {Code("WINM"), "movie.wmv", "codec_name=wmv2\nwidth=640\nheight=480\n",
         "codec_name=wmav2\nsample_rate=44100\nchannels=2\n", ""},
    };
    for (const Case& c : cases) {
        TCFString reason;
        if (!VeskoExportSettings::IsFormatAvailable(c.format, &reason)) {
            // A codec library without the format's encoders says so in words.
            EXPECT_FALSE(reason.UTF8().empty()) << c.name;
            continue;
        }
        const fs::path target = fFolder / c.name;
        Export(*asset, c.format, target);
        EXPECT_EQ(Probe(target, "stream=codec_name,width,height", "v"), c.video) << c.name;
        EXPECT_EQ(Probe(target, "stream=codec_name,sample_rate,channels", "a"), c.audio) << c.name;
        // Only as many letters as the table gives are compared, so "3gp" accepts any release digit
        // after it. The Windows Media file is recognised by its format name instead.
        if (*c.brand)
            EXPECT_EQ(Brand(target).substr(5, std::strlen(c.brand)), c.brand) << c.name;
        else
            EXPECT_EQ(Probe(target, "format=format_name"), "format_name=asf\n") << c.name;
    }
}

// Each device's picture follows the source as its preset says: a fixed width, a frame of its own, a box
// the source's shape fits within; a wide source in the handheld's wide frame.
TEST_F(QTExportTest, EachPresetFitsTheSourcesPictureItsWay)
{
    const fs::path standard = fFolder / "standard.mov";
    const fs::path wide = fFolder / "wide.mov";
    MakeMovie(standard, "720x480", "30000/1001", 2.0, "4/3", true);
    MakeMovie(wide, "720x480", "30000/1001", 2.0, "16/9", true);
    struct Case {
        uint32_t format;
        const fs::path* source;
        const char* name;
        const char* video;
    };
    // In the phone's box, 480 wide, a 4:3 source gives 360 lines and a 16:9 source 270. The
    // handheld's wide frame of 368x208 has a ratio of 1.769, close to 16:9, with both sides
    // multiples of 16. Its 4:3 frame is 320x240.
    const Case cases[] = {
        {Code("mpg4"), &standard, "fixed width.mp4", "codec_name=mpeg4\nwidth=640\nheight=480\n"},
        {Code("PSP "), &standard, "handheld.mp4", "codec_name=mpeg4\nwidth=320\nheight=240\n"},
        {Code("PSP "), &wide, "handheld wide.mp4", "codec_name=mpeg4\nwidth=368\nheight=208\n"},
        {Code("iPod"), &standard, "player.m4v", "codec_name=h264\nwidth=640\nheight=480\n"},
        {Code("iPhn"), &standard, "phone.m4v", "codec_name=h264\nwidth=480\nheight=360\n"},
        {Code("iPhn"), &wide, "phone wide.m4v", "codec_name=h264\nwidth=480\nheight=270\n"},
    };
    for (const Case& c : cases) {
        TCFString reason;
        if (!VeskoExportSettings::IsFormatAvailable(c.format, &reason)) {
            // A format that is not available must at least give a reason; its export is then
            // passed over, so the test still runs where the codec library has no H.264 encoder.
            EXPECT_FALSE(reason.UTF8().empty()) << c.name;
            continue;
        }
        auto asset = Asset(*c.source);
        const fs::path target = fFolder / c.name;
        Export(*asset, c.format, target);
        EXPECT_EQ(Probe(target, "stream=codec_name,width,height", "v"), c.video) << c.name;
    }
}

TEST_F(QTExportTest, TheTVBoxKeepsEveryPixelOfAWideDVDPicture)
{
    const fs::path source = fFolder / "wide.mov";
    MakeMovie(source, "720x480", "30000/1001", 3.0, "16/9", true);
    auto asset = Asset(source);
    const fs::path target = fFolder / "wide.m4v";
    Export(*asset, Code("ApTV"), target);
    // The 720 columns are kept and the shape is carried by the pixels: 720 * 32 / 27 = 853.3, and
    // 853.3 / 480 is 16:9.
    EXPECT_EQ(
        Probe(target, "stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio", "v"),
        "codec_name=h264\nwidth=720\nheight=480\nsample_aspect_ratio=32:27\ndisplay_aspect_ratio=16:9\n");
    EXPECT_EQ(Brand(target).substr(0, 9), "ftyp:M4VH");

    // Stored settings of another width keep the picture's shape.
    std::unique_ptr<CVeskoExporter> exporter =
        CVeskoExporter::CreateExporter(asset.get(), Code("ApTV"), nullptr);
    // The cast to a reference throws if the factory returns another kind of exporter, so the test
    // stops here and does not go on with a null pointer.
    auto& movie = dynamic_cast<CQTExporter&>(*exporter);
    VeskoExportSettingsData settings = movie.CopySettings();
    // The width is written into bytes 16 to 19, so the stored settings must be at least 20 bytes
    // long.
    ASSERT_GE(settings.size(), 20u);
    // 704 is 0x02C0, stored with the highest byte first.
    const uint8_t width704[4] = {0, 0, 0x02, 0xC0};
    std::copy(std::begin(width704), std::end(width704), settings.begin() + 16);
    ASSERT_EQ(movie.SetOverrideSettings(settings), 0);
    const auto& video = movie.GetComponentSettings().video;
    // With 704 columns the pixels have to be wider to keep the shape: 704 * 40 / 33 = 853.3, the
    // same display width as 720 at 32:27.
    EXPECT_EQ(std::make_tuple(video.width, video.pixelAspectNum, video.pixelAspectDen),
              std::make_tuple(704, 40, 33));
    EXPECT_NEAR(movie.GetDisplayAspectRatio(), 16.0 / 9.0, 1e-9);

    // Stored bytes naming a codec there is none of are refused, and the preset stands.
    VeskoExportSettingsData damaged = movie.CopySettings();
    // Byte 15 belongs to the codec number, just before the width. The refusal has to leave the
    // exporter unchanged, so the codec is read back both from the component settings and from
    // GetDestInfo.
    damaged[15] = 99;
    EXPECT_EQ(movie.SetOverrideSettings(damaged), kErrParam);
    EXPECT_EQ(movie.GetComponentSettings().video.codec, platform::media::ExportVideoCodec::kH264);
    VeskoDestInfo info;
    movie.GetDestInfo(info);
    EXPECT_EQ(info.videoCodec, Code("avc1"));
}

// A source adapts each format's video bit rate to the size of the picture made: the devices' small and
// large rates, and H.264's ladder by height.
TEST_F(QTExportTest, TheVideoBitRateFollowsTheFormatAndThePictureMade)
{
    const fs::path small = fFolder / "small.mov";
    MakeMovie(small, "320x240", "25", 3.0, "4/3", true);
    const fs::path hd = fFolder / "hd.mov";
    MakeMovie(hd, "1280x720", "25", 3.0, "16/9", true);
    struct Case {
        const fs::path& source;
        uint32_t format;
        int32_t bitRate;
    };
    // No export is run here; the bit rate is read from the settings an exporter has as soon as it
    // is created for the asset. The 720-line picture gets eleven times the H.264 rate of the
    // 240-line one, while the phone gives both 900,000.
    const Case cases[] = {
        {small, Code("h264"), 500000}, {hd, Code("h264"), 5500000},   {small, Code("ApTV"), 4000000},
        {hd, Code("ApTV"), 5000000},   {small, Code("iPhn"), 900000}, {hd, Code("iPhn"), 900000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.filename() << " " << std::hex << c.format);
        TCFString reason;
        if (!VeskoExportSettings::IsFormatAvailable(c.format, &reason))
            continue;
        auto asset = Asset(c.source);
        std::unique_ptr<CVeskoExporter> exporter =
            CVeskoExporter::CreateExporter(asset.get(), c.format, nullptr);
        ASSERT_NE(exporter, nullptr);
        EXPECT_EQ(dynamic_cast<CQTExporter&>(*exporter).GetComponentSettings().video.bitRate, c.bitRate);
    }
}

// The columns and rows of the first picture of `file` that are not black, as ffmpeg decodes it.
std::pair<std::pair<int, int>, std::pair<int, int>> PictureBox(const fs::path& file, int width, int height)
{
    // The picture is taken one second into the file and decoded to one brightness byte per pixel.
    // The raw file is written beside the movie.
    const fs::path raw = file.string() + ".gray";
    ShellOutput("ffmpeg -v error -y -ss 1 -i " + Quoted(file.string()) +
                " -frames:v 1 -f rawvideo -pix_fmt gray " + Quoted(raw.string()));
    const std::vector<uint8_t> luma = ReadBytes(raw);
    // A picture of another size returns zeros. The caller measures that as a box of 1 by 1, whose
    // shape of 1.0 is far from both 9:16 and 12:5, so its check fails.
    if (luma.size() != size_t(width) * size_t(height))
        return {};
    // The ranges start inside out, first beyond the end and last at -1, so the first bright pixel
    // sets both ends.
    std::pair<int, int> columns{width, -1};
    std::pair<int, int> rows{height, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (luma[size_t(y) * size_t(width) + size_t(x)] > 40) {
                columns = {std::min(columns.first, x), std::max(columns.second, x)};
                rows = {std::min(rows.first, y), std::max(rows.second, y)};
            }
    return {columns, rows};
}

// The players of a fixed picture size get a movie of another shape boxed in black, not stretched to it.
TEST_F(QTExportTest, AMovieOfAnotherShapeIsBoxedIntoAFixedDevicePicture)
{
    const fs::path tall = fFolder / "tall.mov";
    MakeMovie(tall, "360x640", "25", 2.0, "9/16", true);
    const fs::path wide = fFolder / "wide.mov";
    MakeMovie(wide, "960x400", "24", 2.0, "12/5", true);
    struct Case {
        const fs::path& source;
        uint32_t format;
        const char* name;
        int width, height;
        double shape;
    };
    // At 9:16 the tall movie fills the 240 lines of the handheld and is 135 wide, and fills the
    // phone's 144 lines at a width of 81. The wide movie fills the phone's 176 columns and is
    // about 73 lines high, with bars of about 35 lines above and below.
    const Case cases[] = {
        {tall, Code("PSP "), "tall.MP4", 320, 240, 9.0 / 16.0},
        {tall, Code("3gpp"), "tall.3gp", 176, 144, 9.0 / 16.0},
        {wide, Code("3gpp"), "wide.3gp", 176, 144, 12.0 / 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCFString reason;
        if (!VeskoExportSettings::IsFormatAvailable(c.format, &reason))
            continue;
        auto asset = Asset(c.source);
        const fs::path target = fFolder / c.name;
        Export(*asset, c.format, target);
        // Stops the test on a mismatch, because PictureBox needs the true size to split the raw
        // bytes into rows.
        ASSERT_EQ(Probe(target, "stream=width,height", "v"),
                  "width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) + "\n");
        const auto [columns, rows] = PictureBox(target, c.width, c.height);
        const int boxWidth = columns.second - columns.first + 1;
        const int boxHeight = rows.second - rows.first + 1;
        // Square pixels: the box has the movie's shape, within the codec's blur of its edges.
        EXPECT_NEAR(double(boxWidth) / boxHeight, c.shape, 0.08) << boxWidth << " x " << boxHeight;
        // Centred.
        EXPECT_NEAR(columns.first, c.width - 1 - columns.second, 3);
        // The bar above must be as high as the bar below, give or take three lines that the
        // codec's blur may cover.
        EXPECT_NEAR(rows.first, c.height - 1 - rows.second, 3);
    }
}

TEST_F(QTExportTest, SoundThatEndsBeforeThePicturesIsFilledWithSilence)
{
    const fs::path source = fFolder / "short-sound.mov";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=6 "
        "-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=2,aformat=channel_layouts=stereo\" "
        "-c:v mpeg4 -q:v 3 -c:a aac " +
        Quoted(source.string()));
    auto asset = Asset(source);
    const fs::path target = fFolder / "short-sound.mp4";
    Export(*asset, Code("mpg4"), target);
    const double sound = std::stod(Probe(target, "stream=duration", "a").substr(9));
    // The sound track has to last as long as the six seconds of pictures, although the source's
    // tone stops after two.
    EXPECT_NEAR(sound, 6.0, 0.05);
    // The tone is there at first, as loud as in the source, and silence after it.
    const auto loudest = [&](const fs::path& file, const char* from, const char* length) {
        // volumedetect writes its result to the log at the info level, so this call needs "-v
        // info" and takes the error stream along. The number begins after the eleven characters of
        // "max_volume:", and stod stops at the unit behind it.
        const std::string text =
            ShellOutput("ffmpeg -v info -nostats -ss " + std::string(from) + " -t " + length + " -i " +
                        Quoted(file.string()) + " -vn -af volumedetect -f null - 2>&1 | grep max_volume");
        return std::stod(text.substr(text.find("max_volume:") + 11));
    };
    EXPECT_NEAR(loudest(target, "0.5", "1"), loudest(source, "0.5", "1"), 1.5);
    EXPECT_GT(SoundLikeness(target, source), 0.9);
    // The stretch from 3 to 5.5 s is well clear of the tone's end at 2 s and of the end of the
    // file.
    EXPECT_LT(loudest(target, "3", "2.5"), -80.0);
}

TEST_F(QTExportTest, SoundOnlyFormatsNeedNoPictures)
{
    const fs::path source = fFolder / "song.m4a";
    MakeSong(source, "aac");
    auto asset = Asset(source);
    for (const uint32_t format : {Code("aac "), Code("alac"), Code("ITun"), Code("PSPA")}) {
        // The decimal value of the code goes into the name, so the formats do not overwrite each
        // other's files.
        const fs::path target =
            fFolder / (format == Code("alac") ? "lossless.m4a" : "song-" + std::to_string(format) + ".m4a");
        Export(*asset, format, target);
        EXPECT_EQ(Probe(target, "stream=codec_name,sample_rate,channels"),
                  std::string("codec_name=") + (format == Code("alac") ? "alac" : "aac") +
                      "\nsample_rate=44100\nchannels=2\n");
        EXPECT_EQ(Brand(target).substr(0, 9), "ftyp:M4A ");
        EXPECT_GT(SoundLikeness(target, source), 0.9);
        const std::string atoms =
            ShellOutput("AtomicParsley " + Quoted(target.string()) + " -T | grep -v '^ '");
        EXPECT_LT(atoms.find("Atom moov @"), atoms.find("Atom mdat @")) << atoms;
    }
}

TEST_F(QTExportTest, LosslessSoundDecodesToTheSourceSamplesAndEndsWithThem)
{
    const fs::path source = fFolder / "song.wav";
    // PCM is the starting point because its samples are exact; a source in a lossy codec would
    // leave open which decoder's samples are the right ones.
    MakeSong(source, "pcm_s16le");
    auto asset = Asset(source);
    const fs::path target = fFolder / "song.m4a";
    Export(*asset, Code("alac"), target);
    const auto decoded = [&](const fs::path& file) {
        const fs::path raw = fFolder / (file.filename().string() + ".raw");
        // No rate or channel count is given, so nothing is resampled and the bytes can be compared
        // directly.
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file.string()) + " -f s16le " + Quoted(raw.string()));
        std::ifstream in(raw, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> original = decoded(source);
    const std::vector<char> copy = decoded(target);
    // 3 s * 44,100 frames * 2 channels * 2 bytes = 529,200 bytes. Checking this first keeps two
    // empty files from passing as equal.
    ASSERT_EQ(original.size(), size_t(3 * 44100 * 4));
    // Every sample, and no silence after the last one.
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_TRUE(copy == original);
}

TEST_F(QTExportTest, PSPGetsItsBrandProfileAndA160x120Thumbnail)
{
    const fs::path source = fFolder / "clip.mov";
    MakeMovie(source, "640x480", "30000/1001", 3.0, "4/3", true);
    auto asset = Asset(source);
    const fs::path target = fFolder / "M4V00001.MP4";
    Export(*asset, Code("PSP "), target);
    std::ifstream in(target, std::ios::binary);
    // Room for the 28-byte file type, then the next atom's size at 28, its type at 32 and the
    // first four bytes of its identifier at 36.
    char head[40] = {};
    in.read(head, sizeof head);
    EXPECT_EQ(std::string(head + 8, 4), "MSNV");
    // The profile atom follows the 28-byte file type.
    EXPECT_EQ(std::string(head + 32, 4) + std::string(head + 36, 4), "uuidPROF");
    const fs::path thumbnail = fFolder / "M4V00001.THM";
    // The thumbnail takes the movie's name with another extension. identify prints no line end
    // with this format, so the text is compared without one.
    EXPECT_EQ(ShellOutput("identify -format '%m %wx%h' " + Quoted(thumbnail.string())), "JPEG 160x120");
    EXPECT_EQ(Others({source, target, thumbnail}), std::vector<std::string>{});
}

TEST_F(QTExportTest, ChaptersAndCaptionsOfTheItemTravelIntoTheMovie)
{
    const fs::path source = fFolder / "talk.mov";
    MakeMovie(source, "320x240", "30000/1001", 180.0, "4/3", true);
    // Two captions in the line-21 pairs of a caption file beside the movie: "HELLO" and "BYE".
    WriteText(fFolder / "talk.scc",
              "Scenarist_SCC V1.0\n\n"
              "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 97a1 97a1 c845 4c4c 4f80 942f 942f\n\n"
              "00:00:03:00\t942c 942c\n\n"
              "00:01:30:00\t9420 9420 94ae 94ae 9452 9452 c2d9 4580 942f 942f\n\n");
    auto asset = Asset(source);
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(asset.get());
    ASSERT_NE(movie, nullptr);
    // One chapter a minute over 180 s starts at 0, 60 and 120; the end of the movie does not start
    // another.
    movie->SetChapterMinutes(1);
    struct Case {
        uint32_t format;
        const char* name;
    };
    // The MPEG-4 kinds get their caption track after the writer, in the file it wrote.
    for (const Case& c : {Case{Code("MooV"), "talk-out.mov"}, Case{Code("mpg4"), "talk-out.mp4"},
                          Case{Code("iPod"), "talk-out.m4v"}}) {
        const fs::path target = fFolder / c.name;
        // An older file of that name is replaced by the whole new one.
        WriteText(target, "old");
        Export(*asset, c.format, target);
        EXPECT_EQ(Probe(target, "chapter=start_time"),
                  "start_time=0.000000\nstart_time=60.000000\nstart_time=120.000000\n")
            << c.name;
        EXPECT_EQ(Probe(target, "stream=codec_name", "s"), "codec_name=eia_608\n") << c.name;
        // The outside atom reader takes the MPEG-4 kinds only.
        if (c.format != Code("MooV")) {
            const std::string atoms =
                ShellOutput("AtomicParsley " + Quoted(target.string()) + " -T | grep -v '^ '");
            // A missing mdat would give npos and satisfy the comparison below, so it has to be
            // found first.
            ASSERT_NE(atoms.find("Atom mdat @"), std::string::npos) << atoms;
            EXPECT_LT(atoms.find("Atom moov @"), atoms.find("Atom mdat @")) << c.name << "\n" << atoms;
        }
        const double duration = std::stod(Probe(target, "format=duration").substr(9));
        EXPECT_NEAR(duration, 180.0, 0.1) << c.name;
        // The outputs of earlier rounds are still in the folder, so all three names are listed in
        // each round.
        EXPECT_EQ(Others({source, fFolder / "talk.scc", fFolder / "talk-out.mov", fFolder / "talk-out.mp4",
                          fFolder / "talk-out.m4v"}),
                  std::vector<std::string>{})
            << c.name;
        // The outside decoder reads the text of the caption file back.
        const std::string text = ShellOutput("ffmpeg -v error -i " + Quoted(target.string()) +
                                             " -map 0:s -c:s text -f rawvideo -");
        EXPECT_NE(text.find("HELLO"), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find("BYE"), std::string::npos) << c.name << "\n" << text;
        // The outside reader gives each line-21 pair as a field-one triplet (0xfc and the pair), packet
        // by packet at its time.
        const std::string packets = ShellOutput("ffprobe -v error -select_streams s -show_packets "
                                                "-show_data -of default=nw=1 " +
                                                Quoted(target.string()));
        std::string pairs;
        std::string hex;
        const auto flush = [&] {
            // Three bytes are six hex digits: the marker and the pair. A triplet with another
            // marker becomes "?", which shows in the compared text instead of being lost.
            for (size_t i = 0; i + 6 <= hex.size(); i += 6)
                pairs += hex.compare(i, 2, "fc") == 0 ? hex.substr(i + 2, 4) : "?";
            hex.clear();
        };
        // Collects the packets into one text, "time:pairs time:pairs". A packet's data lines
        // follow its time, so the hex digits gathered so far are written out when the next time
        // appears, and once more after the last line.
        std::istringstream lines(packets);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("pts_time=", 0) == 0) {
                flush();
                pairs += (pairs.empty() ? "" : " ") + line.substr(9) + ":";
            } else if (line.size() > 10 && line[8] == ':') {
                // A data line is an eight-digit offset and a colon, then hex digits up to column
                // 50, then the same bytes as text. The cut leaves that text out, as its letters a
                // to f would pass for hex digits.
                for (char ch : line.substr(10, 40))
                    if (std::isxdigit(static_cast<unsigned char>(ch)))
                        hex += ch;
            }
        }
        flush();
        // A lead of null pairs up to the first caption carries no text.
        if (pairs.rfind("0.000000:8080 ", 0) == 0)
            pairs.erase(0, 14);
        // Caption time codes count frames of 29.97 a second: 00:00:01:00 is 30 frames, 1.001 s.
        EXPECT_EQ(pairs, "1.001000:9420942094ae94ae9452945297a197a1c8454c4c4f80942f942f 3.003000:942c942c "
                         "90.090000:9420942094ae94ae94529452c2d94580942f942f")
            << c.name << "\n"
            << packets;
    }
}

TEST_F(QTExportTest, ACancelOrAFailureLeavesTheOldTargetAndNoNewFile)
{
    const fs::path source = fFolder / "clip.mov";
    // Twenty seconds, long enough for the export to be still running when the later stops come.
    MakeMovie(source, "320x240", "25", 20.0, "4/3", true);
    auto asset = Asset(source);
    const fs::path target = fFolder / "clip.mp4";
    WriteText(target, "the older export");
    // Reports come at most every 50 ms, so the later stops land while pictures are being encoded.
    for (const int reports : {1, 2, 4}) {
        CancelAt cancel(reports);
        EXPECT_EQ(ErrorOf([&] { Export(*asset, Code("mpg4"), target, &cancel); }), kErrUserCanceled)
            << reports;
        // The old file must survive at each stopping point, so a new export may take the target's
        // name only after it is complete.
        EXPECT_EQ(ReadText(target), "the older export");
        EXPECT_EQ(Others({source, target}), std::vector<std::string>{});
    }
    // The source itself as the target is refused before a byte is written.
    const auto before = fs::file_size(source);
    EXPECT_NE(ErrorOf([&] { Export(*asset, Code("mpg4"), source); }), 0);
    EXPECT_EQ(fs::file_size(source), before);
}

TEST_F(QTExportTest, AFullDiskGivesTheFreeSpaceErrorAndNoPartialFile)
{
    const fs::path source = fFolder / "clip.mov";
    MakeMovie(source, "640x480", "25", 6.0, "4/3", true);
    auto asset = Asset(source);
    const fs::path small = fFolder / "small";
    fs::create_directory(small);
    // Mounting needs rights that an ordinary user lacks; without them the test is skipped. 64 KB
    // is far less than six seconds of this movie need.
    if (Shell("mount -t tmpfs -o size=64k tmpfs " + Quoted(small.string())).status != 0)
        GTEST_SKIP() << "no small file system to fill";
    // An older export of the same name stays as it was.
    const fs::path target = small / "clip.mp4";
    WriteText(target, "the older export");
    // Error, message, file names and old content are all collected before the volume is unmounted,
    // because the folder no longer shows them afterwards. The checks come last, so a failed one
    // does not leave the volume mounted.
    int32_t error = 0;
    std::string message;
    try {
        Export(*asset, Code("mpg4"), target);
    } catch (const LException& failure) {
        error = failure.GetErrorCode();
        message = failure.GetErrorString().UTF8();
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(small))
        names.push_back(entry.path().filename().string());
    const std::string kept = ReadText(target);
    Shell("umount " + Quoted(small.string()));
    EXPECT_EQ(error, kErrDiskFull);
    EXPECT_EQ(names, std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(kept, "the older export");
    // The message names the full volume (the file system mounted on "small").
    EXPECT_NE(message.find("not enough space on the volume \"small\""), std::string::npos) << message;
}

TEST(QTExportRules, HeaderRoomAnd3GPPBrandFollowTheirRules)
{
    // One minute at 90,000 ticks a second, with 29.97 pictures (given in thousandths) and 48,000
    // samples a second. The result is a whole number of kilobytes: 74 * 1024.
    EXPECT_EQ(CQTExportThread::GetHeaderSize(60 * 90000, 29970, 48000), 75776);
    EXPECT_EQ(CQTExportThread::ThumbnailPath("/a/Clip.MP4"), "/a/Clip.THM");
    TempFolder folder;
    const fs::path file = folder / "phone.3gp";
    // A 24-byte file type with major brand "mmp4", version 0 and the compatible brands "mmp4" and
    // "3gp4", followed by an empty "free" atom that must stay untouched.
    const uint8_t mmp4[32] = {0,   0,   0,   24,  'f', 't', 'y', 'p', 'm', 'm', 'p', '4', 0,   0,   0,   0,
                              'm', 'm', 'p', '4', '3', 'g', 'p', '4', 0,   0,   0,   8,   'f', 'r', 'e', 'e'};
    // The unnamed stream is closed at the end of this statement, so the bytes are on file before
    // the fix-up opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(mmp4), 32);
    ASSERT_EQ(CQTExportThread::Fixup3GPFileType(file.string()), 0);
    // In the result the major brand and the first compatible one read "3gp5" and the version is
    // 0x100. The size of 24, the "3gp4" entry and the "free" atom are as before, so nothing in the
    // file moves.
    EXPECT_EQ(ShellOutput("xxd -p -c 32 -l 32 " + Quoted(file.string())),
              "0000001866747970336770350000010033677035336770340000000866726565\n");
    EXPECT_EQ(CQTExportThread::Fixup3GPFileType((folder / "missing").string()), kErrFileNotFound);
}

TEST(QTExportRules, TheFormatMenuFollowsTheDeviceResolution)
{
    const auto table = VeskoExportSettings::GetFormatTable();
    ASSERT_EQ(table.size(), 30u);
    // The resolution is shared by the whole process, so it is saved here and put back below;
    // otherwise later tests would see another "iPod" line.
    const int32_t before = VeskoExportSettings::GetIPodResolution();
    VeskoExportSettings::SetIPodSubType(2);
    EXPECT_EQ(VeskoExportSettings::GetIPodResolution(), 1);
    EXPECT_EQ(VeskoExportSettings::FindFormatEntry(Code("iPod")), 3);
    EXPECT_EQ(VeskoExportSettings::FindFormatEntry(Code("iPdM")), 5);
    VeskoExportSettings::SetIPodSubType(0);  // not an iPod line: nothing changes
    EXPECT_EQ(VeskoExportSettings::GetIPodResolution(), 1);
    VeskoExportSettings::SetIPodSubType(1);
    EXPECT_EQ(VeskoExportSettings::FindFormatEntry(Code("iPod")), 2);
    VeskoExportSettings::SetIPodResolution(before);

    EXPECT_EQ(VeskoExportSettings::GetExtensionForFormat(Code("PSP ")).UTF8(), ".MP4");
    EXPECT_EQ(VeskoExportSettings::GetExtensionForFormat(Code("Dvc+")).UTF8(), ".dv");
    // A format without a line takes the first line's extension.
    EXPECT_EQ(VeskoExportSettings::GetExtensionForFormat(Code("zzzz")).UTF8(), ".m4v");
    // A search can fail and answer -1, whereas the extension lookup above falls back to the first
    // line. Callers of the search have to check its result before using it as an index.
    EXPECT_EQ(VeskoExportSettings::FindFormatEntry(0), -1);
    // Formats with no writer here are refused with a reason; the sound files are always there.
    TCFString reason;
    EXPECT_FALSE(VeskoExportSettings::IsFormatAvailable(Code("HD72"), &reason));
    EXPECT_FALSE(reason.UTF8().empty());
    EXPECT_TRUE(VeskoExportSettings::IsFormatAvailable(Code("oggv")));
    EXPECT_EQ(VeskoExportSettings::IsFormatAvailable(Code("h264")), CQTExporter::H264Available());
}

TEST(QTExportRules, DefaultDimensionsKeepTheDisplayAspect)
{
    VeskoSourceInfo wide;
    wide.width = 720;
    wide.height = 480;
    // 27/32, the height of a pixel relative to its width turned the way GetDefaultDimensions
    // expects it: 480 * 0.84375 = 405 lines for 720 columns, which is 16:9.
    wide.pixelRatio = 0.84375;
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_NEAR(VeskoExportSettings::GetDefaultDimensions(wide, 0, 0, &w, &h), 16.0 / 9.0, 1e-3);
    // With limits of 0 the source's width is kept. The exact height would be 405, and the result
    // is the even number below it.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(720, 404));
    VeskoExportSettings::GetDefaultDimensions(wide, 640, 480, &w, &h);
    // A box of 640x480 is filled in width: 640 * 9 / 16 = 360, which is even already.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 360));
}

}  // namespace

namespace {

// A file that fills up after `room` bytes, as a full disk does, and counts what still comes after.
class FillingSink : public platform::media::ExportByteSink {
public:
    explicit FillingSink(int64_t room) : fRoom(room) {}
    // The room is measured by where a write ends, not by a running total, so going back to rewrite
    // a header costs nothing. A write that ends exactly at the room is accepted; one that crosses
    // it is refused whole, and from then on every write is refused and counted. The bytes
    // themselves are not kept.
    int32_t Write(std::span<const uint8_t> data, int64_t offset) override
    {
        if (fFull) {
            ++fAfterFull;
            return kErrDiskFull;
        }
        if (offset + int64_t(data.size()) > fRoom) {
            fFull = true;
            return kErrDiskFull;
        }
        return 0;
    }
    // Read by the test after the component is gone; anything above 0 means the component went on
    // writing after it had been told the disk was full.
    int fAfterFull = 0;

private:
    int64_t fRoom = 0;
    bool fFull = false;
};

TEST(MovieExportComponentRules, AFullSinkEndsTheFileWithItsOwnErrorAndNothingMoreIsWritten)
{
    using namespace platform::media;
    for (const ExportContainerKind kind : {ExportContainerKind::kMP4, ExportContainerKind::kDV}) {
        ExportComponentSettings settings;
        settings.container = kind;
        const bool dv = kind == ExportContainerKind::kDV;
        // Both kinds are sure to overrun the sink: 120 pictures at 4 Mbit/s come to about 2 MB,
        // and DV has a fixed size per picture, so it is given no bit rate.
        settings.video = {.codec = dv ? ExportVideoCodec::kDV : ExportVideoCodec::kMPEG4,
                          .width = 720,
                          .height = 480,
                          .frameRate = 29970,
                          .bitRate = dv ? 0 : 4000000};
        settings.audio = {.codec = dv ? ExportAudioCodec::kPCM : ExportAudioCodec::kAAC,
                          .sampleRate = 48000,
                          .channels = 2};
        // Declared before the component, which writes to it, and so destroyed after it.
        FillingSink sink(200000);
        std::unique_ptr<MovieExportComponent> component;
        ASSERT_EQ(MovieExportComponent::Open(settings, sink, component), 0);
        // Pictures of grain, which no encoder squeezes below the room.
        std::vector<uint8_t> picture(size_t(component->GetPictureBytes()));
        // 48,000 / 29.97 is about 1,601 frames of sound for each picture, at four bytes a frame
        // for 16-bit stereo.
        std::vector<uint8_t> samples(1601 * 4, 0);
        // A fixed seed gives the same grain on every run. The bytes below are taken from the top
        // of the generator's state, where its values vary best.
        uint32_t seed = 7;
        int32_t failure = 0;
        for (int frame = 0; frame < 120 && failure == 0; ++frame) {
            for (uint8_t& byte : picture)
                byte = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
            failure = component->PutPicture(picture);
            if (failure == 0)
                failure = component->PutSamples(samples, 1601);
        }
        // An encoder may hold data back, so the full sink may show only when the rest is written
        // out by Finish.
        if (failure == 0)
            failure = component->Finish();
        EXPECT_EQ(failure, kErrDiskFull) << int(kind);
        // Once full, the file is not finished: the next steps answer the same and write nothing.
        EXPECT_EQ(component->Finish(), kErrDiskFull) << int(kind);
        // The component is destroyed before the count is read, so that writes from its destructor
        // would be counted too.
        component.reset();
        EXPECT_EQ(sink.fAfterFull, 0) << int(kind);
    }
}

}  // namespace

namespace {

// The component's bytes straight into a file, as the exporters' own sinks put them.
class PlainFileSink : public platform::media::ExportByteSink {
public:
    explicit PlainFileSink(const fs::path& file) : fOut(file, std::ios::binary | std::ios::trunc) {}
    // Seeks before each write, because a component may return to an earlier offset to fill in
    // sizes. A stream that has failed stays failed, so each later write answers kErrIO as well.
    int32_t Write(std::span<const uint8_t> data, int64_t offset) override
    {
        fOut.seekp(offset);
        fOut.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return fOut ? 0 : kErrIO;
    }

private:
    std::ofstream fOut;
};

TEST(MovieExportComponentRules, TheOtherContainersCarryTheirCodecsAndTags)
{
    using namespace platform::media;
    TempFolder folder;
    struct Case {
        const char* name;
        ExportContainerKind container;
        ExportVideoCodec video;
        uint32_t tag;
        ExportAudioCodec audio;
        const char* expected;
    };
    const Case cases[] = {
        // The DivX kind: MPEG-4 pictures under their player's tag, with MP3 sound.
        {"divx.avi", ExportContainerKind::kAVI, ExportVideoCodec::kMPEG4, Code("DX50"),
         ExportAudioCodec::kMP3,
         "codec_name=mpeg4\ncodec_tag_string=DX50\ncodec_name=mp3\ncodec_tag_string=U[0][0][0]\n"},
        {"sound.ogg", ExportContainerKind::kOgg, ExportVideoCodec::kNone, 0, ExportAudioCodec::kVorbis,
         "codec_name=vorbis\ncodec_tag_string=[0][0][0][0]\n"},
        {"lossless.ogg", ExportContainerKind::kOgg, ExportVideoCodec::kNone, 0, ExportAudioCodec::kFLAC,
         "codec_name=flac\ncodec_tag_string=[0][0][0][0]\n"},
    };
    for (const Case& c : cases) {
        ExportComponentSettings settings;
        settings.container = c.container;
        // For the sound files the video settings stay at their defaults, and the loop below asks
        // HasVideo before it puts a picture. The frame rate is in thousandths: 25000 is 25 a
        // second.
        if (c.video != ExportVideoCodec::kNone)
            settings.video = {
                .codec = c.video, .width = 320, .height = 240, .frameRate = 25000, .codecTag = c.tag};
        settings.audio = {.codec = c.audio, .sampleRate = 44100, .channels = 2, .bitRate = 128000};
        const fs::path file = folder / c.name;
        {
            // The block ends the component first and then the sink, which closes the file before
            // ffprobe opens it.
            PlainFileSink sink(file);
            std::unique_ptr<MovieExportComponent> component;
            ASSERT_EQ(MovieExportComponent::Open(settings, sink, component), 0) << c.name;
            // The size is held at 0 or above, since a negative number turned into size_t would ask
            // for an enormous buffer when there are no pictures.
            std::vector<uint8_t> picture(size_t(std::max(component->GetPictureBytes(), 0)), 128);
            // 44,100 / 25 = 1,764 frames of sound for each picture, so 25 rounds make exactly the
            // one second checked at the end.
            std::vector<uint8_t> samples(1764 * 4);
            // Samples are stored low byte first, so i + 1 is the high byte. It runs from 0 to 63,
            // which gives values up to 63 * 256 = 16,128, about half of full scale.
            for (size_t i = 0; i + 1 < samples.size(); i += 2)
                samples[i + 1] = uint8_t((i / 2) % 64);  // a saw in the high bytes
            for (int frame = 0; frame < 25; ++frame) {
                if (component->HasVideo()) {
                    ASSERT_EQ(component->PutPicture(picture), 0) << c.name;
                }
                ASSERT_EQ(component->PutSamples(samples, 1764), 0) << c.name;
            }
            ASSERT_EQ(component->Finish(), 0) << c.name;
        }
        EXPECT_EQ(ShellOutput(
                      "ffprobe -v error -show_entries stream=codec_name,codec_tag_string -of default=nw=1 " +
                      Quoted(file.string())),
                  c.expected)
            << c.name;
        const double duration = std::stod(ShellOutput(
            "ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file.string())));
        EXPECT_NEAR(duration, 1.0, 0.05) << c.name;
    }
}

}  // namespace
