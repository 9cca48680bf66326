#pragma once

#include "support/Shell.h"

#include <filesystem>
#include <string>
#include <vector>

// Footage whose picture turns white for one frame, and whose sound beeps at 1 kHz, at 1 s and then every
// 5 s: the flashes and beeps that the sync judge pairs up. ffmpeg makes it.

// The lavfi video of grainy moving pictures at `size` and `rate` with the flashes.
std::string FlashingFootage(const std::string& size, const std::string& rate);
// The aevalsrc sound of `channels` channels at `sampleRate` with the beeps under a faint hiss.
std::string BeepingSound(int channels, int sampleRate);

// A film as users bring it: H.264 pictures, a 5.1 AC-3 track in English and a stereo AAC one in
// German, tagged eng and ger, `seconds` long.
void MakeTwoLanguageFilm(const std::filesystem::path& file, int seconds);

// The judge: ffmpeg finds each flash (a picture's mean luma) and each beep onset (the sound's level)
// in `file`, on its own clock, for its sound track `track`; succeeds when there are `count` of each
// and every pair lies within `within` seconds, one frame at `rate` frames/s when 0. A sound file made from
// a movie is judged against the flashes of `pictures`, that movie. The output lists the offsets.
ShellResult FlashBeepSync(const std::filesystem::path& file, int track, double rate, int count,
                          double within = 0, const std::filesystem::path& pictures = {});

// How far a beep may lie from its flash in anything made: what a viewer begins to notice.
constexpr double kBeepInStepSeconds = 0.040;

// A kind of clock a source's pictures and sound may run on: a recipe for sh that makes $OUT in the current
// folder from footage that flashes and sound that beeps at the same instants ($V and $A).
struct ClockKind {
    const char* name;  // the source file's
    const char* recipe;
    double seconds;  // the source plays, from its first picture or sound
    int events;      // flashes, each with its beep
    int tracks = 1;  // of sound, each with the beeps
};

// Every kind the sync tables convert: plain, gaps, joins, clocks that start again, leap or wrap, variable
// rates, late pictures and a program map's change. Each input is seconds long.
const std::vector<ClockKind>& ClockKinds();
// Makes the kind's source in `folder` with ffmpeg, of 426x240 pictures at 25 frames/s and stereo sound at
// 48 kHz; its path.
std::filesystem::path MakeClockKind(const std::filesystem::path& folder, const ClockKind& kind);
