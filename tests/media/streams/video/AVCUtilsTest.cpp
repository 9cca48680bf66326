/*
 * Checks the H.264 helpers of AVCUtils against ffmpeg, libx264 and ffprobe and against streams
 * built by hand. Encode makes a raw stream and an MP4 file from it, whose decoder configuration
 * serves as the reference for the one AVCUtils builds. For exact control of single fields,
 * Sequence fills an AVCInfo, StreamOf writes it out as units, and ParseAVC reads them back. The
 * later tests cover damaged input, conversion to movie samples, small arithmetic helpers and image
 * descriptions. The ffmpeg tools must be on the path, with libx264 built in.
 */
#include "media/streams/video/AVCUtils.h"

#include "support/ProbedExtradata.h"
#include "support/ProcessorTime.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Packs four characters big-endian, so "avc1" becomes 0x61766331. The text must have at least four
// characters. The casts through uint8_t keep a character above 127 from spreading its sign over
// the other bytes.
uint32_t Code(std::string_view text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// Reads four bytes big-endian without a range check: the caller makes sure that at + 3 is inside
// the vector.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// An H.264 stream of the other encoder, from grainy pictures, as the raw Annex B stream and as the same
// stream stored in an MP4 file, whose decoder configuration that tool builds.
struct Encoded {
    std::vector<uint8_t> annexB;
    fs::path movie;
};

Encoded Encode(const std::string& options, const std::string& size, const std::string& rate, int frames = 12)
{
    // The counter gives every call its own file names, and the folder is static so that the
    // returned movie path is still good after the call.
    static int serial = 0;
    static const TempFolder folder;
    const std::string stem = "s" + std::to_string(++serial);
    const fs::path raw = folder / (stem + ".h264");
    Encoded out;
    out.movie = folder / (stem + ".mp4");
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                ",noise=alls=20:allf=t -frames:v " + std::to_string(frames) + " -c:v libx264 " + options +
                " -f h264 " + Quoted(raw.string()));
    // Copies the stream without encoding it again, so the file's configuration is made from the
    // very parameter sets in the raw stream.
    ShellOutput("ffmpeg -v error -i " + Quoted(raw.string()) + " -c copy " + Quoted(out.movie.string()));
    out.annexB = ReadBytes(raw);
    return out;
}

std::string Probe(const fs::path& file, const std::string& entries)
{
    // Prints bare values, one to a line without keys or section marks, so that the caller can read
    // them with stream extraction.
    return ShellOutput("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries +
                       " -of default=nw=1:nk=1 " + Quoted(file.string()));
}

// A unit of the stream: start code, header byte and its escaped payload, padded so that the parser's
// look-ahead rule treats it as whole.
void AppendUnit(std::vector<uint8_t>& stream, uint8_t header, std::vector<uint8_t> rbsp)
{
    const uint8_t start[] = {0, 0, 0, 1, header};
    stream.insert(stream.end(), std::begin(start), std::end(start));
    int zeros = 0;
    for (const uint8_t b : rbsp) {
        // A payload byte of 0 to 3 after two zeros would look like a start code or be ambiguous,
        // so a 3 goes in front of it: 0 0 1 is stored as 0 0 3 1.
        if (zeros >= 2 && b <= 3) {
            stream.push_back(3);
            // The inserted byte breaks the run, so counting starts again: five zeros are stored as
            // 0 0 3 0 0 3 0.
            zeros = 0;
        }
        stream.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// Runs one of the writers into a scratch buffer and cuts the buffer to the byte count the writer
// returns. The result is the bare payload, without start code, header or escapes; AppendUnit adds
// those.
std::vector<uint8_t> Written(int32_t (*write)(BitIO&, const AVCInfo&), const AVCInfo& info)
{
    std::vector<uint8_t> bytes(4096);
    BitIO io(bytes.data(), int64_t(bytes.size()));
    bytes.resize(size_t(write(io, info)));
    return bytes;
}

// Fixes the set index at 0, which gives the picture set writer the two-argument form that Written
// takes.
int32_t WriteFirstPictureSet(BitIO& io, const AVCInfo& info)
{
    return AVCUtils::WritePictureParametersRBSP(io, info, 0);
}

// A stream of the sets of `info` followed by filler, long enough for every unit to count as whole.
std::vector<uint8_t> StreamOf(const AVCInfo& info)
{
    std::vector<uint8_t> stream;
    AppendUnit(stream, 0x67, Written(&AVCUtils::WriteSequenceParametersRBSP, info));
    AppendUnit(stream, 0x68, Written(&WriteFirstPictureSet, info));
    // The parser takes a set as whole only when enough bytes follow it. These 200 provide them,
    // and the damaged-stream test cuts most of them away again.
    AppendUnit(stream, 0x0C, std::vector<uint8_t>(200, 0xFF));
    return stream;
}

// Sizes are in macroblocks of 16 pixels: 120 by 68 is 1920x1088. The crop counts units of two
// lines, as the pictures are 4:2:0 frames, so a crop of 4 takes off 8 lines and leaves 1080.
AVCInfo Sequence(int32_t widthMbs, int32_t heightMbs, int32_t cropBottom)
{
    AVCInfo info;
    AVCSequenceParameters& sps = info.mSPS;
    // Main profile, whose sequence set has no chroma format or scaling matrix fields.
    sps.profile_idc = 77;
    sps.level_idc = 40;
    sps.pic_width_in_mbs_minus1 = widthMbs - 1;
    sps.pic_height_in_map_units_minus1 = heightMbs - 1;
    sps.frame_mbs_only_flag = 1;
    sps.frame_cropping_flag = cropBottom != 0;
    sps.frame_crop_bottom_offset = cropBottom;
    // StreamOf writes picture set 0, so that is the one marked as present.
    info.mPPS[0].valid = 1;
    return info;
}

TEST(AVCUtilsTest, DecoderConfigurationIsTheOneTheOtherToolBuilds)
{
    struct Case {
        const char* name;
        std::string options, size, rate;
        int32_t profile;
        // Length of a frame on the 90 kHz clock: 90000 / 25 is 3600, and 90000 * 1001 / 30000 is
        // 3003.
        int32_t frameTicks;
    };
    const Case cases[] = {
        {"baseline, odd size", "-profile:v baseline", "350x198", "25", 66, 3600},
        {"main, interlaced", "-profile:v main -flags +ildct+ilme -x264-params interlaced=1:tff=1", "718x484",
         "30000/1001", 77, 3003},
        {"high, wide pixels, timing SEI with HRD",
         "-profile:v high -aspect 16:9 -b:v 2M -maxrate 2M -bufsize 1M -x264-params nal-hrd=vbr:pic-struct=1",
         "720x576", "25", 100, 3600},
        {"high, the standard's default matrices", "-profile:v high -x264-params cqm=jvt", "1920x1080",
         "30000/1001", 100, 3003},
        {"high 10", "-pix_fmt yuv420p10le -profile:v high10", "640x360", "24", 110, 3750},
        {"high 4:2:2, odd size", "-pix_fmt yuv422p -profile:v high422", "426x238", "50", 122, 1800},
        {"high 4:4:4", "-pix_fmt yuv444p -profile:v high444", "322x180", "25", 244, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Encoded stream = Encode(c.options, c.size, c.rate);
        AVCInfo info;
        ASSERT_EQ(AVCUtils::ParseAVC(stream.annexB, info), 0);
        EXPECT_EQ(info.mSPS.profile_idc, c.profile);

        const std::vector<uint8_t> ours = AVCUtils::AVCInfoToAVCConfiguration(info);
        // The whole record has to match byte for byte, so any field that is written back
        // differently from how it was read shows up here.
        EXPECT_EQ(ours, ProbedExtradata(stream.movie));

        std::istringstream probed(Probe(stream.movie, "width,height,sample_aspect_ratio"));
        int width = 0, height = 0;
        std::string sar;
        probed >> width >> height >> sar;
        EXPECT_EQ(info.mWidth, width);
        EXPECT_EQ(info.mHeight, height);
        EXPECT_NEAR(info.mFrameDuration, c.frameTicks, 0.01);
        // The ratio is left unchecked when the probe knows none, which it prints as 0:1 or as text
        // without a colon.
        const size_t colon = sar.find(':');
        if (colon != std::string::npos && sar != "0:1") {
            // The probe gives width to height and mPixelAspect is height over width, so the ratio
            // is turned over: 64:45 becomes 45 / 64, about 0.703.
            const double pixel = std::stod(sar.substr(colon + 1)) / std::stod(sar.substr(0, colon));
            // Near-standard shapes are taken as exactly 4:3 or 16:9 displays.
            EXPECT_NEAR(info.mPixelAspect, pixel, 0.02) << sar;
        }
    }
}

TEST(AVCUtilsTest, PicturesAndTheirTimingAreCounted)
{
    // Frame pictures in order: the clock advances one frame per picture after the first.
    const Encoded plain = Encode("-profile:v main -bf 0", "352x288", "25");
    AVCInfo info;
    ASSERT_EQ(AVCUtils::ParseAVC(plain.annexB, info), 0);
    // The stream has no B pictures, so coded order is display order and the clock can be foretold:
    // twelve pictures make eleven steps of 3600, which is 39600.
    EXPECT_EQ(info.mPictureCount, 12);
    EXPECT_NEAR(info.mClock, 11 * 3600.0, 0.01);
    EXPECT_TRUE(info.mFlags & AVCInfo::kSliceParsed);
    EXPECT_FALSE(info.mFlags & AVCInfo::kTimingValid);

    // With the buffering model and picture structure, every picture carries its timing message.
    const Encoded timed =
        Encode("-b:v 1M -maxrate 1M -bufsize 500k -x264-params nal-hrd=cbr:pic-struct=1", "352x288", "25", 3);
    AVCInfo timing;
    ASSERT_EQ(AVCUtils::ParseAVC(timed.annexB, timing), 0);
    EXPECT_TRUE(timing.mSPS.vui.nal_hrd_parameters_present_flag);
    EXPECT_TRUE(timing.mSPS.vui.pic_struct_present_flag);
    EXPECT_TRUE(timing.mFlags & AVCInfo::kTimingValid);
    // Payload type 1 is the picture timing message.
    EXPECT_EQ(timing.mSEIPayloadType, 1);
    EXPECT_EQ(timing.mTiming.pic_struct, 0);  // a whole frame
    // Either delay may be zero by itself, so only their sum is tested.
    EXPECT_GT(timing.mTiming.dpb_output_delay + timing.mTiming.cpb_removal_delay, 0);
}

TEST(AVCUtilsTest, ConfigurationRecordsTurnBackIntoAStream)
{
    const Encoded stream = Encode("-profile:v high", "480x270", "25");
    const std::vector<uint8_t> record = ProbedExtradata(stream.movie);
    // Makes sure that this record is of ordinary length, in contrast to the small one below.
    ASSERT_GT(record.size(), 24u);

    std::vector<uint8_t> es(1000, 0);
    const int32_t length =
        AVCUtils::AVCConfigurationToES(record.data(), int32_t(record.size()), es.data(), int32_t(es.size()));
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::vector<uint8_t>(es.begin(), es.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(es[4] & 0x1F, kAVCNalSequenceParameters);
    // The rest of the buffer is filler that ends the last set: the stream parses whole.
    EXPECT_EQ(es[size_t(length) + 4] & 0x1F, kAVCNalFiller);
    EXPECT_EQ(es[size_t(length) + 5], 0xFF);
    AVCInfo info;
    // Parses the entire buffer and not just the returned length, because the last picture set
    // needs the filler behind it to count as whole.
    ASSERT_EQ(AVCUtils::ParseAVC(es, info), 0);
    EXPECT_EQ(AVCUtils::AVCInfoToAVCConfiguration(info), record);

    // A small picture's sets without usability information make a record shorter than most.
    AVCInfo small;
    // Eight by six macroblocks, a picture of 128x96.
    ASSERT_EQ(AVCUtils::ParseAVC(StreamOf(Sequence(8, 6, 0)), small), 0);
    const std::vector<uint8_t> smallRecord = AVCUtils::AVCInfoToAVCConfiguration(small);
    ASSERT_LT(smallRecord.size(), 24u);
    // The buffer still holds the larger sets from above, so this call has to overwrite them and
    // end its own sets with filler.
    ASSERT_GT(AVCUtils::AVCConfigurationToES(smallRecord.data(), int32_t(smallRecord.size()), es.data(),
                                             int32_t(es.size())),
              0);
    AVCInfo smallAgain;
    ASSERT_EQ(AVCUtils::ParseAVC(es, smallAgain), 0);
    EXPECT_EQ(smallAgain.mWidth, 128);

    // Records that do not add up give nothing.
    std::vector<uint8_t> cut(record.begin(), record.end() - 6);  // into the last picture set
    // A High profile record ends with four bytes of chroma format, bit depths and extension count,
    // so losing six also takes two bytes of the picture set. The set's stated length then runs
    // past the end, and the result is 0.
    EXPECT_EQ(AVCUtils::AVCConfigurationToES(cut.data(), int32_t(cut.size()), es.data(), int32_t(es.size())),
              0);
    std::vector<uint8_t> wrongType = record;
    // Byte 8 is the header of the first sequence set, after six fixed bytes and a two-byte length.
    // 0x65 turns it into an IDR slice.
    wrongType[8] = 0x65;
    EXPECT_EQ(AVCUtils::AVCConfigurationToES(wrongType.data(), int32_t(wrongType.size()), es.data(),
                                             int32_t(es.size())),
              0);
    // An output of 30 bytes is too small for the sets, which also gives 0 and not a partial
    // stream.
    EXPECT_EQ(AVCUtils::AVCConfigurationToES(record.data(), int32_t(record.size()), es.data(), 30), 0);
}

// The stream's units without its parameter sets.
std::vector<uint8_t> WithoutParameterSets(const std::vector<uint8_t>& annexB)
{
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at + 3 < annexB.size()) {
        size_t next = at + 3;
        while (next + 3 < annexB.size() &&
               !(annexB[next] == 0 && annexB[next + 1] == 0 && annexB[next + 2] == 1))
            ++next;
        // With no further start code, the last unit runs to the end of the bytes.
        if (next + 3 >= annexB.size())
            next = annexB.size();
        const int type = annexB[at + 3] & 0x1F;
        if (type != kAVCNalSequenceParameters && type != kAVCNalPictureParameters)
            out.insert(out.end(), annexB.begin() + ptrdiff_t(at), annexB.begin() + ptrdiff_t(next));
        at = next;
    }
    return out;
}

TEST(AVCUtilsTest, RewrittenParameterSetsDecodeToTheSamePictures)
{
    // Matrices whose coded lists end early, which the sets written back spell out in full, and the
    // standard's default matrices, which they name as such (chroma's here, as it differs from luma's).
    const std::string kDefaultIntra4x4 = "6,13,20,28,13,20,28,32,20,28,32,37,28,32,37,42";
    std::string flat4 = "6", flat8 = "6";
    // Makes lists of 16 and 64 entries. flat8 is one 6, four 9s and fifty-nine 13s: the long run
    // of one value at the end is what lets the coded list stop early.
    for (int i = 1; i < 16; ++i)
        flat4 += ",11";
    for (int i = 1; i < 64; ++i)
        flat8 += i < 5 ? ",9" : ",13";
    static const TempFolder folder;
    for (const std::string& options :
         {"-profile:v high -x264-params cqm4iy=" + flat4 + ":cqm4ic=" + kDefaultIntra4x4 + ":cqm8p=" + flat8,
          std::string("-profile:v high -x264-params cqm=jvt"), std::string("-profile:v baseline"),
          std::string("-pix_fmt yuv422p -profile:v high422 -x264-params cqm8i=" + flat8)}) {
        SCOPED_TRACE(options);
        const Encoded stream = Encode(options, "336x190", "25", 6);
        AVCInfo info;
        ASSERT_EQ(AVCUtils::ParseAVC(stream.annexB, info), 0);

        const std::vector<uint8_t> record = AVCUtils::AVCInfoToAVCConfiguration(info);
        // The spare room is for start codes, which are four bytes where the record has two-byte
        // lengths, and for the filler written after the sets.
        std::vector<uint8_t> rewritten(record.size() + 64);
        const int32_t length = AVCUtils::AVCConfigurationToES(record.data(), int32_t(record.size()),
                                                              rewritten.data(), int32_t(rewritten.size()));
        ASSERT_GT(length, 0);
        // Drops the filler, so that the pictures follow straight after the last set.
        rewritten.resize(size_t(length));
        const std::vector<uint8_t> pictures = WithoutParameterSets(stream.annexB);
        rewritten.insert(rewritten.end(), pictures.begin(), pictures.end());
        const fs::path file = folder / "rewritten.h264";
        WriteBytes(file, rewritten);

        const auto decoded = [](const fs::path& path) {
            // The framemd5 format prints a checksum for each decoded picture, so equal text means
            // equal pictures in the same order.
            return ShellOutput("ffmpeg -v error -f h264 -i " + Quoted(path.string()) + " -f framemd5 -");
        };
        const fs::path original = folder / "original.h264";
        WriteBytes(original, stream.annexB);
        const std::string expected = decoded(original);
        // Matches the line of the picture with timestamp 5. Without this check, two decodes that
        // both came out empty would compare as equal.
        EXPECT_THAT(expected, testing::ContainsRegex("\n0, +5, "));  // six pictures
        EXPECT_EQ(decoded(file), expected);
    }
}

TEST(AVCUtilsTest, DerivedSizeAspectAndDuration)
{
    struct Case {
        const char* name;
        AVCInfo info;
        int32_t width, height;
        // The aspect is the height of a pixel over its width, and the duration is in 90 kHz ticks.
        double aspect, duration;
    };
    AVCInfo squareHD = Sequence(120, 68, 0);
    squareHD.mSPS.vui_parameters_present_flag = 1;
    squareHD.mSPS.vui.aspect_ratio_info_present_flag = 1;
    // Entry 1 of the standard's aspect table is the square pixel.
    squareHD.mSPS.vui.aspect_ratio_idc = 1;
    AVCInfo ntscWide = Sequence(45, 30, 0);
    ntscWide.mSPS.vui_parameters_present_flag = 1;
    ntscWide.mSPS.vui.aspect_ratio_info_present_flag = 1;
    // 255 means that the ratio is spelled out in the two fields below, here 32:27.
    ntscWide.mSPS.vui.aspect_ratio_idc = 255;
    ntscWide.mSPS.vui.sar_width = 32;
    ntscWide.mSPS.vui.sar_height = 27;
    ntscWide.mSPS.vui.timing_info_present_flag = 1;
    // A frame lasts two ticks, so 2 * 1001 / 60000 of a second is 3003 on the 90 kHz clock.
    ntscWide.mSPS.vui.num_units_in_tick = 1001;
    ntscWide.mSPS.vui.time_scale = 60000;
    // Where a set has no aspect, the shape follows from the size: 720x576 shown as 4:3 gives 720 *
    // 0.75 / 576, which is 0.9375. The duration without timing does so too, with 3600 for 576 and
    // 144 lines and 3003 for 1080.
    const Case cases[] = {
        {"1088 lines are 1080, square without an aspect", Sequence(120, 68, 0), 1920, 1080, 1.0, 3003},
        {"1088 lines are 1080, square by its aspect", squareHD, 1920, 1080, 1.0, 3003},
        {"PAL without an aspect is 4:3", Sequence(45, 36, 0), 720, 576, 0.9375, 3600},
        {"cropped to 1080", Sequence(120, 68, 4), 1920, 1080, 1.0, 3003},
        {"wide NTSC with its timing", ntscWide, 720, 480, 720 * 0.5625 / 480, 3003},
        {"small PAL", Sequence(11, 9, 0), 176, 144, 176 * 0.75 / 144, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVCInfo info;
        // The sets go through the writer and the parser, so the derived values come from coded
        // bytes and not from the structure filled in above.
        ASSERT_EQ(AVCUtils::ParseAVC(StreamOf(c.info), info), 0);
        EXPECT_EQ(info.mWidth, c.width);
        EXPECT_EQ(info.mHeight, c.height);
        EXPECT_NEAR(info.mPixelAspect, c.aspect, 1e-9);
        EXPECT_NEAR(info.mFrameDuration, c.duration, 1e-9);
    }
}

TEST(AVCUtilsTest, DamagedStreamsEndWithinTheirBytes)
{
    const Encoded stream = Encode("-profile:v high", "352x288", "25", 2);

    // Sets too near the end are taken as cut short.
    {
        std::vector<uint8_t> tail = StreamOf(Sequence(22, 18, 0));
        // Leaves ten of the 200 filler bytes. Both sets are still there in full, but too little
        // follows them, so the parser must not accept them.
        tail.resize(tail.size() - 190);
        AVCInfo info;
        EXPECT_EQ(AVCUtils::ParseAVC(tail, info), kErrNoAVCParameterSets);
        EXPECT_FALSE(info.mFlags & AVCInfo::kSequenceParsed);
    }

    // A sequence set that claims four billion order offsets, held in a few bytes: the count is read,
    // the loop ends with the bytes, and the set is written back with as many as the record holds.
    {
        std::vector<uint8_t> rbsp(16);
        BitIO io(rbsp.data(), int64_t(rbsp.size()));
        // Profile 77, no constraint flags and level 3.0, the three fixed bytes at the front of a
        // sequence set.
        io.PutBits(8, 77);
        io.PutBits(8, 0);
        io.PutBits(8, 30);
        io.PutBitsUE(0);  // seq_parameter_set_id
        io.PutBitsUE(0);  // log2_max_frame_num_minus4
        io.PutBitsUE(1);  // pic_order_cnt_type
        io.PutBit(0);     // delta_pic_order_always_zero_flag
        io.PutBitsSE(0);
        io.PutBitsSE(0);
        // This code takes 63 bits after the 32 already written, which leaves 33 zero bits in the
        // buffer: far too few for the offsets it announces.
        io.PutBitsUE(0xFFFFFFFE);  // num_ref_frames_in_pic_order_cnt_cycle
        BitIO reader = BitIO::ForReading(rbsp);
        AVCInfo info;
        // A read past the end yields zero and stays where it is, so neither the reader nor the set
        // shows how often the loop went round: only the work does. Reading the few bytes is a matter of
        // microseconds and four billion rounds one of seconds, on a busy machine as on an idle one: the
        // time spent waiting for a processor is not counted.
        const auto before = ProcessorTime();
        EXPECT_FALSE(AVCUtils::GetSequenceParametersRBSP(reader, info));  // no stop bit: cut short
        EXPECT_LT(ProcessorTime() - before, std::chrono::milliseconds(500));

        AVCInfo wide = Sequence(22, 18, 0);
        wide.mSPS.pic_order_cnt_type = 1;
        // The field is signed and holds this count as -2, so a plain signed comparison would not
        // see it as too large.
        wide.mSPS.num_ref_frames_in_pic_order_cnt_cycle = int32_t(0xFFFFFFFE);
        AVCInfo again;
        // The set is complete this time, so the parse succeeds and the count comes back at the
        // limit of the record.
        ASSERT_EQ(AVCUtils::ParseAVC(StreamOf(wide), again), 0);
        EXPECT_EQ(again.mSPS.num_ref_frames_in_pic_order_cnt_cycle, kAVCMaxRefFrameOffsets);
    }

    // Every cut of a real stream's start parses inside its bytes.
    const size_t head = std::min<size_t>(stream.annexB.size(), 1500);
    // Starts with an empty stream. Steps of 7 place the cuts at changing spots within start codes,
    // headers and payloads.
    for (size_t length = 0; length < head; length += 7) {
        std::vector<uint8_t> cut(stream.annexB.begin(), stream.annexB.begin() + ptrdiff_t(length));
        AVCInfo info;
        // The result is ignored, since many of these cuts are too short to succeed. The copy ends
        // exactly at the cut, so nothing of the real stream lies behind it.
        AVCUtils::ParseAVC(cut, info);
        // A sequence set may be refused, but once it is reported as parsed its values have to be
        // right.
        if (info.mFlags & AVCInfo::kSequenceParsed) {
            EXPECT_EQ(info.mWidth, 352);
        }
    }
}

TEST(AVCUtilsTest, MovieSamplesKeepTheirPicturesOnly)
{
    const std::vector<uint8_t> annexB = {0, 0, 0, 1,    0x67, 0x4D, 0x40, 0x1E, 0xAA,  // sequence set
                                         0, 0, 1, 0x06, 0x05, 0x10, 0xAA,              // unregistered SEI
                                         0, 0, 1, 0x06, 0x01, 0x02, 0xAA, 0x80,        // picture timing
                                         0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33,        // IDR slice
                                         0, 0, 0, 1,    0x0C, 0xFF, 0x80};             // filler
    // Three-byte start codes grow into four-byte lengths, so in general the output can need more
    // room than the input.
    std::vector<uint8_t> out(annexB.size() + 16);
    const int64_t length =
        AVCUtils::H264toAVC(annexB.data(), int64_t(annexB.size()), out.data(), int64_t(out.size()));
    const std::vector<uint8_t> expected = {0, 0, 0, 5, 0x06, 0x01, 0x02, 0xAA, 0x80,
                                           0, 0, 0, 5, 0x65, 0x88, 0x84, 0x00, 0x33};
    // The sequence set, the unregistered message and the filler are gone; the timing message and
    // the slice remain, each behind its length of 5.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + length), expected);
    // The two units need 18 bytes, so room for 10 gives 0.
    EXPECT_EQ(AVCUtils::H264toAVC(annexB.data(), int64_t(annexB.size()), out.data(), 10), 0);
    // Starting past the first start code gives 0 even though later ones follow: the input has to
    // begin with a start code.
    EXPECT_EQ(AVCUtils::H264toAVC(annexB.data() + 4, 20, out.data(), int64_t(out.size())), 0);

    // In place, where the converted units take as much room as the stream did.
    std::vector<uint8_t> inPlace = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x41, 0x9A, 0x02};
    // Works because each four-byte start code is replaced by a four-byte length: 4 + 2 + 4 + 3 is
    // 13. After a three-byte code the length would not fit in the same place.
    EXPECT_EQ(
        AVCUtils::H264toAVC(inPlace.data(), int64_t(inPlace.size()), inPlace.data(), int64_t(inPlace.size())),
        13);
    EXPECT_EQ(inPlace, (std::vector<uint8_t>{0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 3, 0x41, 0x9A, 0x02}));
}

TEST(AVCUtilsTest, SmallHelpers)
{
    int32_t firstMb = -1;
    const uint8_t slice[] = {0x9A, 0x40};  // first_mb_in_slice 0 (1), slice_type 5 (00110), ...
    EXPECT_EQ(AVCUtils::GetSliceType(slice, 2, firstMb), kAVCSliceP);
    EXPECT_EQ(firstMb, 0);
    const uint8_t later[] = {0x28, 0x80};  // first_mb 4 (00101), slice_type 7 (0001000)
    EXPECT_EQ(AVCUtils::GetSliceType(later, 2, firstMb), kAVCSliceI);
    EXPECT_EQ(firstMb, 4);

    for (const char* code : {"H264", "h264", "avc1", "AVC1", "jvt2", "Jvt2"})
        EXPECT_TRUE(AVCUtils::IsAVCCodec(Code(code))) << code;
    // Only the listed names count, in either case; avc3 is refused although it also stands for
    // H.264.
    for (const char* code : {"avc3", "mp4v", "xvid"})
        EXPECT_FALSE(AVCUtils::IsAVCCodec(Code(code))) << code;

    struct PAR {
        // Height over width of a pixel, the inverse of the usual notation: 11 / 12 is the table's
        // 12:11.
        double ratio;
        int32_t idc, width, height;
    };
    // Ratios found in the standard's table give its index and leave width and height at 0. Others
    // give 255 with a small fraction, which may be approximate: pi comes out as 7:22, as 22 / 7 is
    // about 3.143.
    for (const PAR& p : {PAR{1.0, 1, 0, 0}, PAR{11.0 / 12, 2, 0, 0}, PAR{99.0 / 160, 13, 0, 0},
                         PAR{27.0 / 32, 255, 32, 27}, PAR{0.75, 255, 4, 3}, PAR{M_PI, 255, 7, 22}}) {
        int32_t idc = 0, width = 0, height = 0;
        AVCUtils::GetBestPARParams(p.ratio, idc, width, height);
        EXPECT_EQ(idc, p.idc) << p.ratio;
        EXPECT_EQ(width, p.width) << p.ratio;
        EXPECT_EQ(height, p.height) << p.ratio;
    }

    // Takes the shorter way round a counter of 256 steps: -250 is the same as 6 steps forward, and
    // 250 the same as 6 back.
    EXPECT_EQ(AVCUtils::GetWrapAroundDiff(-250, 256), 6);
    EXPECT_EQ(AVCUtils::GetWrapAroundDiff(250, 256), -6);
    EXPECT_EQ(AVCUtils::GetWrapAroundDiff(128, 256), 128);  // a tie keeps the difference
    EXPECT_EQ(AVCUtils::GetWrapAroundDiff(-4, 256), -4);
}

TEST(AVCUtilsTest, ImageDescriptionsCarryTheConfiguration)
{
    const Encoded stream = Encode("-profile:v main", "702x480", "30000/1001", 2);
    AVCInfo info;
    ASSERT_EQ(AVCUtils::ParseAVC(stream.annexB, info), 0);

    const std::vector<uint8_t> avc1 = AVCUtils::CreateImageDescription(
        info, Code("avc1"), Code("qlvr"), "A rather long compressor name here", true);
    const std::vector<uint8_t> record = ProbedExtradata(stream.movie);
    // A fixed video description of 86 bytes, the avcC atom with its 8-byte header, and a uuid atom
    // of 28 bytes. The fixed offsets below depend on this layout, so the test stops if the size is
    // wrong.
    ASSERT_EQ(avc1.size(), 86 + 8 + record.size() + 28);
    EXPECT_EQ(U32(avc1, 0), avc1.size());
    EXPECT_EQ(U32(avc1, 4), Code("avc1"));
    // Width and height are 16-bit fields at offsets 32 and 34.
    EXPECT_EQ(avc1[32] << 8 | avc1[33], 702);
    EXPECT_EQ(avc1[34] << 8 | avc1[35], 480);
    // The compressor name is a counted string in a field of 32 bytes, so the 34 characters given
    // are cut to 31.
    EXPECT_EQ(avc1[50], 31);
    EXPECT_EQ(U32(avc1, 86), 8 + record.size());
    EXPECT_EQ(U32(avc1, 90), Code("avcC"));
    EXPECT_EQ(std::vector<uint8_t>(avc1.begin() + 94, avc1.begin() + 94 + ptrdiff_t(record.size())), record);
    const size_t uuid = 94 + record.size();
    EXPECT_EQ(U32(avc1, uuid), 28u);
    EXPECT_EQ(U32(avc1, uuid + 4), Code("uuid"));
    // The last four bytes of the atom, after its 8-byte header and the 16-byte identifier.
    EXPECT_EQ(U32(avc1, uuid + 24), 1u);

    // The older form carries the sets' payloads in atoms of their own.
    const std::vector<uint8_t> jvt = AVCUtils::CreateImageDescription(info, Code("Jvt2"), 0, "", false);
    ASSERT_GT(jvt.size(), 86u + 12);
    // This atom has just four bytes after its header and ends at 98, where the sequence set atom
    // starts beside it, not inside it.
    EXPECT_EQ(U32(jvt, 86), 12u);
    EXPECT_EQ(U32(jvt, 90), Code("nalu"));
    EXPECT_EQ(U32(jvt, 102), Code("spsn"));
    const size_t spsAtom = U32(jvt, 98);
    EXPECT_EQ(U32(jvt, 98 + spsAtom + 4), Code("ppsn"));
    // The picture set atom has to end exactly where the description ends, with nothing after it.
    EXPECT_EQ(98 + spsAtom + U32(jvt, 98 + spsAtom), jvt.size());

    // Without parsed parameter sets there is no configuration to carry, so the description is
    // empty.
    EXPECT_TRUE(AVCUtils::CreateImageDescription(AVCInfo(), Code("avc1"), 0, "", false).empty());
}

}  // namespace
