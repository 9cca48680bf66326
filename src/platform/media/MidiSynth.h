#pragma once

// A Standard MIDI File played through the system's software synthesizer with its General MIDI sound
// font, as interleaved 32-bit float stereo at a chosen rate.

#include <cstdint>
#include <memory>
#include <string>

namespace platform::media {

// The machine has no General MIDI sound font.
constexpr int32_t kErrNoSoundFont = -2003;
// The file is no Standard MIDI File.
constexpr int32_t kErrNotMIDI = -2010;

class MidiSynth {
public:
    // Whether the file begins as a Standard MIDI File does.
    static bool IsMIDIFile(const std::string& path);
    // kErrNotMIDI, kErrNoSoundFont, or kErrNotEnoughMemory.
    static int32_t Open(const std::string& path, int rate, std::unique_ptr<MidiSynth>& synth);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Up to `frames` frames of the song, and after its last event the notes dying away; fewer (0 at the
    // end) once it is over.
    int32_t Render(float* interleaved, int32_t frames);
    // How far the song has played, 0 to 1.
    double Fraction() const;

private:
    struct State;
    MidiSynth();
    std::unique_ptr<State> fState;
};

}  // namespace platform::media
