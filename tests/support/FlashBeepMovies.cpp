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

ShellResult FlashBeepSync(const std::filesystem::path& file, int track, double rate, int count, double within)
{
    std::ostringstream command;
    command << Quoted(FLASH_BEEP_SYNC_SCRIPT) << " " << Quoted(file.string()) << " " << track << " " << rate
            << " " << count;
    if (within > 0)
        command << " " << within;
    command << " 2>&1";
    return Shell(command.str());
}
