// AIFF-C files of the sound written to them, judged by ffmpeg and sox: the header states the format
// and the length after every flush, the samples are the bytes given, and the file is made new or not
// at all.
#include "audio/pipeline/CAIFFSoundOutputSocket.h"

#include "NumberedSound.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool HasSox()
{
    return Shell("command -v sox >/dev/null && command -v ffprobe >/dev/null").status == 0;
}

std::string Info(const std::string& path, const char* what)
{
    std::string out = ShellOutput("sox --i " + std::string(what) + " " + Quoted(path));
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace

TEST(AIFFOutput, FfmpegAndSoxReadTheFormatTheLengthAndTheSamplesWritten)
{
    if (!HasSox())
        GTEST_SKIP() << "needs sox and ffprobe";
    TempFolder folder;
    struct Case {
        CSampleType type;
        const char* raw;  // ffmpeg's name of the samples as stored
        bool sox;         // sox reads this compression code too
    };
    for (const Case& c :
         {Case{CSampleType::k16Bit, "s16le", true}, Case{CSampleType::kSwapped24Bit, "s24be", true},
          Case{CSampleType::kSwappedFloat32, "f32be", false}, Case{CSampleType::k8Bit, "s8", true}}) {
        const std::string path =
            (folder / (std::string("sound-") + std::to_string(int(c.type.type)) + ".aifc")).string();
        const CSoundTraits traits(c.type, 2, 44100);
        TRackPtr<CAIFFSoundOutputSocket> file(new CAIFFSoundOutputSocket(path, traits));
        std::vector<uint8_t> data(size_t(1000 * traits.GetTraitsFrameSize()));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 3);
        if (c.type == CSampleType::kSwappedFloat32) {
            for (size_t i = 0; i < data.size(); i += 4)  // numbers, not noise
                data[i] = 0x3E, data[i + 1] = 0x80;
        }
        const auto frames = [&] {
            return ShellOutput("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 " +
                               Quoted(path));
        };
        file->Write(data.data(), 600, CDataSocket::kCurrentPosition);
        file->Flush(false);
        EXPECT_EQ(frames(), "600\n") << c.type.GetName();  // the header follows the flush
        file->Write(data.data() + 600 * traits.GetTraitsFrameSize(), 400, 600);
        file->Finish();
        EXPECT_EQ(frames(), "1000\n") << c.type.GetName();
        EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=channels,sample_rate -of csv=p=0 " +
                              Quoted(path)),
                  "44100,2\n");
        const std::string raw = (folder / "raw").string();
        ASSERT_EQ(Shell("ffmpeg -v error -y -i " + Quoted(path) + " -f " + c.raw + " -c:a pcm_" + c.raw +
                        " " + Quoted(raw))
                      .status,
                  0);
        EXPECT_EQ(ReadBytes(raw), data) << c.type.GetName();
        if (c.sox) {
            EXPECT_EQ(Info(path, "-s"), "1000");
            EXPECT_EQ(Info(path, "-b"), std::to_string(c.type.GetSize() * 8));
            EXPECT_EQ(Info(path, "-c"), "2");
        }
    }

    // Pushed from a source, the file is finished when its socket goes.
    const std::string pushed = (folder / "pushed.aifc").string();
    {
        TRackPtr<CAIFFSoundOutputSocket> file(
            new CAIFFSoundOutputSocket(pushed, CSoundTraits(CSampleType::k16Bit, 1, 44100)));
        TRackPtr<NumberedSound>(new NumberedSound(1, 4410))->PushSoundTo(file, 0.5, 1000, nullptr);
    }
    EXPECT_EQ(Info(pushed, "-s"), "4410");
    EXPECT_EQ(fs::file_size(pushed), 60u + 2 * 4410);
}

TEST(AIFFOutput, TheFileIsMadeNewOrNotAtAll)
{
    TempFolder folder;
    const CSoundTraits traits(CSampleType::k16Bit, 2, 48000);
    const std::string existing = (folder / "existing.aifc").string();
    WriteText(existing, "keep me");
    EXPECT_EQ(ErrorOf([&] { CAIFFSoundOutputSocket(existing, traits); }), kErrDuplicateName);
    EXPECT_EQ(ReadText(existing), "keep me");

    // A link of the name is not followed into the file it names.
    const std::string link = (folder / "link.aifc").string();
    fs::create_symlink(existing, link);
    EXPECT_NE(ErrorOf([&] { CAIFFSoundOutputSocket(link, traits); }), 0);
    EXPECT_EQ(ReadText(existing), "keep me");

    // A sample type that AIFF-C cannot name leaves no file.
    const std::string wide = (folder / "wide.aifc").string();
    EXPECT_EQ(ErrorOf([&] { CAIFFSoundOutputSocket(wide, CSoundTraits(CSampleType::k24BitWide, 2, 48000)); }),
              CAIFFSoundOutputSocket::kErrNoCompressionCode);
    EXPECT_FALSE(fs::exists(wide));

    // Sound past what the header's sizes can state is refused instead of wrapping them.
    const std::string big = (folder / "big.aifc").string();
    TRackPtr<CAIFFSoundOutputSocket> file(new CAIFFSoundOutputSocket(big, traits));
    const std::vector<uint8_t> frames(4 * 16);
    EXPECT_EQ(ErrorOf([&] { file->Write(frames.data(), 16, CAIFFSoundOutputSocket::kMostDataBytes / 4); }),
              kErrFileTooLarge);
    file->Finish();
    EXPECT_EQ(fs::file_size(big), 60u);
    EXPECT_EQ(ErrorOf([&] { file->Write(frames.data(), 16, CDataSocket::kCurrentPosition); }),
              kErrFileNotOpen);
}
