#include "support/FlashBeepMovies.h"

#include <sstream>

namespace {

// The first event at 1 s, so that a stream's start is not mistaken for one; then every 5 s.
constexpr int kFirstEventFrameSeconds = 1;
constexpr int kEventPeriodSeconds = 5;

}  // namespace

std::string FlashingFootage(const std::string& size, const std::string& rate)
{
    std::ostringstream video;
    video << "testsrc2=size=" << size << ":rate=" << rate << ",noise=alls=14:allf=t+u,"
          << "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='gte(t\\," << kFirstEventFrameSeconds
          << ")*lt(mod(t-" << kFirstEventFrameSeconds << "\\," << kEventPeriodSeconds << ")\\,1/(" << rate
          << ")-0.0001)'";
    return video.str();
}

std::string BeepingSound(int channels, int sampleRate)
{
    std::ostringstream beep;
    beep << "if(gte(t\\," << kFirstEventFrameSeconds << ")*lt(mod(t-" << kFirstEventFrameSeconds << "\\,"
         << kEventPeriodSeconds << ")\\,0.04)\\,0.6*sin(2*PI*1000*t)\\,0)+0.01*(random(0)-0.5)";
    std::string expressions;
    for (int i = 0; i < channels; ++i)
        expressions += (i ? "|" : "") + beep.str();
    const std::string layout = channels == 6 ? "5.1" : channels == 2 ? "stereo" : "mono";
    return "aevalsrc='" + expressions + "':s=" + std::to_string(sampleRate) + ":c=" + layout;
}

void MakeTwoLanguageFilm(const std::filesystem::path& file, int seconds)
{
    ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(FlashingFootage("426x240", "25")) +
                " -f lavfi -i " + Quoted(BeepingSound(6, 48000)) + " -f lavfi -i " +
                Quoted(BeepingSound(2, 44100)) + " -t " + std::to_string(seconds) +
                " -map 0:v -map 1:a -map 2:a -c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p"
                " -c:a:0 ac3 -b:a:0 384k -c:a:1 aac -b:a:1 96k -metadata:s:a:0 language=eng"
                " -metadata:s:a:1 language=ger " +
                Quoted(file.string()));
}

ShellResult FlashBeepSync(const std::filesystem::path& file, int track, double rate, int count, double within,
                          const std::filesystem::path& pictures)
{
    std::ostringstream command;
    command << Quoted(FLASH_BEEP_SYNC_SCRIPT) << " " << Quoted(file.string()) << " " << track << " " << rate
            << " " << count;
    if (within > 0 || !pictures.empty())
        command << " " << (within > 0 ? within : 1 / rate);
    if (!pictures.empty())
        command << " " << Quoted(pictures.string());
    command << " 2>&1";
    return Shell(command.str());
}

// The pieces that joins are made of flash once, a second in.
const std::vector<ClockKind>& ClockKinds()
{
    static const std::vector<ClockKind> kinds = {
        // An edit list over AAC's first frame, and pictures decoded before they are shown.
        {"plain.mp4",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 12 -c:v libx264 -preset veryfast -crf 30 "
         "-pix_fmt yuv420p -c:a aac \"$OUT\"",
         12, 3},
        // A second without sound packets between the beeps, which players fill with silence.
        {"gap.mkv",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 12 -af "
         "\"aselect='not(between(t,3.28,4.31))'\" "
         "-c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p -c:a aac \"$OUT\"",
         12, 3},
        // Six pieces joined by ffmpeg's concat demuxer: at each join the edit lists trim AAC packets to a
        // sample or a few.
        {"joins.mp4",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 2 -c:v libx264 -preset veryfast -crf 30 "
         "-pix_fmt yuv420p -c:a aac piece.mp4 && for i in 1 2 3 4 5 6; do echo \"file 'piece.mp4'\"; done "
         ">pieces.txt && ffmpeg -v error -f concat -safe 0 -i pieces.txt -c copy \"$OUT\"",
         12, 6},
        // Three recordings joined end to end: the clock starts again at each.
        {"restarted.ts",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 4 -c:v mpeg2video -b:v 3M -c:a mp2 "
         "-f mpegts piece.ts && cat piece.ts piece.ts piece.ts >\"$OUT\"",
         12, 3},
        // A clock that leaps twenty minutes ahead, and then back by ten.
        {"leaps.ts",
         "for offset in 0 1200 600; do ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 4 -c:v "
         "mpeg2video "
         "-b:v 3M -c:a mp2 -output_ts_offset $offset -f mpegts piece$offset.ts || exit 1; done && "
         "cat piece0.ts piece1200.ts piece600.ts >\"$OUT\"",
         12, 3},
        // Time stamps that wrap past their 33 bits, as a recorder's do after 26.5 hours.
        {"wraps.ts",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 12 -c:v mpeg2video -b:v 3M -c:a mp2 "
         "-output_ts_offset 95441 -f mpegts \"$OUT\"",
         12, 3},
        // Pictures at a variable rate: three of every ten left out.
        {"variable.mkv",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 12 "
         "-vf \"select='not(between(mod(n,10),6,8))'\" -fps_mode vfr -c:v libx264 -preset veryfast -crf 30 "
         "-pix_fmt yuv420p -c:a aac \"$OUT\"",
         12, 3},
        // Pictures that start half a second after the sound, on the same clock: the title starts with
        // the sound, its first picture held until then.
        {"late-pictures.mkv",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 12 -vf trim=start=0.52 -c:v libx264 "
         "-preset veryfast -crf 30 -pix_fmt yuv420p -c:a aac \"$OUT\"",
         12, 3},
        // A broadcast whose program map moves every stream to other PIDs half way, with a second track of
        // AC-3 in English.
        {"map-change.ts",
         "ffmpeg -v error -f lavfi -i \"$V\" -f lavfi -i \"$A\" -t 12 -map 0:v -map 1:a -map 1:a -c:v "
         "mpeg2video "
         "-b:v 3M -c:a:0 mp2 -c:a:1 ac3 -metadata:s:a:1 language=eng -f mpegts whole.ts && "
         "ffmpeg -v error -i whole.ts -t 6 -map 0 -c copy -copyts -f mpegts first.ts && "
         "ffmpeg -v error -ss 6 -i whole.ts -map 0 -c copy -copyts -mpegts_start_pid 0x200 -f mpegts "
         "second.ts && "
         "cat first.ts second.ts >\"$OUT\"",
         12, 3, 2},
    };
    return kinds;
}

std::filesystem::path MakeClockKind(const std::filesystem::path& folder, const ClockKind& kind)
{
    ShellOutput("cd " + Quoted(folder.string()) + " && V=" + Quoted(FlashingFootage("426x240", "25")) +
                " A=" + Quoted(BeepingSound(2, 48000)) + " OUT=" + Quoted(kind.name) +
                " && export V A OUT && " + kind.recipe + " 2>&1");
    return folder / kind.name;
}
