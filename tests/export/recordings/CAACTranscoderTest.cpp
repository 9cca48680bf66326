// A recording's MP2 sound made into a file of ADTS AAC frames, judged by ffprobe: AAC of the LC
// profile, and as many frames of 1,024 samples as the source's length takes.
#include "export/recordings/CAACTranscoder.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Generates six seconds of stereo MP2 with ffmpeg, pushes it through one transcoder a frame at a
// time, and appends the frames it hands back to a file. Input and output are decoupled: each push
// is followed by draining whatever is ready, and a final empty push precedes the last drain. Only
// then is the closed file measured.
TEST(CAACTranscoder, MP2FramesBecomeADTSFramesOfTheSameLength)
{
    TempFolder folder;
    const fs::path mp2 = folder / "sound.mp2";
    // 48 kHz at 192 kbit/s: every frame is 576 bytes.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=6\" -f lavfi -i "
        "\"anoisesrc=color=pink:amplitude=0.1:sample_rate=48000:duration=6\" -filter_complex amix=inputs=2 "
        "-ac 2 -c:a mp2 -b:a 192k " +
        Quoted(mp2.string()));
    const std::vector<uint8_t> source = ReadBytes(mp2);
    // The loop below steps by 576 bytes, so a remainder would make its last call read past the end
    // of the buffer.
    ASSERT_EQ(source.size() % 576, 0u);

    CAACTranscoder transcoder;
    ASSERT_EQ(transcoder.Init(48000, 128000, true), 0);
    const fs::path aac = folder / "sound.aac";
    std::ofstream out(aac, std::ios::binary);
    std::vector<uint8_t> frame;
    for (size_t at = 0; at < source.size(); at += 576) {
        transcoder.TranscodeFromMP2(source.data() + at, 576);
        while (transcoder.TakeFrame(frame))
            out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
    // The null, zero-length call comes after all input; the loop after it collects frames still
    // held back.
    transcoder.TranscodeFromMP2(nullptr, 0);
    while (transcoder.TakeFrame(frame))
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    // Closing flushes buffered bytes, which ffprobe, a separate process, could otherwise miss.
    out.close();

    EXPECT_EQ(
        ShellOutput(
            "ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0 " +
            Quoted(aac.string())),
        "aac,LC,48000,2\n");
    const int frames =
        std::stoi(ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                              "-of csv=p=0 " +
                              Quoted(aac.string())));
    const double seconds = std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(mp2.string())));
    // The tolerance is 2,400 samples, a little over two AAC frames.
    EXPECT_NEAR(frames * 1024.0 / 48000.0, seconds, 0.05);
}
