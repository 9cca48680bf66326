/*
 * Lists the machine's sound outputs through Qt and tells a listener when they change. Every device
 * reported here passes through Describe, which takes its number from the one table in NumberFor,
 * so the list, the default device and the watch agree on a device's number. The watch remembers
 * the last default number and compares it with a fresh one at each signal from Qt.
 */
#include "platform/media/SoundDevices.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QObject>

#include <map>
#include <mutex>

namespace platform::media {

namespace {

// Numbers handed out stay with their device for the whole run, also while it is unplugged.
uint32_t NumberFor(const std::string& uid)
{
    static std::mutex lock;
    static std::map<std::string, uint32_t> numbers;
    // Looking up and adding happen under one lock, so two threads that meet new devices at once
    // cannot hand out the same number twice.
    const std::scoped_lock guard(lock);
    const auto found = numbers.find(uid);
    if (found != numbers.end())
        return found->second;
    // Entries are not erased, so the size plus one is a number not yet used: the first uid gets 1,
    // the next 2, and 0 stays free to mean no device.
    const auto number = uint32_t(numbers.size() + 1);
    numbers.emplace(uid, number);
    return number;
}

SoundOutputDevice Describe(const QAudioDevice& device)
{
    SoundOutputDevice described;
    described.uid = device.id().toStdString();
    described.name = device.description().toStdString();
    described.id = NumberFor(described.uid);
    return described;
}

class QtSoundDeviceWatch final : public SoundDeviceWatch {
public:
    explicit QtSoundDeviceWatch(std::function<void(SoundDeviceChange)> changed)
        : fChanged(std::move(changed)), fDefault(DefaultSoundOutputDevice())
    {
        QObject::connect(&fDevices, &QMediaDevices::audioOutputsChanged, &fDevices, [this] { Changed(); });
    }

private:
    void Changed()
    {
        fChanged(SoundDeviceChange::kDeviceList);
        const uint32_t now = DefaultSoundOutputDevice();
        if (now != fDefault) {
            // Stored before the call, so that a signal handled inside the callback does not report
            // the same change again.
            fDefault = now;
            fChanged(SoundDeviceChange::kDefaultDevice);
        }
    }

    QMediaDevices fDevices;
    std::function<void(SoundDeviceChange)> fChanged;
    uint32_t fDefault = 0;
};

}  // namespace

std::vector<SoundOutputDevice> SoundOutputDevices()
{
    std::vector<SoundOutputDevice> devices;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        devices.push_back(Describe(device));
    return devices;
}

uint32_t DefaultSoundOutputDevice()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return device.isNull() ? 0 : Describe(device).id;
}

std::unique_ptr<SoundDeviceWatch> WatchSoundOutputDevices(std::function<void(SoundDeviceChange)> changed)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QtSoundDeviceWatch>(std::move(changed));
}

}  // namespace platform::media
