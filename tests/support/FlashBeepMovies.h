#pragma once

#include "support/Shell.h"

#include <filesystem>
#include <string>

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
// and every pair lies within `within` seconds, one frame at `rate` frames/s when 0. The output lists the
// offsets.
ShellResult FlashBeepSync(const std::filesystem::path& file, int track, double rate, int count,
                          double within = 0);
