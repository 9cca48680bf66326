#pragma once

#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// A drive whose every answer is taken in turn from bytes given by the caller, for the fuzz entries of the
// device layer. Each answer starts with one byte that picks its kind:
//   kind % 8 < 4   good status; a command that reads then takes a 16-bit big-endian count and that many
//                  bytes as its data (what does not fit the buffer is skipped), the rest is the residual
//   kind % 8 4, 5  check condition, then a length byte and that many bytes of sense data
//   kind % 8 6     busy status
//   kind % 8 7     the command never reached the drive
// Once the bytes run out every command answers that no medium is present, so no sequence waits for
// ever. Several transports may take their answers from one FuzzedAnswers in turn, as a drive that is
// opened for each command is.
class FuzzedAnswers {
public:
    enum : uint8_t { kGood = 0, kCheck = 4, kBusy = 6, kUnreachable = 7 };

    explicit FuzzedAnswers(std::span<const uint8_t> bytes) : fBytes(bytes) {}

    platform::scsi::Result Answer(const platform::scsi::Command& command)
    {
        namespace mmc = platform::mmc;
        ++fCommands;
        platform::scsi::Result result;
        if (fAt >= fBytes.size()) {
            result.status = mmc::kStatusCheckCondition;
            result.sense.key = mmc::kNotReady;
            result.sense.asc = uint8_t(mmc::kAscMediumNotPresent >> 8);
            return result;
        }
        switch (const uint8_t kind = Take() % 8) {
        case kCheck:
        case kCheck + 1: {
            const size_t length = std::min<size_t>(Take(), fBytes.size() - fAt);
            result.status = mmc::kStatusCheckCondition;
            result.senseBytes.assign(fBytes.begin() + long(fAt), fBytes.begin() + long(fAt + length));
            result.sense = platform::scsi::ParseSense(result.senseBytes);
            fAt += length;
            return result;
        }
        case kBusy: result.status = mmc::kStatusBusy; return result;
        case kUnreachable: result.error = kErrIO; return result;
        default: (void)kind; break;
        }
        if (command.direction == platform::scsi::Direction::kFromDevice) {
            const size_t count = std::min<size_t>(size_t(Take()) << 8 | Take(), fBytes.size() - fAt);
            const size_t copied = std::min(count, command.data.size());
            if (copied)
                std::memcpy(command.data.data(), fBytes.data() + fAt, copied);
            fAt += count;
            result.residual = int64_t(command.data.size() - copied);
        }
        return result;
    }

    size_t Commands() const { return fCommands; }
    bool Exhausted() const { return fAt >= fBytes.size(); }

private:
    uint8_t Take() { return fAt < fBytes.size() ? fBytes[fAt++] : 0; }

    std::span<const uint8_t> fBytes;
    size_t fAt = 0;
    size_t fCommands = 0;
};

class FuzzedTransport final : public platform::scsi::Transport {
public:
    FuzzedTransport(FuzzedAnswers& answers, std::string path) : fAnswers(answers), fPath(std::move(path)) {}
    platform::scsi::Result Execute(const platform::scsi::Command& command) override
    {
        return fAnswers.Answer(command);
    }
    std::string Path() const override { return fPath; }

private:
    FuzzedAnswers& fAnswers;
    std::string fPath;
};

// Passes commands to another drive and writes its answers in FuzzedAnswers' form: a seed of a whole
// sequence as a real medium answers it.
class RecordingTransport final : public platform::scsi::Transport {
public:
    RecordingTransport(std::unique_ptr<platform::scsi::Transport> drive, std::vector<uint8_t>& log)
        : fDrive(std::move(drive)), fLog(log)
    {
    }
    platform::scsi::Result Execute(const platform::scsi::Command& command) override
    {
        namespace mmc = platform::mmc;
        const platform::scsi::Result result = fDrive->Execute(command);
        if (result.error != kNoErr) {
            fLog.push_back(FuzzedAnswers::kUnreachable);
        } else if (result.status == mmc::kStatusCheckCondition) {
            const std::vector<uint8_t> sense =
                result.senseBytes.empty() ? platform::scsi::MakeFixedSense(result.sense) : result.senseBytes;
            fLog.push_back(FuzzedAnswers::kCheck);
            fLog.push_back(uint8_t(std::min<size_t>(sense.size(), 255)));
            fLog.insert(fLog.end(), sense.begin(), sense.begin() + long(std::min<size_t>(sense.size(), 255)));
        } else if (result.status != mmc::kStatusGood) {
            fLog.push_back(FuzzedAnswers::kBusy);
        } else {
            fLog.push_back(FuzzedAnswers::kGood);
            if (command.direction == platform::scsi::Direction::kFromDevice) {
                const size_t count = std::min<size_t>(
                    command.data.size() -
                        size_t(std::clamp<int64_t>(result.residual, 0, int64_t(command.data.size()))),
                    0xFFFF);
                fLog.push_back(uint8_t(count >> 8));
                fLog.push_back(uint8_t(count));
                fLog.insert(fLog.end(), command.data.begin(), command.data.begin() + long(count));
            }
        }
        return result;
    }
    std::string Path() const override { return fDrive->Path(); }

private:
    std::unique_ptr<platform::scsi::Transport> fDrive;
    std::vector<uint8_t>& fLog;
};
