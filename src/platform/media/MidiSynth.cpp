#include "platform/media/MidiSynth.h"

#include "platform/Errors.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace platform::media {

namespace {

// Where Debian's General MIDI sound fonts are; the first is the one the system chose.
constexpr std::array kSoundFonts = {"/usr/share/sounds/sf2/default-GM.sf2",
                                    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                    "/usr/share/sounds/sf2/TimGM6mb.sf2"};
// After the last event, notes ring on until they are silent, but no longer than this.
constexpr double kMostReleaseSeconds = 2.0;
// Below this level a frame is silence.
constexpr float kSilence = 1.0f / 32768;

// The player's status stays "playing" after the last event; the song is over once its last tick has come.
bool SongPlaying(fluid_player_t* player, bool started)
{
    if (fluid_player_get_status(player) != FLUID_PLAYER_PLAYING)
        return false;
    const int total = fluid_player_get_total_ticks(player);
    if (total <= 0)
        return !started;
    return fluid_player_get_current_tick(player) < total;
}

}  // namespace

struct MidiSynth::State {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    int rate = 0;
    int64_t releaseLeft = 0;  // frames the notes may still ring once the song is over
    bool silent = false;
    bool started = false;  // something rendered: the player has read the song and knows its length
    std::vector<float> left, right;
    ~State()
    {
        if (player != nullptr) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth != nullptr)
            delete_fluid_synth(synth);
        if (settings != nullptr)
            delete_fluid_settings(settings);
    }
};

MidiSynth::MidiSynth() : fState(std::make_unique<State>()) {}

MidiSynth::~MidiSynth() = default;

bool MidiSynth::IsMIDIFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char head[4] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head && head[0] == 'M' && head[1] == 'T' && head[2] == 'h' && head[3] == 'd';
}

int32_t MidiSynth::Open(const std::string& path, int rate, std::unique_ptr<MidiSynth>& made)
{
    made.reset();
    // The synthesizer's notes about its sound font are no errors of ours.
    static const bool quiet = [] {
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)quiet;
    if (!IsMIDIFile(path))
        return kErrNotMIDI;
    const auto font = std::find_if(kSoundFonts.begin(), kSoundFonts.end(),
                                   [](const char* file) { return std::filesystem::exists(file); });
    if (font == kSoundFonts.end())
        return kErrNoSoundFont;
    std::unique_ptr<MidiSynth> synth(new MidiSynth);
    State& s = *synth->fState;
    s.rate = rate;
    s.settings = new_fluid_settings();
    if (s.settings == nullptr)
        return kErrNotEnoughMemory;
    fluid_settings_setnum(s.settings, "synth.sample-rate", double(rate));
    // The song's time runs with the frames rendered, not with the clock.
    fluid_settings_setstr(s.settings, "player.timing-source", "sample");
    fluid_settings_setint(s.settings, "synth.lock-memory", 0);
    s.synth = new_fluid_synth(s.settings);
    if (s.synth == nullptr)
        return kErrNotEnoughMemory;
    if (fluid_synth_sfload(s.synth, *font, 1) == FLUID_FAILED)
        return kErrNoSoundFont;
    s.player = new_fluid_player(s.synth);
    if (s.player == nullptr)
        return kErrNotEnoughMemory;
    if (fluid_player_add(s.player, path.c_str()) != FLUID_OK || fluid_player_play(s.player) != FLUID_OK)
        return kErrNotMIDI;
    s.releaseLeft = int64_t(kMostReleaseSeconds * rate);
    made = std::move(synth);
    return kNoErr;
}

int32_t MidiSynth::Render(float* interleaved, int32_t frames)
{
    State& s = *fState;
    if (frames <= 0 || s.silent)
        return 0;
    const bool playing = SongPlaying(s.player, s.started);
    s.started = true;
    if (!playing) {
        if (s.releaseLeft <= 0)
            return 0;
        frames = int32_t(std::min<int64_t>(frames, s.releaseLeft));
    }
    s.left.resize(size_t(frames));
    s.right.resize(size_t(frames));
    if (fluid_synth_write_float(s.synth, frames, s.left.data(), 0, 1, s.right.data(), 0, 1) != FLUID_OK)
        return 0;
    float peak = 0;
    for (int32_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = s.left[size_t(i)];
        interleaved[2 * i + 1] = s.right[size_t(i)];
        peak = std::max({peak, std::fabs(s.left[size_t(i)]), std::fabs(s.right[size_t(i)])});
    }
    if (!playing) {
        s.releaseLeft -= frames;
        // The song is over and its notes have died away.
        if (peak < kSilence)
            s.silent = true;
    }
    return frames;
}

double MidiSynth::Fraction() const
{
    const State& s = *fState;
    if (!SongPlaying(s.player, s.started))
        return s.started ? 1.0 : 0.0;
    const int total = fluid_player_get_total_ticks(s.player);
    const int now = fluid_player_get_current_tick(s.player);
    return total > 0 ? std::clamp(double(now) / total, 0.0, 1.0) : 0.0;
}

}  // namespace platform::media
