// Streams made by outside encoders, re-quantised, and judged by an outside decoder.
#include "dvdengine/requant/CController.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace dvdengine {
namespace {

struct StreamKind {
    const char* name;
    const char* command;  // writes the elementary stream to $OUT
};

const char kSource[] =
    "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25:duration=2 -vf noise=alls=12:allf=t ";
const std::string kMatrix =
    "8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,"
    "22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,255";

const StreamKind kKinds[] = {
    {"Mpeg2", "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -f mpeg2video"},
    {"Mpeg2Interlaced", "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -flags +ilme+ildct -top 1 -f mpeg2video"},
    {"Mpeg2AlternateScan", "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -alternate_scan 1 -f mpeg2video"},
    {"Mpeg2IntraVlc", "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -intra_vlc 1 -f mpeg2video"},
    {"Mpeg2NonLinear", "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -non_linear_quant 1 -qmax 28 -f mpeg2video"},
    {"Mpeg2Everything", "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -flags +ilme+ildct -alternate_scan 1 "
                        "-intra_vlc 1 -non_linear_quant 1 -qmax 28 "
                        "-f mpeg2video"},
    {"Mpeg2Matrices",
     "-c:v mpeg2video -g 12 -bf 2 -b:v 300k -intra_matrix MATRIX -inter_matrix MATRIX -f mpeg2video"},
    {"Mpeg1", "-c:v mpeg1video -g 12 -bf 2 -b:v 300k -f mpeg1video"},
    {"Mpeg2enc", "MPEG2ENC -f 3 -b 400 -g 6 -G 12"},
    {"Mpeg2encInterlaced", "MPEG2ENC -f 3 -b 400 -I 1 -g 6 -G 12"},
};

class TranscodeStream : public ::testing::TestWithParam<StreamKind> {
protected:
    void SetUp() override
    {
        std::string command = GetParam().command;
        for (size_t matrix; (matrix = command.find("MATRIX")) != std::string::npos;)
            command.replace(matrix, 6, kMatrix);
        const std::string source = (fFolder / "source.m2v").string();
        if (command.rfind("MPEG2ENC", 0) == 0)
            ShellOutput(std::string(kSource) + "-pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 " +
                        command.substr(8) + " -o " + Quoted(source));
        else
            ShellOutput(std::string(kSource) + command + " " + Quoted(source));
        fSource = ReadBytes(source);
        ASSERT_GT(fSource.size(), 1000u);
    }

    // Re-quantises the stream piece by piece as the re-muxer hands it over: each piece starts with a
    // sequence header.
    std::vector<uint8_t> Transcode(CController& controller)
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i + 3 < fSource.size(); ++i)
            if (fSource[i] == 0 && fSource[i + 1] == 0 && fSource[i + 2] == 1 && fSource[i + 3] == 0xB3)
                starts.push_back(i);
        EXPECT_FALSE(starts.empty());
        starts.push_back(fSource.size());
        std::vector<uint8_t> result;
        std::vector<uint8_t> buffer;
        for (size_t piece = 0; piece + 1 < starts.size(); ++piece) {
            const int64_t length = int64_t(starts[piece + 1] - starts[piece]);
            buffer.assign(size_t(length) * 2 + 1024, 0xEE);
            int64_t outLength = int64_t(buffer.size());
            const int32_t status =
                controller.TranscodeData(buffer.data(), fSource.data() + starts[piece], length, &outLength);
            EXPECT_EQ(status, kTranscodeOk) << "piece " << piece;
            if (status != kTranscodeOk)
                return {};
            result.insert(result.end(), buffer.begin(), buffer.begin() + outLength);
        }
        return result;
    }

    // The frame checksums of a strict decode, without the header; empty when the decoder found an error.
    std::string FrameMd5(const std::vector<uint8_t>& stream, const std::string& name,
                         std::string* errors = nullptr)
    {
        const auto file = fFolder / name;
        WriteBytes(file, stream);
        const ShellResult decoded = Shell("ffmpeg -v error -xerror -i " + Quoted(file.string()) +
                                          " -f framemd5 " + Quoted(file.string() + ".md5"));
        if (errors)
            *errors = decoded.output.substr(0, 400);
        if (decoded.status != 0)
            return {};
        std::istringstream lines(ReadText(file.string() + ".md5"));
        std::string frames;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                frames += line + "\n";
        return frames;
    }

    static int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

    double Psnr(const std::string& name)
    {
        const std::string output =
            ShellOutput("ffmpeg -v info -i " + Quoted((fFolder / name).string()) + " -i " +
                        Quoted((fFolder / "source.m2v").string()) + " -lavfi psnr -f null - 2>&1");
        std::smatch match;
        if (!std::regex_search(output, match, std::regex("average:([0-9.]+|inf)")))
            return 0;
        return match[1] == "inf" ? 99 : std::stod(match[1]);
    }

    TempFolder fFolder;
    std::vector<uint8_t> fSource;
};

TEST_P(TranscodeStream, WithoutChangesDecodesToTheSameFrames)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    ASSERT_NE(type, kMpegNone);
    CController controller;
    ASSERT_EQ(controller.CheckMedia(type), 0);
    ASSERT_EQ(controller.SetDefaultCodingLevels(), 0);
    controller.SetCodingLevelPFrame(0);
    controller.SetCodingLevelBFrame(0);
    const std::vector<uint8_t> result = Transcode(controller);
    ASSERT_FALSE(result.empty());
    const std::string expected = FrameMd5(fSource, "copy-of-source.m2v");
    EXPECT_GT(Lines(expected), 40);
    EXPECT_EQ(FrameMd5(result, "level0.m2v"), expected);
}

TEST_P(TranscodeStream, EveryCodingIndexDecodesCleanlyAndShrinks)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    ASSERT_NE(type, kMpegNone);
    const int frames = Lines(FrameMd5(fSource, "copy-of-source.m2v"));
    std::vector<size_t> sizes;
    for (int index = 0; index < CController::GetCodingTableSize(); ++index) {
        CController controller;
        ASSERT_EQ(controller.CheckMedia(type), 0);
        ASSERT_EQ(controller.SetDefaultCodingLevels(), 0);
        ASSERT_EQ(controller.SetCodingTableIndex(index), 0);
        const std::vector<uint8_t> result = Transcode(controller);
        ASSERT_FALSE(result.empty()) << "index " << index;
        const std::string name = "index" + std::to_string(index) + ".m2v";
        std::string errors;
        const std::string decoded = FrameMd5(result, name, &errors);
        ASSERT_FALSE(decoded.empty()) << "index " << index << ": " << errors;
        EXPECT_EQ(Lines(decoded), frames) << "index " << index;
        EXPECT_LE(result.size(), fSource.size() + fSource.size() / 50) << "index " << index;
        if (index == 8) {
            EXPECT_GT(Psnr(name), 24.0);
        }
        sizes.push_back(result.size());
    }
    EXPECT_LT(sizes[15], sizes[8]);
    EXPECT_LT(sizes[8], sizes[1]);
    EXPECT_LT(sizes[15], fSource.size() * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Encoders, TranscodeStream, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<StreamKind>& info) { return info.param.name; });

}  // namespace
}  // namespace dvdengine
