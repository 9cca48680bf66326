#pragma once

// Sound effects: the plug-in effects installed on this system, and a running instance of one. An effect
// is named only by its number among the installed ones, so a stored choice can never load other code.

#include "platform/Plist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

// Codes of the effect layer, as the pipeline passes them on.
constexpr int32_t kErrEffectFormatNotSupported = -10868;
constexpr int32_t kErrEffectInvalidProperty = -10851;
constexpr int32_t kErrEffectUninitialized = -10867;
constexpr int32_t kErrEffectNotFound = -10849;

// One adjustable setting of an effect.
struct EffectParameter {
    uint32_t port = 0;  // the plug-in's own number of the setting
    std::string name;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    bool toggled = false;
    bool integer = false;
    bool logarithmic = false;
};

// An effect that is installed: found once, kept for the life of the program.
struct EffectComponent {
    uint32_t id = 0;
    std::string label;
    std::string name;
    std::string maker;
    int audioInputs = 0;
    int audioOutputs = 0;
    const void* descriptor = nullptr;  // the plug-in's own description
    std::string library;               // the file it was loaded from
};

// Every effect in the system's effect folders (the list of folders in LADSPA_PATH, or the usual ones),
// in the order of their numbers. Loaded on first use.
const std::vector<EffectComponent>& InstalledEffects();
// The installed effect with that number, or null.
const EffectComponent* FindEffect(uint32_t id);

// The channels of input and output an effect can run with; -1 for "any", two -1 for "as many as in".
struct EffectChannels {
    int16_t inputs = 0;
    int16_t outputs = 0;
};

// A running effect: formats are set, then it is initialised and renders slices of float samples, one
// plane per channel. It pulls its input through a callback, from within Render and on its thread.
class EffectUnit {
public:
    // Fills `frames` frames of each of `channels` input planes for the slice that begins at `sampleTime`;
    // 0, or a code that Render answers.
    using InputCallback =
        std::function<int32_t(double sampleTime, int32_t frames, float* const* planes, int channels)>;

    // Opens an instance of the component; kErrEffectNotFound when it is no installed effect.
    static int32_t Open(const EffectComponent* component, std::unique_ptr<EffectUnit>& unit);
    ~EffectUnit();
    EffectUnit(const EffectUnit&) = delete;
    EffectUnit& operator=(const EffectUnit&) = delete;

    const EffectComponent* Component() const { return fComponent; }
    std::vector<EffectChannels> SupportedChannels() const;
    // The format of the input or the output side; before Initialize.
    int32_t SetStreamFormat(bool input, double rate, int channels);
    // The largest slice the effect renders at once, when it has such a limit.
    std::optional<uint32_t> MaximumFramesPerSlice() const;
    void SetInputCallback(InputCallback callback) { fInput = std::move(callback); }
    // The delay the effect adds, in seconds, when it tells one.
    std::optional<double> Latency() const;

    // Makes the effect ready to render; kErrEffectFormatNotSupported when its channels do not fit the
    // formats set.
    int32_t Initialize();
    // Forgets what the effect holds of earlier sound, as at a new start.
    int32_t Reset();
    // Renders `frames` frames into the output planes, pulling the same frames of input first. An input
    // callback's code is answered as it is.
    int32_t Render(double sampleTime, int32_t frames, float* const* planes, int channels);

    const std::vector<EffectParameter>& Parameters() const { return fParameters; }
    // The setting's value; NaN for a port that is no setting.
    float GetParameter(uint32_t port) const;
    // Sets a setting within its bounds; kErrEffectInvalidProperty for a port that is no setting or a
    // value that is no number.
    int32_t SetParameter(uint32_t port, float value);

    // The effect's state as a property list: its number and every setting.
    PlistValue GetClassInfo() const;
    // Restores a state; kErrEffectInvalidProperty for a list of another effect or of no such form,
    // leaving the settings as they were.
    int32_t SetClassInfo(const PlistValue& state);

    // Told the port of a changed setting, or kAnyParameter.
    using ParameterListener = std::function<void(uint32_t port)>;
    static constexpr uint32_t kAnyParameter = 0xFFFFFFFF;
    int AddParameterListener(ParameterListener listener);
    void RemoveParameterListener(int token);
    // Tells every listener that every setting may have changed.
    int32_t NotifyAllParameters();

private:
    struct Instance;
    explicit EffectUnit(const EffectComponent* component);
    void ReleaseInstances();
    bool Fits(int inputs, int outputs) const;

    const EffectComponent* fComponent = nullptr;
    std::vector<EffectParameter> fParameters;
    std::vector<float> fValues;  // by port: the settings every instance reads
    double fInputRate = 0;
    double fOutputRate = 0;
    int fInputChannels = 0;
    int fOutputChannels = 0;
    InputCallback fInput;
    std::vector<std::unique_ptr<Instance>> fInstances;
    std::vector<std::vector<float>> fInputPlanes;
    std::vector<float*> fInputPointers;
    std::vector<std::pair<int, ParameterListener>> fListeners;
    int fNextListener = 1;
};

}  // namespace platform::media
