// What the Disc Info window gathers from a drive whose status, sense data and data are taken in turn
// from the input (as the device layer's entry takes them), and which is taken out after a few times the
// commands a real disc needs: the quick read, then the gathering on its worker, and the DVD-RAM test of
// the disc-information helpers. Any answers give facts or an error,
// never a gathering that does not end; what is gathered holds together: tracks in the order of their
// numbers, sessions made of those tracks, codes and names no longer than their fields, free space
// never negative, a blank DVD-RAM only where there is a DVD-RAM, and the detail texts of every track.
//
// The seeds are recordings of the simulated drive, made by running the entry with QUILVAR_DRIVE_SEED
// naming the seed to write and QUILVAR_SIMULATED_DRIVES naming the drive's state file:
//   QUILVAR_SIMULATED_DRIVES=cd.state QUILVAR_DRIVE_SEED=seeds/DiscInfo/cd fuzz_DiscInfo empty
#include "app/CDiscInfoStore.h"

#include "core/LException.h"
#include "images/cd/UDiscInfo.h"
#include "platform/Errors.h"
#include "platform/scsi/DeviceRef.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/TDriver.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UMMC.h"
#include "support/recording/FuzzedTransport.h"

#include <QString>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using platform::scsi::Transport;

namespace {

constexpr const char* kFuzzedNode = "fuzzed-drive";
constexpr size_t kMCNLength = 13;
constexpr size_t kISRCLength = 12;
constexpr size_t kMaxMakerNameBytes = 200;
constexpr int32_t kTrackDetailItems = 14;

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// A whole gathering of a real disc takes 10 to 40 commands. After this many the disc is taken out, so
// that answers telling of 255 tracks, each with volumes to probe, still end soon.
constexpr size_t kMostCommands = 64;

class LeavingDrive final : public Transport {
public:
    LeavingDrive(FuzzedAnswers& answers, std::string path) : fAnswers(answers), fPath(std::move(path)) {}
    platform::scsi::Result Execute(const platform::scsi::Command& command) override
    {
        if (fAnswers.Commands() < kMostCommands)
            return fAnswers.Answer(command);
        platform::scsi::Result taken;
        taken.status = platform::mmc::kStatusCheckCondition;
        taken.sense.key = platform::mmc::kNotReady;
        taken.sense.asc = uint8_t(platform::mmc::kAscMediumNotPresent >> 8);
        return taken;
    }
    std::string Path() const override { return fPath; }

private:
    FuzzedAnswers& fAnswers;
    std::string fPath;
};

struct Setup {
    Setup()
    {
        UMMC::SetBusyWait({1, 0});
        TDriver::SetTOCRetryPause(0);
        if (const char* seed = std::getenv("QUILVAR_DRIVE_SEED")) {
            seedPath = seed;
            const auto paths = platform::scsi::SimulatedDrivePaths();
            if (!paths.empty())
                node = paths.front();
        } else {
            ::setenv(platform::scsi::kSimulatedDrivesVariable, kFuzzedNode, 1);
            node = kFuzzedNode;
        }
        device = platform::scsi::MakeDeviceRef(platform::scsi::RefForNode(node));
    }
    std::string node;
    std::string seedPath;
    DeviceRef device{};
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

// Waits for the worker's last notification.
struct Finish {
    std::mutex lock;
    std::condition_variable told;
    bool finished = false;
    void operator()(uint32_t changes)
    {
        if (!(changes & kDiscInfoFinished))
            return;
        std::lock_guard guard(lock);
        finished = true;
        told.notify_all();
    }
    void Wait()
    {
        std::unique_lock guard(lock);
        told.wait(guard, [this] { return finished; });
    }
};

bool IsPrintable(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The helpers' record of a gathered track, and its detail texts.
void CheckDetails(const tDiscTrackInfo& gathered)
{
    UDiscInfo::tTrackInfo track;
    track.session = gathered.session;
    track.trackNumber = gathered.track;
    track.fileSystems = int16_t(gathered.fileSystems);
    const std::string* names[] = {&gathered.hfsName, &gathered.hfsPlusName, &gathered.ufsName,
                                  &gathered.fatName, &gathered.isoName,     &gathered.udfName};
    for (size_t bit = 0; bit < std::size(names); ++bit)
        track.volumeNames[bit] = TCFString(QString::fromStdString(*names[bit]));
    track.udfRevision = gathered.udfRevision;
    track.isrc = TCFString(QString::fromStdString(gathered.isrc));
    for (int32_t item = 0; item < kTrackDetailItems; ++item)
        UDiscInfo::GetTrackDetailString(item, track);
    int32_t count = 0;
    for (int32_t bit = 0; bit < UDiscInfo::kNumFileSystems; ++bit)
        if (track.fileSystems & (1 << bit)) {
            ++count;
            Require(UDiscInfo::GetNthVolumeName(&track, count) == track.volumeNames[size_t(bit)]);
            Require(!UDiscInfo::GetNthFileSystemName(track.fileSystems, count).IsEmpty());
        }
    Require(UDiscInfo::GetNthFileSystemName(track.fileSystems, count + 1).IsEmpty());
    Require(FileSystemsText(gathered).empty() == (gathered.fileSystems == 0));
}

void CheckFacts(const tDiscInfoFacts& facts)
{
    Require(!facts.gathering && !facts.mediumName.empty() && facts.discStatus <= 3);
    Require(facts.freeSectors >= 0);
    Require(facts.mcn.size() <= kMCNLength && IsPrintable(facts.mcn));
    Require(facts.manufacturer.size() <= kMaxMakerNameBytes && IsPrintable(facts.manufacturer));
    Require(facts.error != 0 || !facts.title.empty());
    std::set<uint8_t> numbers;
    for (size_t n = 0; n < facts.tracks.size(); ++n) {
        const tDiscTrackInfo& track = facts.tracks[n];
        Require(n == 0 || track.track > facts.tracks[n - 1].track);
        Require(track.isrc.size() <= kISRCLength);
        Require((track.fileSystems & ~0x3F) == 0);
        numbers.insert(track.track);
        // A drive that tells no tracks still gives up to 255 empty ones: their texts are all alike.
        if (n == 0 || track.fileSystems != 0 || !track.isrc.empty())
            CheckDetails(track);
    }
    for (const tDiscSessionInfo& session : facts.sessions)
        for (const uint8_t track : session.tracks)
            Require(numbers.count(track) == 1 && facts.Track(track)->session == session.session);
}

void Gather(const DeviceRef& device)
{
    std::unique_ptr<CMMCDrive> recorder = CMMCDrive::Create(device);
    if (!recorder)
        return;
    bool blank = true;
    const bool ram = UDiscInfo::IsDVDRAM(recorder.get(), blank);
    Require(ram || !blank);
    Finish finish;
    CDiscInfoStore store(*recorder, [&finish](uint32_t changes) { finish(changes); });
    try {
        store.Preflight();
    } catch (const LException&) {
        return;
    }
    store.StartGathering();
    finish.Wait();
    store.Stop();
    CheckFacts(store.Facts());
}

// Records the simulated drive's answers to the whole sequence as a seed.
void RecordSeed(Setup& setup)
{
    std::vector<uint8_t> log;
    platform::scsi::SetTransportOpener(
        [&](const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport) -> int32_t {
            if (path != setup.node)
                return kErrNoSuchDrive;
            std::unique_ptr<Transport> simulated;
            if (const int32_t error = platform::scsi::OpenSimulatedDrive(path, exclusive, simulated))
                return error;
            transport = std::make_unique<RecordingTransport>(std::move(simulated), log);
            return kNoErr;
        });
    Gather(setup.device);
    std::ofstream(setup.seedPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), long(log.size()));
    std::_Exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Shared();
    if (!setup.seedPath.empty())
        RecordSeed(setup);
    FuzzedAnswers answers(std::span<const uint8_t>(data, size));
    platform::scsi::SetTransportOpener(
        [&](const std::string& path, bool, std::unique_ptr<Transport>& transport) -> int32_t {
            if (path != setup.node)
                return kErrNoSuchDrive;
            transport = std::make_unique<LeavingDrive>(answers, path);
            return kNoErr;
        });
    Gather(setup.device);
    platform::scsi::SetTransportOpener({});
    return 0;
}
