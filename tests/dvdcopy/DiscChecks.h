#pragma once

// What outside tools say of a written VOB, shared by the copy tests.

#include "support/Shell.h"

#include <filesystem>
#include <string>

// ffmpeg's complaints (empty when clean) about decoding the video of a VOB strictly.
inline std::string DecodeErrors(const std::filesystem::path& vob)
{
    return ShellOutput("ffmpeg -v error -xerror -i " + Quoted(vob.string()) +
                       " -map 0:v -f null - 2>&1 | head -c 300");
}

// The same for the pictures and every sound track of a stream.
inline std::string PictureAndSoundErrors(const std::filesystem::path& stream)
{
    return ShellOutput("ffmpeg -nostdin -v error -xerror -i " + Quoted(stream.string()) +
                       " -map 0:v -map 0:a? -f null - 2>&1 | head -c 300");
}

// ffmpeg's PSNR of a VOB's pictures against another's, over the whole of their mean squared error, in dB:
// 0 when ffmpeg cannot say, 100 for pictures alike. The pictures are paired in their order: a stream
// without time stamps, as ffmpeg's DVD muxer writes one, gets times from its bytes, which a shrunk copy
// has fewer of, and pairing by time would set one picture against another.
inline double VideoPsnr(const std::filesystem::path& vob, const std::filesystem::path& source)
{
    const std::string said =
        ShellOutput("ffmpeg -nostdin -i " + Quoted(vob.string()) + " -i " + Quoted(source.string()) +
                    " -lavfi '[0:v]settb=AVTB,setpts=N[copy];[1:v]settb=AVTB,setpts=N[source];"
                    "[copy][source]psnr' -f null - 2>&1 | "
                    "sed -n 's/.* average:\\([0-9.inf]*\\) .*/\\1/p' | tail -n 1");
    if (said.starts_with("inf"))
        return 100;
    return said.empty() ? 0 : std::stod(said);
}

// The audio streams ffprobe finds in a VOB, one codec name a line.
inline std::string AudioStreams(const std::filesystem::path& vob)
{
    return ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 " +
                       Quoted(vob.string()));
}

// Where the files of a disc folder lie against where its IFOs put them, as a player reads the addresses:
// each title set must begin right after the video manager or the set before it, its title VOBs right
// after its IFO (and menu VOB), and its backup right after them, ending at the set's last sector. Empty
// when every file follows the one before it; else a line for each gap or overlap.
inline std::string LayoutGaps(const std::filesystem::path& disc)
{
    const char* script = R"(
import os, sys
folder = os.path.join(sys.argv[1], "VIDEO_TS")
def sectors(name):
    path = os.path.join(folder, name)
    return os.path.getsize(path) // 2048 if os.path.exists(path) else 0
def u32(d, at):
    return int.from_bytes(d[at:at + 4], "big")
vmg = open(os.path.join(folder, "VIDEO_TS.IFO"), "rb").read()
table = u32(vmg, 0xC4) * 2048
count = int.from_bytes(vmg[table:table + 2], "big")
starts = {}
for i in range(count):
    entry = table + 8 + 12 * i
    starts[vmg[entry + 6]] = u32(vmg, entry + 8)
manager = sectors("VIDEO_TS.IFO") + sectors("VIDEO_TS.VOB") + sectors("VIDEO_TS.BUP")
if u32(vmg, 0x0C) + 1 < manager:
    print("the video manager's files overrun its last sector")
expected = u32(vmg, 0x0C) + 1
for n in sorted(starts):
    stem = "VTS_%02d_" % n
    vts = open(os.path.join(folder, stem + "0.IFO"), "rb").read()
    ifo, menu = sectors(stem + "0.IFO"), sectors(stem + "0.VOB")
    titles = sum(sectors(stem + "%d.VOB" % part) for part in range(1, 10))
    if starts[n] != expected:
        print("title set %d starts at %d, not at %d" % (n, starts[n], expected))
    if menu and u32(vts, 0xC0) != ifo:
        print("title set %d: its menu VOB is not right after its IFO" % n)
    if u32(vts, 0xC4) != ifo + menu:
        print("title set %d: its title VOBs start at %d, not at %d" % (n, u32(vts, 0xC4), ifo + menu))
    if u32(vts, 0x0C) + 1 != ifo + menu + titles + sectors(stem + "0.BUP"):
        print("title set %d ends at %d, its files at %d" % (n, u32(vts, 0x0C), ifo + menu + titles + sectors(stem + "0.BUP") - 1))
    expected = starts[n] + u32(vts, 0x0C) + 1
)";
    return ShellOutput(std::string("python3 -c ") + Quoted(script) + " " + Quoted(disc.string()));
}

// A compiled video manager keeps its backup out of the 16-sector block of its IFO: the only room a
// compiled disc leaves between its files.
constexpr int64_t kManagerPadding = 16;

// The sectors genisoimage leaves empty between the files of a disc folder to put each where its IFOs
// say: its DVD-Video image of the folder against its UDF image of the same files, laid out in its own
// order with nothing between them.
inline int64_t LayoutPadding(const std::filesystem::path& disc)
{
    const std::string folder = Quoted(disc.string());
    const std::string out =
        ShellOutput("echo $(( ($(genisoimage -quiet -dvd-video -o - " + folder +
                    " | wc -c) - $(genisoimage -quiet -udf -o - " + folder + " | wc -c)) / 2048 ))");
    return out.empty() ? -1 : std::stoll(out);
}
