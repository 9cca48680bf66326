// Streams made by outside encoders, re-quantised, and judged by an outside decoder.
#include "dvdengine/requant/CController.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <span>
#include <sstream>

namespace dvdengine {
namespace {

struct StreamKind {
    const char* name;
    const char* command;           // writes the elementary stream to $OUT
    const char* source = nullptr;  // the pictures, when not kSource's
};

const char kSource[] =
    "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25:duration=2 -vf noise=alls=12:allf=t ";
// Interlaced pictures whose fields are of 80 lines, five macroblock rows each: mpeg2enc codes 144 lines
// as progressive frames.
const char kFieldsSource[] = "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x160:rate=25:duration=2 "
                             "-vf noise=alls=12:allf=t,setfield=tff ";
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
    {"Mpeg2encInterlaced", "MPEG2ENC -f 3 -b 400 -I 1 -g 6 -G 12", kFieldsSource},
};

constexpr CController::LevelRule kRules[] = {CController::LevelRule::kPlain,
                                             CController::LevelRule::kRateDistortion};
const char* NameOf(CController::LevelRule rule)
{
    return rule == CController::LevelRule::kPlain ? "plain" : "by cost";
}

class TranscodeStream : public ::testing::TestWithParam<StreamKind> {
protected:
    void SetUp() override
    {
        std::string command = GetParam().command;
        for (size_t matrix; (matrix = command.find("MATRIX")) != std::string::npos;)
            command.replace(matrix, 6, kMatrix);
        const std::string source = (fFolder / "source.m2v").string();
        const std::string pictures = GetParam().source ? GetParam().source : kSource;
        if (command.rfind("MPEG2ENC", 0) == 0)
            ShellOutput(pictures + "-pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 " + command.substr(8) +
                        " -o " + Quoted(source));
        else
            ShellOutput(pictures + command + " " + Quoted(source));
        fSource = ReadBytes(source);
        ASSERT_GT(fSource.size(), 1000u);
    }

    // Re-quantises the stream piece by piece as the re-muxer hands it over: each piece starts with a
    // sequence header.
    struct Piece {
        size_t start = 0;
        size_t length = 0;
    };
    // The stream cut before each sequence header, as the re-muxer hands it over.
    std::vector<Piece> Pieces() const
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i + 3 < fSource.size(); ++i)
            if (fSource[i] == 0 && fSource[i + 1] == 0 && fSource[i + 2] == 1 && fSource[i + 3] == 0xB3)
                starts.push_back(i);
        starts.push_back(fSource.size());
        std::vector<Piece> pieces;
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            pieces.push_back({starts[i], starts[i + 1] - starts[i]});
        return pieces;
    }

    // Re-quantises the stream piece by piece with one controller.
    std::vector<uint8_t> Transcode(CController& controller)
    {
        const std::vector<Piece> pieces = Pieces();
        EXPECT_FALSE(pieces.empty());
        std::vector<uint8_t> result;
        std::vector<uint8_t> buffer;
        for (size_t i = 0; i < pieces.size(); ++i) {
            buffer.assign(pieces[i].length * 2 + 1024, 0xEE);
            int64_t outLength = int64_t(buffer.size());
            const int32_t status = controller.TranscodeData(buffer.data(), fSource.data() + pieces[i].start,
                                                            int64_t(pieces[i].length), &outLength);
            EXPECT_EQ(status, kTranscodeOk) << "piece " << i;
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
    for (const CController::LevelRule rule : kRules) {
        const bool plain = rule == CController::LevelRule::kPlain;
        std::vector<size_t> sizes;
        for (int index = 0; index < CController::GetCodingTableSize(); ++index) {
            const std::string where = std::string(NameOf(rule)) + ", index " + std::to_string(index);
            CController controller;
            ASSERT_EQ(controller.CheckMedia(type), 0);
            ASSERT_EQ(controller.SetDefaultCodingLevels(), 0);
            controller.SetLevelRule(rule);
            ASSERT_EQ(controller.SetCodingTableIndex(index), 0);
            const std::vector<uint8_t> result = Transcode(controller);
            ASSERT_FALSE(result.empty()) << where;
            const std::string name = std::string(plain ? "index" : "chosen") + std::to_string(index) + ".m2v";
            std::string errors;
            const std::string decoded = FrameMd5(result, name, &errors);
            ASSERT_FALSE(decoded.empty()) << where << ": " << errors;
            EXPECT_EQ(Lines(decoded), frames) << where;
            EXPECT_LE(result.size(), fSource.size() + fSource.size() / 50) << where;
            // Close to the source where only the intra matrices change, still recognisable at the
            // strongest; levels chosen by cost, which drop what costs more than it is worth, are
            // recognisable at every index.
            if (index == 0 || index == 8 || index == 15 || !plain) {
                const double psnr = Psnr(name);
                EXPECT_GT(psnr, !plain ? 20.0 : (index == 0 ? 28.0 : (index == 8 ? 24.0 : 20.0))) << where;
            }
            sizes.push_back(result.size());
        }
        EXPECT_LT(sizes[15], sizes[8]) << NameOf(rule);
        EXPECT_LT(sizes[15], fSource.size() * 3 / 4) << NameOf(rule);
        // A stream of P pictures in long chains has its drift followed by cost, and the middle indexes
        // spend on its P pictures much of what they take from its I pictures.
        if (plain) {
            EXPECT_LT(sizes[8], sizes[1]);
        }
    }
}

// The pieces between two sequence headers do not depend on each other: each can go to a controller of
// its own, on a thread of its own, with the same result.
TEST_P(TranscodeStream, PiecesAreIndependent)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    CController whole;
    ASSERT_EQ(whole.CheckMedia(type), 0);
    whole.SetDefaultCodingLevels();
    ASSERT_EQ(whole.SetCodingTableIndex(9), 0);
    const std::vector<uint8_t> expected = Transcode(whole);
    std::vector<uint8_t> pieces;
    for (const Piece& piece : Pieces()) {
        CController own;
        ASSERT_EQ(own.CheckMedia(type), 0);
        own.SetDefaultCodingLevels();
        ASSERT_EQ(own.SetCodingTableIndex(9), 0);
        std::vector<uint8_t> out(piece.length * 2 + 1024);
        int64_t length = int64_t(out.size());
        ASSERT_EQ(own.TranscodeData(out.data(), fSource.data() + piece.start, int64_t(piece.length), &length),
                  0);
        pieces.insert(pieces.end(), out.begin(), out.begin() + length);
    }
    EXPECT_EQ(pieces, expected);
}

// The shrink measure re-quantises each piece at every index from one parse of it: the tape's pieces
// must be the very bytes of pieces parsed afresh, at every index, and a tape handed other bytes (here the
// piece with a slice damaged) must read them itself.
TEST_P(TranscodeStream, APieceReplayedFromItsTapeIsThePieceParsedAgain)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    ASSERT_NE(type, kMpegNone);
    const auto transcode = [&](const uint8_t* data, size_t length, int index, MacroblockTape* tape) {
        CController controller;
        EXPECT_EQ(controller.CheckMedia(type), 0);
        EXPECT_EQ(controller.SetCodingTableIndex(index), 0);
        controller.UseTape(tape);
        std::vector<uint8_t> out(length * 2 + 1024);
        int64_t written = int64_t(out.size());
        const int32_t status = controller.TranscodeData(out.data(), data, int64_t(length), &written);
        out.resize(status == kTranscodeOk ? size_t(written) : 0);
        return std::make_pair(status, out);
    };
    // A tape without a limit holds every macroblock; one of a few kilobytes the first dozens, and the
    // rest is parsed at every pass.
    constexpr size_t kSmall = 4096;
    for (const size_t limit : {SIZE_MAX, kSmall}) {
        size_t kept = 0;
        for (const Piece& piece : Pieces()) {
            const uint8_t* data = fSource.data() + piece.start;
            MacroblockTape tape;
            tape.SetLimit(limit);
            for (int index = 1; index < CController::GetCodingTableSize(); ++index) {
                const auto taped = transcode(data, piece.length, index, &tape);
                const auto fresh = transcode(data, piece.length, index, nullptr);
                ASSERT_EQ(taped.first, kTranscodeOk) << "piece at " << piece.start << ", index " << index;
                ASSERT_EQ(taped, fresh)
                    << "piece at " << piece.start << ", index " << index << ", limit " << limit;
            }
            kept += tape.Macroblocks();
            // Every pass after the first took every macroblock from a tape that holds them all.
            if (limit == SIZE_MAX)
                EXPECT_EQ(tape.Replays(), CController::GetCodingTableSize() - 2);
            else
                EXPECT_EQ(tape.Replays(), 0);

            std::vector<uint8_t> damaged(data, data + piece.length);
            for (size_t at = damaged.size() / 2; at < damaged.size() / 2 + 16; ++at)
                damaged[at] ^= 0x5A;
            const int replays = tape.Replays();
            EXPECT_EQ(transcode(damaged.data(), damaged.size(), 9, &tape),
                      transcode(damaged.data(), damaged.size(), 9, nullptr));
            EXPECT_EQ(tape.Replays(), replays);
        }
        // A piece of 176x144 pictures holds 99 macroblocks a picture, fewer where B pictures skip some.
        if (limit == SIZE_MAX)
            EXPECT_GT(kept, 40u * 50u);
        else
            EXPECT_LT(kept, Pieces().size() * kSmall / 24);
    }
}

// The shrink measure counts each index's size without writing it: the count must be the bytes the
// writer writes, piece after piece with the picture state carried on, at every index, whether the
// macroblocks are parsed or replayed from a tape; and a count held to a limit stops exactly where a
// buffer of that size would overflow.
TEST_P(TranscodeStream, ACountIsTheBytesTheWriterWrites)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    ASSERT_NE(type, kMpegNone);
    const std::vector<Piece> pieces = Pieces();
    ASSERT_FALSE(pieces.empty());
    for (const CController::LevelRule rule : kRules) {
        const auto made = [&](int index, MacroblockTape* tape) {
            auto controller = std::make_unique<CController>();
            EXPECT_EQ(controller->CheckMedia(type), 0);
            controller->SetLevelRule(rule);
            EXPECT_EQ(controller->SetCodingTableIndex(index), 0);
            controller->UseTape(tape);
            return controller;
        };
        std::vector<MacroblockTape> tapes(pieces.size());
        std::vector<uint8_t> out;
        for (int index = 0; index < CController::GetCodingTableSize(); ++index) {
            SCOPED_TRACE(NameOf(rule));
            const auto writer = made(index, nullptr);
            const auto counter = made(index, nullptr);
            const auto limited = made(index, nullptr);
            for (size_t i = 0; i < pieces.size(); ++i) {
                const uint8_t* data = fSource.data() + pieces[i].start;
                const int64_t length = int64_t(pieces[i].length);
                out.assign(pieces[i].length * 2 + 1024, 0);
                int64_t written = int64_t(out.size());
                std::vector<StartCodeAt> writtenCodes;
                ASSERT_EQ(writer->TranscodeData(out.data(), data, length, &written, &writtenCodes),
                          kTranscodeOk);

                int64_t counted = INT64_MAX;
                std::vector<StartCodeAt> codes;
                ASSERT_EQ(counter->CountData(data, length, &counted, &codes), kTranscodeOk);
                EXPECT_EQ(counted, written) << "piece " << i << ", index " << index;
                // The start codes noted are those of the output, each with the header after it as its input's
                // start code has it, as far as the packing reads it.
                std::vector<int64_t> found, noted;
                for (size_t at = 0; at + 3 < size_t(written); ++at)
                    if (out[at] == 0 && out[at + 1] == 0 && out[at + 2] == 1)
                        found.push_back(int64_t(at));
                for (const StartCodeAt& code : codes) {
                    noted.push_back(code.output);
                    // A slice's quantiser, after its code, is the new one.
                    const bool slice = data[code.input + 3] >= 0x01 && data[code.input + 3] <= 0xAF;
                    for (int64_t k = 3; k < (slice ? 4 : 9) && code.output + k < written; ++k)
                        ASSERT_EQ(out[size_t(code.output + k)], data[code.input + k])
                            << "piece " << i << ", index " << index << ", start code at " << code.output;
                }
                EXPECT_EQ(noted, found) << "piece " << i << ", index " << index;
                // The writer notes the very codes the count does, so that the new video is packed by them
                // too.
                ASSERT_EQ(writtenCodes.size(), codes.size()) << "piece " << i << ", index " << index;
                for (size_t c = 0; c < codes.size(); ++c) {
                    EXPECT_EQ(writtenCodes[c].output, codes[c].output) << "piece " << i << ", code " << c;
                    EXPECT_EQ(writtenCodes[c].input, codes[c].input) << "piece " << i << ", code " << c;
                }
                // Every start code of the source that times its pictures was read and written for, so that
                // their stamps are found from the codes noted: each is noted once or more, in order.
                const auto times = [](uint8_t code) {
                    return code <= 0xAF || code == 0xB3 || code == 0xB5 || code == 0xB7 || code == 0xB8;
                };
                std::vector<int64_t> timing, read;
                for (size_t at = 0; at + 3 < pieces[i].length; ++at)
                    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && times(data[at + 3]))
                        timing.push_back(int64_t(at));
                for (const StartCodeAt& code : codes)
                    if ((read.empty() || read.back() != code.input) && times(data[code.input + 3]))
                        read.push_back(code.input);
                EXPECT_EQ(read, timing) << "piece " << i << ", index " << index;
                // The measure's own way: each piece on a tape of its own, replayed at every index after the
                // first, by a controller that starts with the piece.
                int64_t replayed = INT64_MAX;
                ASSERT_EQ(made(index, &tapes[i])->CountData(data, length, &replayed), kTranscodeOk);
                EXPECT_EQ(replayed, written) << "piece " << i << ", index " << index << " from its tape";

                // One byte short of the size does not fit; the limited counter then carries on with the
                // next piece as the writer does after a piece too large for its buffer.
                int64_t shortOfIt = written - 1;
                EXPECT_EQ(limited->CountData(data, length, &shortOfIt), kTranscodeOutputFull);
                std::vector<uint8_t> small(size_t(written - 1));
                int64_t room = int64_t(small.size());
                EXPECT_EQ(made(index, nullptr)->TranscodeData(small.data(), data, length, &room),
                          kTranscodeOutputFull);
            }
        }
        for (const MacroblockTape& tape : tapes)
            EXPECT_EQ(tape.Replays(), CController::GetCodingTableSize() - 1);
    }
}

// Where levels are chosen by cost, what each re-quantised reference passes on to the pictures that
// predict from it is followed sample by sample: at the end of the first GOP, the error the compensator
// holds for its newest reference picture is what an outside decoder of the copy is off by in that
// picture, to within the rounding that the decoder's prediction does and the compensator's does not. The
// kinds cover frame and field prediction, field DCT, the scans, tables and matrices, and P pictures in
// long chains. A prediction with no vectors, for one, is off by three quarters of the error.
TEST_P(TranscodeStream, TheDriftFollowedIsWhatTheCopysDecoderIsOffBy)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    if (type != kMpeg2)
        GTEST_SKIP() << "MPEG-1 keeps the plain rule";
    const Piece first = Pieces().front();
    CController controller;
    ASSERT_EQ(controller.CheckMedia(type), 0);
    controller.SetLevelRule(CController::LevelRule::kRateDistortion);
    ASSERT_EQ(controller.SetCodingTableIndex(9), 0);
    std::vector<uint8_t> copy(first.length * 2 + 1024);
    int64_t written = int64_t(copy.size());
    ASSERT_EQ(
        controller.TranscodeData(copy.data(), fSource.data() + first.start, int64_t(first.length), &written),
        kTranscodeOk);
    copy.resize(size_t(written));
    int width = 0;
    const std::span<const int8_t> followed = controller.Drift().NewestReferenceError(0, &width);
    ASSERT_FALSE(followed.empty());

    const std::vector<uint8_t> source(fSource.begin() + long(first.start),
                                      fSource.begin() + long(first.start + first.length));
    WriteBytes(fFolder / "first.m2v", source);
    WriteBytes(fFolder / "first-copy.m2v", copy);
    const auto luminance = [&](const std::string& name) {
        ShellOutput("ffmpeg -v error -y -i " + Quoted((fFolder / name).string()) +
                    " -fps_mode passthrough -pix_fmt gray -f rawvideo " +
                    Quoted((fFolder / (name + ".y")).string()));
        return ReadBytes(fFolder / (name + ".y"));
    };
    const std::vector<uint8_t> theirs = luminance("first.m2v");
    const std::vector<uint8_t> ours = luminance("first-copy.m2v");
    ASSERT_EQ(theirs.size(), ours.size());
    // The last picture others predict from, in display order.
    std::istringstream types(ShellOutput("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " +
                                         Quoted((fFolder / "first.m2v").string())));
    int pictures = 0, reference = -1;
    for (std::string line; std::getline(types, line);) {
        if (line.empty() || std::string("IPB").find(line[0]) == std::string::npos)
            continue;  // the lines of a frame's side data
        if (line[0] != 'B')
            reference = pictures;
        ++pictures;
    }
    ASSERT_GT(reference, 0);
    int pictureWidth = 0, pictureHeight = 0;
    std::istringstream(ShellOutput("ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x " +
                                   Quoted((fFolder / "first.m2v").string()))) >>
        pictureWidth;
    pictureHeight = int(theirs.size() / size_t(pictures) / size_t(std::max(pictureWidth, 1)));
    ASSERT_GT(pictureWidth, 0);
    const size_t frameSize = size_t(pictureWidth * pictureHeight);
    ASSERT_EQ(theirs.size(), frameSize * size_t(pictures));
    double error = 0, mismatch = 0;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            const size_t at = size_t(reference) * frameSize + size_t(y * pictureWidth + x);
            const double off = double(theirs[at]) - double(ours[at]);
            error += off * off;
            const double left = off - double(followed[size_t(y * width + x)]) / 2;
            mismatch += left * left;
        }
    error = std::sqrt(error / double(frameSize));
    mismatch = std::sqrt(mismatch / double(frameSize));
    EXPECT_GT(error, 1.0) << "the copy's reference must differ for the drift to be followed";
    EXPECT_LT(mismatch, 0.3 * error) << "off by " << error << " a sample, followed to within " << mismatch;
}

// Where levels are chosen by cost, each macroblock also weighs the quantiser scales beside its picture's
// and takes the one whose bits and error cost least, sending its own code for it. ffmpeg codes a
// picture at one scale; the plain rule moves only a few macroblocks off it (the last of a slice that
// would lose everything, say). An outside decoder finds the copy by cost with macroblocks at other scales
// in many pictures, and more than twice as many as the plain rule moves.
TEST_P(TranscodeStream, MacroblocksTakeTheScaleBesideTheirPicturesThatCostsLeast)
{
    const std::string command = GetParam().command;
    if (CController::DetectMpegType(fSource.data(), int64_t(fSource.size())) != kMpeg2 ||
        command.rfind("MPEG2ENC", 0) == 0)
        GTEST_SKIP() << "a source of one scale a picture";
    // How many macroblocks are off the scale that most of their picture's have, as the decoder reports
    // the scales, and in how many pictures.
    struct Spread {
        int macroblocks = 0;
        int off = 0;
        int pictures = 0;
        int mixed = 0;
    };
    const auto spread = [&](const std::vector<uint8_t>& stream, const std::string& name) {
        WriteBytes(fFolder / name, stream);
        std::istringstream lines(ShellOutput("ffmpeg -loglevel debug -debug qp -i " +
                                             Quoted((fFolder / name).string()) + " -f null - 2>&1"));
        std::vector<std::vector<int>> pictures;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("New frame, type:") != std::string::npos) {
                pictures.emplace_back();
                continue;
            }
            const size_t end = line.find("] ");
            if (pictures.empty() || end == std::string::npos ||
                line.find_first_not_of(" 0123456789", end + 2) != std::string::npos)
                continue;
            // Two characters a macroblock, with no space between scales of two digits.
            const std::string row = line.substr(end + 2);
            for (size_t at = 0; at + 2 <= row.size(); at += 2)
                pictures.back().push_back(std::stoi(row.substr(at, 2)));
        }
        Spread result;
        for (const std::vector<int>& scales : pictures) {
            if (scales.empty())
                continue;
            std::map<int, int> counts;
            for (const int scale : scales)
                ++counts[scale];
            const int most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                 return a.second < b.second;
                             })->second;
            ++result.pictures;
            result.mixed += counts.size() > 1 ? 1 : 0;
            result.macroblocks += int(scales.size());
            result.off += int(scales.size()) - most;
        }
        return result;
    };
    const Spread source = spread(fSource, "source-scales.m2v");
    ASSERT_GT(source.pictures, 20);
    ASSERT_EQ(source.mixed, 0) << "ffmpeg's pictures are of one scale";
    Spread copied[2];
    for (const CController::LevelRule rule : kRules) {
        CController controller;
        ASSERT_EQ(controller.CheckMedia(kMpeg2), 0);
        controller.SetLevelRule(rule);
        ASSERT_EQ(controller.SetCodingTableIndex(9), 0);
        const std::vector<uint8_t> copy = Transcode(controller);
        ASSERT_FALSE(copy.empty());
        copied[rule == CController::LevelRule::kPlain ? 0 : 1] =
            spread(copy, std::string("scales-") + NameOf(rule) + ".m2v");
    }
    const Spread& plain = copied[0];
    const Spread& byCost = copied[1];
    ASSERT_EQ(byCost.pictures, source.pictures);
    EXPECT_GT(byCost.mixed, byCost.pictures / 3);
    EXPECT_GT(byCost.off, byCost.macroblocks / 10);
    EXPECT_GT(byCost.off, 2 * plain.off) << "plain: " << plain.off << " of " << plain.macroblocks;
}

// A short stream is blended picture by picture, each picture handed over on its own and by either of two
// controllers: one that continues from the controller that made the picture before takes the errors its
// references left, and the pictures come out as the sequence re-quantised whole. Without that each picture
// starts as if its references were the source's. The plain rule follows no errors and has none to take.
TEST_P(TranscodeStream, PicturesContinuedOneByOneAreTheSequenceReQuantisedWhole)
{
    const MPEGType type = CController::DetectMpegType(fSource.data(), int64_t(fSource.size()));
    if (type != kMpeg2)
        GTEST_SKIP() << "MPEG-1 keeps the plain rule";
    const Piece sequence = Pieces().front();
    const uint8_t* const data = fSource.data() + sequence.start;
    std::vector<size_t> starts{0};
    for (size_t i = 4; i + 3 < sequence.length; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0)
            starts.push_back(i);
    ASSERT_GE(starts.size(), 4u);
    starts.push_back(sequence.length);
    const auto make = [type](CController& controller, CController::LevelRule rule) {
        ASSERT_EQ(controller.CheckMedia(type), 0);
        controller.SetLevelRule(rule);
        ASSERT_EQ(controller.SetCodingTableIndex(11), 0);
    };
    const auto transcode = [](CController& controller, const uint8_t* in, size_t length,
                              std::vector<uint8_t>& into) {
        std::vector<uint8_t> out(length * 2 + 1024);
        int64_t written = int64_t(out.size());
        ASSERT_EQ(controller.TranscodeData(out.data(), in, int64_t(length), &written), kTranscodeOk);
        into.insert(into.end(), out.begin(), out.begin() + written);
    };
    CController whole;
    make(whole, CController::LevelRule::kRateDistortion);
    std::vector<uint8_t> expected;
    transcode(whole, data, sequence.length, expected);

    for (const bool continued : {true, false}) {
        CController controllers[2];
        for (CController& controller : controllers)
            make(controller, CController::LevelRule::kRateDistortion);
        std::vector<uint8_t> pictures;
        for (size_t n = 0; n + 1 < starts.size(); ++n) {
            // Each controller sees every picture, as a blend's two do, after the references of the one
            // whose picture the copy took before; the copy takes them in turn.
            if (n > 0 && continued) {
                EXPECT_TRUE(controllers[0].ContinueFrom(controllers[(n - 1) % 2]));
                EXPECT_TRUE(controllers[1].ContinueFrom(controllers[(n - 1) % 2]));
            }
            std::vector<uint8_t> made[2];
            for (int c = 0; c < 2; ++c)
                transcode(controllers[c], data + starts[n], starts[n + 1] - starts[n], made[c]);
            pictures.insert(pictures.end(), made[n % 2].begin(), made[n % 2].end());
        }
        if (continued) {
            EXPECT_EQ(pictures, expected);
        } else {
            EXPECT_NE(pictures, expected) << "pictures that start afresh must show what continuing changes";
        }
    }
    CController plain;
    make(plain, CController::LevelRule::kPlain);
    EXPECT_FALSE(plain.ContinueFrom(plain));
}

// The bytes of a stream's first picture, from its start code to the next start code of a picture, GOP,
// sequence header or sequence end; empty when there is none.
std::vector<uint8_t> FirstPicture(const std::vector<uint8_t>& stream)
{
    const auto codeAt = [&](size_t at) {
        return stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1 ? int(stream[at + 3]) : -1;
    };
    size_t start = 0;
    while (start + 4 <= stream.size() && codeAt(start) != 0x00)
        ++start;
    if (start + 4 > stream.size())
        return {};
    size_t end = start + 4;
    for (; end + 4 <= stream.size(); ++end) {
        const int code = codeAt(end);
        if (code == 0x00 || code == 0xB3 || code == 0xB7 || code == 0xB8)
            break;
    }
    return {stream.begin() + ptrdiff_t(start), stream.begin() + ptrdiff_t(std::min(end, stream.size()))};
}

// The coding tools of a picture's coding extension, as ffmpeg's MPEG-2 encoder takes them.
std::string CodingToolsOf(const std::vector<uint8_t>& picture)
{
    for (size_t at = 0; at + 9 <= picture.size(); ++at) {
        if (picture[at] != 0 || picture[at + 1] != 0 || picture[at + 2] != 1 || picture[at + 3] != 0xB5 ||
            picture[at + 4] >> 4 != 8)
            continue;
        const uint8_t* extension = picture.data() + at + 4;
        const int dcPrecision = (extension[2] >> 2) & 3;
        const bool framePredFrameDct = extension[3] & 0x40;
        const bool qScaleType = extension[3] & 0x10;
        const bool intraVlc = extension[3] & 0x08;
        const bool alternateScan = extension[3] & 0x04;
        return " -dc " + std::to_string(8 + dcPrecision) + " -intra_vlc " + (intraVlc ? "1" : "0") +
               " -alternate_scan " + (alternateScan ? "1" : "0") +
               (qScaleType ? " -non_linear_quant 1 -qmax 28" : "") +
               (framePredFrameDct ? "" : " -flags +ildct");
    }
    return {};
}

// An intra picture cut deep is as sharp as a fresh encode of it at its size. ffmpeg codes the decoded
// picture with the source's coding tools and its trellis at every scale, which gives what each size's
// sharpness is. The source is grainy footage as mpeg2enc codes it for a disc, finely quantised: cut to
// four fifths with its macroblocks at scales coarser than their own, the copy was 1.1 dB under the fresh
// encode.
TEST(TranscodeIntraPicture, CutDeepItIsAsSharpAsAFreshEncodeOfItsSize)
{
    TestDiscOptions options;
    options.encoder = TestDiscOptions::Encoder::Mpeg2enc;
    options.picture = TestDiscOptions::Picture::Footage;
    options.bitrateKbps = 5000;
    options.chapters = 1;
    const std::filesystem::path disc = TestDisc(options);
    TempFolder folder;
    const std::filesystem::path sourceFile = folder / "source.m2v";
    ShellOutput("ffmpeg -v error -i " + Quoted((disc / "VIDEO_TS" / "VTS_01_1.VOB").string()) +
                " -map 0:v -c copy -f mpeg2video " + Quoted(sourceFile.string()));
    const std::vector<uint8_t> source = ReadBytes(sourceFile);
    const std::vector<uint8_t> sourcePicture = FirstPicture(source);
    const std::string tools = CodingToolsOf(sourcePicture);
    ASSERT_FALSE(tools.empty());

    // The first picture of a stream against the source's.
    const auto psnr = [&](const std::filesystem::path& file) {
        const std::string output = ShellOutput(
            "ffmpeg -v info -i " + Quoted(file.string()) + " -i " + Quoted(sourceFile.string()) +
            " -lavfi '[0:v]trim=end_frame=1[a];[1:v]trim=end_frame=1[b];[a][b]psnr' -f null - 2>&1");
        std::smatch match;
        EXPECT_TRUE(std::regex_search(output, match, std::regex("average:([0-9.]+)"))) << output;
        return match.size() > 1 ? std::stod(match[1]) : 0.0;
    };
    std::vector<std::pair<double, double>> encodes;  // the log of the size, and the PSNR
    for (int q = 1; q <= 28; ++q) {
        const std::filesystem::path encoded = folder / ("fresh-" + std::to_string(q) + ".m2v");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(sourceFile.string()) +
                    " -frames:v 1 -c:v mpeg2video -g 1 -trellis 2 -mbd rd -qmin 1 -qscale:v " +
                    std::to_string(q) + tools + " -f mpeg2video " + Quoted(encoded.string()));
        encodes.emplace_back(std::log(double(FirstPicture(ReadBytes(encoded)).size())), psnr(encoded));
    }
    std::sort(encodes.begin(), encodes.end());

    // A light cut, a cut to four fifths and a deeper one.
    for (const int index : {11, 13, 14}) {
        SCOPED_TRACE(index);
        CController controller;
        ASSERT_EQ(controller.CheckMedia(kMpeg2), 0);
        controller.SetLevelRule(CController::LevelRule::kRateDistortion);
        ASSERT_EQ(controller.SetCodingTableIndex(index), 0);
        std::vector<uint8_t> copy(source.size() + 1024);
        int64_t written = int64_t(copy.size());
        ASSERT_EQ(controller.TranscodeData(copy.data(), source.data(), int64_t(source.size()), &written),
                  kTranscodeOk);
        copy.resize(size_t(written));
        const size_t bytes = FirstPicture(copy).size();
        ASSERT_LT(bytes, sourcePicture.size() * 19 / 20) << "the picture was hardly cut";
        WriteBytes(folder / "copy.m2v", copy);
        // The fresh encode's sharpness at the copy's size, between the two sizes around it.
        const double size = std::log(double(bytes));
        const auto above = std::lower_bound(encodes.begin(), encodes.end(), std::make_pair(size, 0.0));
        ASSERT_TRUE(above != encodes.begin() && above != encodes.end())
            << bytes << " bytes, outside the fresh encodes' sizes";
        const auto below = above - 1;
        const double fresh = below->second + (above->second - below->second) * (size - below->first) /
                                                 (above->first - below->first);
        EXPECT_GT(psnr(folder / "copy.m2v"), fresh - 0.25)
            << bytes << " of " << sourcePicture.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, TranscodeStream, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<StreamKind>& info) { return info.param.name; });

}  // namespace
}  // namespace dvdengine
