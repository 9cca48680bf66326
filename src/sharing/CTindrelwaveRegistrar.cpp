#include "sharing/CTindrelwaveRegistrar.h"

#include "core/threads/CDNSSDParser.h"

#include <atomic>
#include <chrono>
#include <random>

namespace {

constexpr int16_t kRecorderTexts = 8101;
constexpr int16_t kDisplayNameEntry = 71;
constexpr int16_t kTypedAddressEntry = 98;

std::atomic<int32_t> sAppID{0};

TCFString HostOf(const LXSocketAddress& address)
{
    return address.GetHostByAddr(false, LXTimeStamp::sNever, true);
}

}  // namespace

int32_t CTindrelwaveSupervisor::GetAppIntID()
{
    int32_t id = sAppID.load();
    while (id == 0) {
        const auto micros =
            std::chrono::system_clock::now().time_since_epoch() / std::chrono::microseconds(1);
        std::random_device random;
        const int32_t drawn =
            int32_t(uint32_t(random()) ^ uint32_t(micros) ^ uint32_t(uint64_t(micros) >> 32));
        int32_t expected = 0;
        if (drawn != 0 && !sAppID.compare_exchange_strong(expected, drawn))
            return expected;
        id = sAppID.load();
    }
    return id;
}

TCFString CTindrelwaveSupervisor::GetAppID()
{
    return TCFString(std::to_string(GetAppIntID()));
}

CTindrelwaveAddress CTindrelwaveRegistrar::CacheToAddress(const TCFResolvedServiceCache& cache)
{
    const TCFString& whole = cache.GetServiceName();
    const QString& text = whole.Ref();
    QString name = text;
    uint32_t index = 0;
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open + 1) {
        bool ok = false;
        const uint32_t number = text.mid(open + 1, close - open - 1).toUInt(&ok);
        if (ok) {
            index = number;
            name = text.left(open);
            if (name.endsWith(QLatin1Char(' ')))
                name.chop(1);
        }
    }
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at < 0)
        return CTindrelwaveAddress(cache.GetAddress(), index, whole, whole);
    QString drive = name.left(at);
    if (drive.endsWith(QLatin1Char(' ')))
        drive.chop(1);
    QString machine = name.mid(at + 1);
    if (at < name.size() - 2 && machine.startsWith(QLatin1Char(' ')))
        machine.remove(0, 1);
    const TCFString display =
        TCFString(kRecorderTexts, kDisplayNameEntry)
            .PlugParams(TCFString(drive), TCFString(machine), HostOf(cache.GetAddress()));
    return CTindrelwaveAddress(cache.GetAddress(), index, display, TCFString(machine));
}

CTindrelwaveAddress CTindrelwaveRegistrar::LiteralToAddress(const LXSocketAddress& address,
                                                            const TCFString& text)
{
    const TCFString host = HostOf(address);
    const TCFString peer = text.IsEmpty() ? host : text;
    const TCFString display = TCFString(kRecorderTexts, kDisplayNameEntry)
                                  .PlugParams(TCFString(kRecorderTexts, kTypedAddressEntry), peer, host);
    return CTindrelwaveAddress(address, 0, display, peer);
}
