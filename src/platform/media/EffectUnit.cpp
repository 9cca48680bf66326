/*
 * Finds the LADSPA plug-ins installed on the machine and runs one of them as an audio effect with
 * adjustable settings. The catalogue is built once, sorted by id, and a unit is opened on an entry
 * of it. Stream formats are set first, then Initialize creates the plug-in instances, and Render
 * pulls input through the fInput callback and runs them straight into the caller's buffers.
 * Settings live in fValues, one place per port, and the instances hold pointers into that array,
 * so it must keep its size and its storage for as long as the unit lives.
 */
#include "platform/media/EffectUnit.h"

#include "platform/Errors.h"

#include <ladspa.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

namespace platform::media {

namespace {

const LADSPA_Descriptor* Descriptor(const EffectComponent* component)
{
    return static_cast<const LADSPA_Descriptor*>(component->descriptor);
}

// A non-empty LADSPA_PATH replaces the default folders rather than adding to them. The order
// matters, because LoadEffects keeps the first plug-in it meets for an id.
std::vector<std::filesystem::path> EffectFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("LADSPA_PATH"); path && *path) {
        std::string_view rest(path);
        while (!rest.empty()) {
            // Empty entries are dropped: "/a::/b" gives "/a" and "/b". With no colon left, the
            // whole rest is the last entry.
            const size_t colon = rest.find(':');
            if (colon != 0)
                folders.emplace_back(std::string(rest.substr(0, colon)));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        return folders;
    }
    return {"/usr/local/lib/ladspa", "/usr/lib/ladspa"};
}

std::vector<EffectComponent> LoadEffects()
{
    std::vector<EffectComponent> effects;
    // Ids already taken, across all folders and libraries; a later plug-in with the same id is
    // left out.
    std::set<uint32_t> seen;
    for (const std::filesystem::path& folder : EffectFolders()) {
        std::error_code error;
        std::vector<std::filesystem::path> libraries;
        // With the error code, a folder that does not exist gives an empty iteration instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".so" && entry.is_regular_file(error))
                libraries.push_back(entry.path());
        // Directory order is unspecified. Sorting makes it predictable which library wins when two
        // in a folder carry the same id.
        std::sort(libraries.begin(), libraries.end());
        for (const std::filesystem::path& library : libraries) {
            // Kept open for the life of the program: its descriptions are used from there.
            void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                continue;
            const auto describe =
                reinterpret_cast<LADSPA_Descriptor_Function>(::dlsym(handle, "ladspa_descriptor"));
            if (!describe) {
                ::dlclose(handle);
                continue;
            }
            // A library may hold several plug-ins; they are asked for by rising index until a null
            // descriptor ends the list.
            for (unsigned long index = 0;; ++index) {
                const LADSPA_Descriptor* d = describe(index);
                if (!d)
                    break;
                // The insertion into `seen` comes last in the condition, so a plug-in refused for
                // a missing function or an oversized id does not claim that id from a usable one
                // found later.
                if (!d->instantiate || !d->connect_port || !d->run || !d->cleanup ||
                    d->UniqueID > UINT32_MAX || !seen.insert(uint32_t(d->UniqueID)).second)
                    continue;
                EffectComponent effect;
                effect.id = uint32_t(d->UniqueID);
                effect.label = d->Label ? d->Label : "";
                effect.name = d->Name ? d->Name : effect.label;
                effect.maker = d->Maker ? d->Maker : "";
                for (unsigned long port = 0; port < d->PortCount; ++port) {
                    const LADSPA_PortDescriptor p = d->PortDescriptors[port];
                    if (LADSPA_IS_PORT_AUDIO(p))
                        ++(LADSPA_IS_PORT_INPUT(p) ? effect.audioInputs : effect.audioOutputs);
                }
                effect.descriptor = d;
                effect.library = library.string();
                effects.push_back(std::move(effect));
            }
        }
    }
    // FindEffect searches by halves and depends on this order.
    std::sort(effects.begin(), effects.end(),
              [](const EffectComponent& a, const EffectComponent& b) { return a.id < b.id; });
    return effects;
}

// A setting's bounds and first value from the plug-in's hints, at `rate`.
EffectParameter DescribeParameter(const LADSPA_Descriptor* d, unsigned long port, double rate)
{
    // The hints are bit flags: a bound counts only when its flag is set, and one that follows the
    // sample rate is a fraction of it. An upper bound of 0.5 becomes 22050 at a rate of 44100.
    const LADSPA_PortRangeHint& hint = d->PortRangeHints[port];
    const LADSPA_PortRangeHintDescriptor h = hint.HintDescriptor;
    EffectParameter parameter;
    parameter.port = uint32_t(port);
    parameter.name = d->PortNames && d->PortNames[port] ? d->PortNames[port] : "";
    parameter.toggled = LADSPA_IS_HINT_TOGGLED(h);
    parameter.integer = LADSPA_IS_HINT_INTEGER(h);
    parameter.logarithmic = LADSPA_IS_HINT_LOGARITHMIC(h);
    const double scale = LADSPA_IS_HINT_SAMPLE_RATE(h) ? rate : 1.0;
    double low = LADSPA_IS_HINT_BOUNDED_BELOW(h) ? hint.LowerBound * scale : (parameter.toggled ? 0.0 : -1e6);
    double high = LADSPA_IS_HINT_BOUNDED_ABOVE(h) ? hint.UpperBound * scale : (parameter.toggled ? 1.0 : 1e6);
    // std::clamp below needs its lower bound not to exceed the upper one, so reversed bounds are
    // exchanged.
    if (!(low <= high))
        std::swap(low, high);
    // A logarithm exists only above zero, so a logarithmic setting whose range touches zero or
    // below gets its default by linear steps.
    const bool logarithmic = parameter.logarithmic && low > 0 && high > 0;
    // Weighs the two ends, in logarithms where possible. From 20 to 20000, halfway is about 632
    // logarithmically but 10010 linearly.
    const auto between = [&](double towardHigh) {
        return logarithmic ? std::exp(std::log(low) * (1 - towardHigh) + std::log(high) * towardHigh)
                           : low * (1 - towardHigh) + high * towardHigh;
    };
    // Used when the plug-in suggests no default: zero, or the bound nearest to it when zero is out
    // of range.
    double value = std::clamp(0.0, low, high);
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: value = low; break;
    case LADSPA_HINT_DEFAULT_LOW: value = between(0.25); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: value = between(0.5); break;
    case LADSPA_HINT_DEFAULT_HIGH: value = between(0.75); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: value = high; break;
    case LADSPA_HINT_DEFAULT_0: value = 0; break;
    case LADSPA_HINT_DEFAULT_1: value = 1; break;
    case LADSPA_HINT_DEFAULT_100: value = 100; break;
    case LADSPA_HINT_DEFAULT_440: value = 440; break;
    default: break;
    }
    if (parameter.integer)
        value = std::round(value);
    parameter.minimum = float(low);
    parameter.maximum = float(high);
    // The fixed defaults such as 440 take no account of the bounds, and rounding can step past
    // one, so the value is clamped last.
    parameter.defaultValue = float(std::clamp(value, low, high));
    return parameter;
}

// Matches by the start of the name, ignoring case: "Latency (frames)" counts, "Output latency"
// does not.
bool IsLatencyPort(const char* name)
{
    if (!name)
        return false;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("latency", 0) == 0;
}

constexpr double kDefaultRate = 44100;

}  // namespace

// Loaded on the first call and never changed afterwards, so pointers to its elements stay valid
// and can serve as identity, as Open uses them.
const std::vector<EffectComponent>& InstalledEffects()
{
    static const std::vector<EffectComponent> effects = LoadEffects();
    return effects;
}

const EffectComponent* FindEffect(uint32_t id)
{
    const std::vector<EffectComponent>& effects = InstalledEffects();
    const auto found = std::lower_bound(effects.begin(), effects.end(), id,
                                        [](const EffectComponent& e, uint32_t want) { return e.id < want; });
    return found != effects.end() && found->id == id ? &*found : nullptr;
}

// One plug-in instance with the places its ports write to. Its settings are the unit's.
struct EffectUnit::Instance {
    const LADSPA_Descriptor* descriptor = nullptr;
    LADSPA_Handle handle = nullptr;
    std::vector<float>
        outputs;  // by port: control outputs, and one frame for an audio port not yet connected
    // Port numbers in rising order; Render pairs them with channels in that order.
    std::vector<unsigned long> audioIn;
    std::vector<unsigned long> audioOut;

    // The handle is null when instantiation failed, and then there is nothing to undo. Otherwise
    // deactivation has to come before cleanup, which ends the handle's life.
    ~Instance()
    {
        if (!handle)
            return;
        if (descriptor->deactivate)
            descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
};

// fValues has a place for every port, so a port number indexes it directly, but only control
// inputs are given a setting. Bounds assume the default rate until SetStreamFormat gives the real
// one.
EffectUnit::EffectUnit(const EffectComponent* component) : fComponent(component)
{
    const LADSPA_Descriptor* d = Descriptor(component);
    fValues.assign(d->PortCount, 0.0f);
    for (unsigned long port = 0; port < d->PortCount; ++port) {
        const LADSPA_PortDescriptor p = d->PortDescriptors[port];
        if (LADSPA_IS_PORT_CONTROL(p) && LADSPA_IS_PORT_INPUT(p)) {
            fParameters.push_back(DescribeParameter(d, port, kDefaultRate));
            fValues[port] = fParameters.back().defaultValue;
        }
    }
}

// Defined here because destroying the instances needs the complete Instance type.
EffectUnit::~EffectUnit() = default;

// The component must be the catalogue's own element: a copy with the same id has another address
// and is refused. On failure `unit` is left empty.
int32_t EffectUnit::Open(const EffectComponent* component, std::unique_ptr<EffectUnit>& unit)
{
    unit.reset();
    if (!component || FindEffect(component->id) != component)
        return kErrEffectNotFound;
    unit.reset(new EffectUnit(component));
    return kNoErr;
}

std::vector<EffectChannels> EffectUnit::SupportedChannels() const
{
    // A plug-in of one channel in and one out runs once for each channel.
    if (fComponent->audioInputs == 1 && fComponent->audioOutputs == 1)
        return {{-1, -1}};
    return {{int16_t(fComponent->audioInputs), int16_t(fComponent->audioOutputs)}};
}

// A one-in, one-out plug-in takes any equal counts from 1 up, so 2 and 2 fit but 1 and 2 do not.
// Others must match their port counts exactly.
bool EffectUnit::Fits(int inputs, int outputs) const
{
    if (fComponent->audioInputs == 1 && fComponent->audioOutputs == 1)
        return inputs == outputs && inputs >= 1;
    return inputs == fComponent->audioInputs && outputs == fComponent->audioOutputs;
}

int32_t EffectUnit::SetStreamFormat(bool input, double rate, int channels)
{
    // Written as a negation so that a NaN rate is refused too. Zero channels are allowed, for
    // plug-ins without audio on one side.
    if (!(rate > 0) || channels < 0)
        return kErrParam;
    if (!fInstances.empty())
        return kErrEffectInvalidProperty;  // formats are set before the effect runs
    (input ? fInputRate : fOutputRate) = rate;
    (input ? fInputChannels : fOutputChannels) = channels;
    // The current value is kept where it still fits. With an upper bound of 0.5 of the rate, a
    // setting of 30000 made at 96000 becomes 24000 when the rate drops to 48000.
    if (input) {
        // Settings whose bounds follow the rate.
        const LADSPA_Descriptor* d = Descriptor(fComponent);
        for (EffectParameter& parameter : fParameters)
            if (LADSPA_IS_HINT_SAMPLE_RATE(d->PortRangeHints[parameter.port].HintDescriptor)) {
                parameter = DescribeParameter(d, parameter.port, rate);
                fValues[parameter.port] =
                    std::clamp(fValues[parameter.port], parameter.minimum, parameter.maximum);
            }
    }
    return kNoErr;
}

std::optional<uint32_t> EffectUnit::MaximumFramesPerSlice() const
{
    return std::nullopt;  // a plug-in runs any number of frames at once
}

// Gives seconds, or nothing when the plug-in has no latency output or reports an unusable number.
// The unit's own instances are not touched, so it works before Initialize as well.
std::optional<double> EffectUnit::Latency() const
{
    const LADSPA_Descriptor* d = Descriptor(fComponent);
    unsigned long latencyPort = d->PortCount;
    for (unsigned long port = 0; port < d->PortCount; ++port) {
        const LADSPA_PortDescriptor p = d->PortDescriptors[port];
        if (LADSPA_IS_PORT_CONTROL(p) && LADSPA_IS_PORT_OUTPUT(p) && IsLatencyPort(d->PortNames[port]))
            latencyPort = port;
    }
    if (latencyPort == d->PortCount)
        return std::nullopt;
    // A plug-in tells its delay once it has run: a throwaway instance runs one frame of silence.
    const double rate = fInputRate > 0 ? fInputRate : kDefaultRate;
    LADSPA_Handle probe = d->instantiate(d, static_cast<unsigned long>(rate));
    if (!probe)
        return std::nullopt;
    // Each port other than a control input gets its own place here, so audio inputs read zeros and
    // outputs do not overwrite one another.
    std::vector<float> scratch(d->PortCount * 2, 0.0f);
    // The probe reads a copy of the current settings, since a delay may depend on them.
    std::vector<float> values = fValues;
    for (unsigned long port = 0; port < d->PortCount; ++port) {
        const LADSPA_PortDescriptor p = d->PortDescriptors[port];
        d->connect_port(probe, port,
                        LADSPA_IS_PORT_CONTROL(p) && LADSPA_IS_PORT_INPUT(p) ? &values[port]
                                                                             : &scratch[port * 2]);
    }
    if (d->activate)
        d->activate(probe);
    d->run(probe, 1);
    const float frames = scratch[latencyPort * 2];
    if (d->deactivate)
        d->deactivate(probe);
    d->cleanup(probe);
    if (!std::isfinite(frames) || frames < 0)
        return std::nullopt;
    // The plug-in counts in frames: 441 frames at 44100 are 0.01 seconds.
    return double(frames) / rate;
}

// Destroying an instance deactivates and cleans it up. With none left, SetStreamFormat accepts
// changes again and Render refuses to run.
void EffectUnit::ReleaseInstances()
{
    fInstances.clear();
}

// Both sides must have the same rate, as nothing here converts between rates. It may be called
// again: the old instances are released first, while the settings stay in fValues.
int32_t EffectUnit::Initialize()
{
    if (fInputRate <= 0 || fOutputRate != fInputRate || !Fits(fInputChannels, fOutputChannels))
        return kErrEffectFormatNotSupported;
    ReleaseInstances();
    const LADSPA_Descriptor* d = Descriptor(fComponent);
    // Two channels through a one-in, one-out plug-in make two instances, each with its own sound
    // history but all reading the same settings.
    const int count = fComponent->audioInputs == 1 && fComponent->audioOutputs == 1 ? fInputChannels : 1;
    for (int n = 0; n < count; ++n) {
        auto instance = std::make_unique<Instance>();
        instance->descriptor = d;
        instance->handle = d->instantiate(d, static_cast<unsigned long>(fInputRate));
        // Instances made earlier in the loop go too, so the unit is either fully initialized or
        // not at all.
        if (!instance->handle) {
            ReleaseInstances();
            return kErrNotEnoughMemory;
        }
        instance->outputs.assign(d->PortCount, 0.0f);
        // A plug-in needs every port connected before it runs. Control inputs point at the unit's
        // shared settings, the rest at the instance's own places; audio ports hold a single frame
        // there and must be reconnected by Render before running.
        for (unsigned long port = 0; port < d->PortCount; ++port) {
            const LADSPA_PortDescriptor p = d->PortDescriptors[port];
            if (LADSPA_IS_PORT_AUDIO(p))
                (LADSPA_IS_PORT_INPUT(p) ? instance->audioIn : instance->audioOut).push_back(port);
            d->connect_port(instance->handle, port,
                            LADSPA_IS_PORT_CONTROL(p) && LADSPA_IS_PORT_INPUT(p) ? &fValues[port]
                                                                                 : &instance->outputs[port]);
        }
        if (d->activate)
            d->activate(instance->handle);
        fInstances.push_back(std::move(instance));
    }
    // Room for 4096 frames per channel up front, so Render allocates only when a slice is longer.
    fInputPlanes.assign(size_t(fInputChannels), std::vector<float>(4096));
    fInputPointers.assign(size_t(fInputChannels), nullptr);
    return kNoErr;
}

// Forgets the sound held in the plug-in, such as echo tails, and keeps the settings, which live
// outside the instances.
int32_t EffectUnit::Reset()
{
    if (fInstances.empty())
        return kErrEffectUninitialized;
    const LADSPA_Descriptor* d = Descriptor(fComponent);
    if (d->activate) {
        for (const auto& instance : fInstances) {
            if (d->deactivate)
                d->deactivate(instance->handle);
            d->activate(instance->handle);
        }
        return kNoErr;
    }
    // Without an activation to start afresh, only a new instance forgets the old sound.
    return Initialize();
}

int32_t EffectUnit::Render(double sampleTime, int32_t frames, float* const* planes, int channels)
{
    if (fInstances.empty())
        return kErrEffectUninitialized;
    if (frames < 0 || channels != fOutputChannels || !planes || !fInput)
        return kErrParam;
    if (frames == 0)
        return kNoErr;
    std::vector<float*>& inputs = fInputPointers;
    // The pointers are taken afresh on each call, because growing a plane may move it.
    for (size_t c = 0; c < inputs.size(); ++c) {
        if (fInputPlanes[c].size() < size_t(frames))
            fInputPlanes[c].resize(size_t(frames));
        inputs[c] = fInputPlanes[c].data();
    }
    // A nonzero status from the source is passed on before any plug-in has run, so the output
    // planes are not written here.
    if (const int32_t status = fInput(sampleTime, frames, inputs.data(), fInputChannels))
        return status;
    const LADSPA_Descriptor* d = Descriptor(fComponent);
    // These run on across the instances. With two one-channel instances, the first takes input 0
    // and plane 0, the second input 1 and plane 1; a single two-channel instance takes both pairs
    // itself.
    size_t in = 0;
    size_t out = 0;
    for (const auto& instance : fInstances) {
        for (const unsigned long port : instance->audioIn)
            d->connect_port(instance->handle, port, inputs[in++]);
        // The plug-in writes directly into the caller's planes, which may differ from call to
        // call, so the ports are connected anew each time.
        for (const unsigned long port : instance->audioOut)
            d->connect_port(instance->handle, port, planes[out++]);
        d->run(instance->handle, static_cast<unsigned long>(frames));
    }
    return kNoErr;
}

// NaN means that the port is not a setting of this effect.
float EffectUnit::GetParameter(uint32_t port) const
{
    for (const EffectParameter& parameter : fParameters)
        if (parameter.port == port)
            return fValues[port];
    return std::nanf("");
}

int32_t EffectUnit::SetParameter(uint32_t port, float value)
{
    for (const EffectParameter& parameter : fParameters)
        if (parameter.port == port) {
            // Checked before clamping, which would let NaN through.
            if (!std::isfinite(value))
                return kErrEffectInvalidProperty;
            value = std::clamp(value, parameter.minimum, parameter.maximum);
            if (parameter.integer || parameter.toggled)
                value = std::round(value);
            // The instances' ports point here, so the next run picks the value up without
            // reconnecting.
            fValues[port] = value;
            // Listeners run inside this call, on the caller's thread, and are told the port, not
            // the value; they hear of it even when the value is unchanged.
            for (const auto& listener : fListeners)
                listener.second(port);
            return kNoErr;
        }
    return kErrEffectInvalidProperty;
}

// Settings are keyed by port number written as text, which is how SetClassInfo finds them again.
PlistValue EffectUnit::GetClassInfo() const
{
    PlistDictionary settings;
    for (const EffectParameter& parameter : fParameters)
        settings[std::to_string(parameter.port)] = double(fValues[parameter.port]);
    PlistDictionary state;
    state["effect"] = int64_t(fComponent->id);
    state["label"] = fComponent->label;
    state["settings"] = std::move(settings);
    return state;
}

int32_t EffectUnit::SetClassInfo(const PlistValue& state)
{
    const PlistValue* effect = state.Find("effect");
    const PlistValue* settings = state.Find("settings");
    // State saved from another effect is refused by its id, as port numbers mean something
    // different there. The label is not compared.
    if (!effect || !effect->Integer() || *effect->Integer() != int64_t(fComponent->id) || !settings ||
        !settings->Dictionary())
        return kErrEffectInvalidProperty;
    // Changes are gathered in a copy, so one bad entry leaves all settings as they were. Settings
    // absent from the state keep their present values.
    std::vector<float> values = fValues;
    for (const auto& [key, value] : *settings->Dictionary()) {
        const EffectParameter* parameter = nullptr;
        for (const EffectParameter& p : fParameters)
            if (std::to_string(p.port) == key)
                parameter = &p;
        // A whole number is accepted as well as a real one; anything else becomes NaN and is
        // refused below.
        const double number = value.Real()      ? *value.Real()
                              : value.Integer() ? double(*value.Integer())
                                                : std::nan("");
        if (!parameter || !std::isfinite(number))
            return kErrEffectInvalidProperty;
        // Values outside today's bounds are pulled in rather than refused, for instance when the
        // state was saved at a higher sample rate.
        values[parameter->port] = std::clamp(float(number), parameter->minimum, parameter->maximum);
    }
    // Copied in place: the running instances read these very places.
    std::copy(values.begin(), values.end(), fValues.begin());
    return kNoErr;
}

// The returned token is what RemoveParameterListener takes. Tokens count upwards, so that of a
// removed listener is not handed out again.
int EffectUnit::AddParameterListener(ParameterListener listener)
{
    fListeners.emplace_back(fNextListener, std::move(listener));
    return fNextListener++;
}

void EffectUnit::RemoveParameterListener(int token)
{
    std::erase_if(fListeners, [token](const auto& entry) { return entry.first == token; });
}

// Tells every listener once, with kAnyParameter in place of a port, instead of once per setting.
int32_t EffectUnit::NotifyAllParameters()
{
    for (const auto& listener : fListeners)
        listener.second(kAnyParameter);
    return kNoErr;
}

}  // namespace platform::media
