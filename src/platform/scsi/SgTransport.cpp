#include "platform/scsi/SgTransport.h"

#include "platform/Errors.h"
#include "platform/scsi/MountMap.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::scsi {

int IssueIoctl(int descriptor, sg_io_hdr_t& header)
{
    return ::ioctl(descriptor, SG_IO, &header);
}

namespace {

int32_t OpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrPermission;
    case EBUSY: return kErrFileBusy;
    case ENOTDIR:
    case ENAMETOOLONG: return kErrBadName;
    default: return kErrIO;
    }
}

// How long a command the drive does not answer is waited for once the job is stopped, and how often
// the wait looks at the stop.
constexpr int kStopGraceMilliseconds = 1000;
constexpr int kWaitSliceMilliseconds = 100;

// The kernel's call runs on a thread of the transport's own, so that the job's thread can give up a
// command the drive never answers: the call, its buffers and the descriptor then belong to that thread
// until the kernel lets go of them.
class SgWorker {
public:
    SgWorker(int descriptor, bool owned, SgIssue issue)
        : fDescriptor(descriptor), fOwned(owned), fIssue(std::move(issue))
    {
    }

    // The buffers of one command, copied in and out and shared with the thread, so that one given up
    // writes into nothing of the caller's.
    struct Job {
        sg_io_hdr_t header{};
        std::vector<uint8_t> data;
        std::array<uint8_t, mmc::kMaxSenseLength> sense{};
        std::array<uint8_t, 16> block{};
        int result = 0;
        int error = 0;
    };

    static void Run(const std::shared_ptr<SgWorker>& worker) { worker->Loop(); }

    // Hands the job to the thread and waits for it; false when the job's stop came and the drive had
    // still not answered a moment later.
    bool Perform(const std::shared_ptr<Job>& job)
    {
        std::unique_lock lock(fLock);
        fJob = job;
        fDone = false;
        fWake.notify_all();
        std::optional<std::chrono::steady_clock::time_point> stopSeen;
        while (!fDone) {
            fWake.wait_for(lock, std::chrono::milliseconds(kWaitSliceMilliseconds));
            if (fDone)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (!stopSeen && StopCheckScope::StopAsked())
                stopSeen = now;
            if (stopSeen && now - *stopSeen >= std::chrono::milliseconds(kStopGraceMilliseconds)) {
                fAbandoned = true;
                return false;
            }
        }
        fJob.reset();
        return true;
    }

    void Quit()
    {
        const std::lock_guard lock(fLock);
        fQuit = true;
        fWake.notify_all();
    }

private:
    void Loop()
    {
        std::unique_lock lock(fLock);
        for (;;) {
            fWake.wait(lock, [&] { return fQuit || (fJob && !fDone); });
            if (!fJob || fDone)
                break;
            const std::shared_ptr<Job> job = fJob;
            lock.unlock();
            job->result = fIssue(fDescriptor, job->header);
            job->error = job->result < 0 ? errno : 0;
            lock.lock();
            fDone = true;
            fWake.notify_all();
            if (fAbandoned)
                break;
        }
        lock.unlock();
        if (fOwned)
            ::close(fDescriptor);
    }

    const int fDescriptor;
    const bool fOwned;
    const SgIssue fIssue;
    std::mutex fLock;
    std::condition_variable fWake;
    std::shared_ptr<Job> fJob;
    bool fAbandoned = false;
    bool fDone = false;
    bool fQuit = false;
};

class SgTransport final : public Transport {
public:
    SgTransport(int descriptor, std::string path, bool owned = true, SgIssue issue = IssueIoctl)
        : fWorker(std::make_shared<SgWorker>(descriptor, owned, std::move(issue))), fPath(std::move(path))
    {
        fThread = std::thread(&SgWorker::Run, fWorker);
    }
    ~SgTransport() override
    {
        fWorker->Quit();
        // A thread still in a call the drive never answered ends, and closes the node, once it returns.
        if (fAbandoned)
            fThread.detach();
        else
            fThread.join();
    }
    SgTransport(const SgTransport&) = delete;
    SgTransport& operator=(const SgTransport&) = delete;

    Result Execute(const Command& command) override
    {
        Result result;
        if (fAbandoned) {
            // The drive still holds the command given up: it is no drive to talk to.
            result.error = kErrNoSuchDrive;
            return result;
        }
        if (command.length != 6 && command.length != 10 && command.length != 12 && command.length != 16) {
            result.error = kErrParam;
            return result;
        }
        const auto job = std::make_shared<SgWorker::Job>();
        job->block = command.block;
        job->data.assign(command.data.begin(), command.data.end());
        sg_io_hdr_t& header = job->header;
        header.interface_id = 'S';
        header.cmd_len = command.length;
        header.cmdp = job->block.data();
        header.mx_sb_len = uint8_t(job->sense.size());
        header.sbp = job->sense.data();
        header.timeout = command.timeoutMs;
        header.dxfer_len = static_cast<unsigned>(job->data.size());
        header.dxferp = job->data.empty() ? nullptr : job->data.data();
        switch (command.direction) {
        case Direction::kNone: header.dxfer_direction = SG_DXFER_NONE; break;
        case Direction::kFromDevice: header.dxfer_direction = SG_DXFER_FROM_DEV; break;
        case Direction::kToDevice: header.dxfer_direction = SG_DXFER_TO_DEV; break;
        }
        if (command.direction == Direction::kNone)
            header.dxfer_len = 0;
        if (!fWorker->Perform(job)) {
            fAbandoned = true;
            result.error = kErrUserCanceled;
            return result;
        }
        if (job->result < 0) {
            result.error = job->error == ENODEV || job->error == ENXIO ? kErrNoSuchDrive : kErrIO;
            return result;
        }
        if (command.direction == Direction::kFromDevice)
            std::copy(job->data.begin(), job->data.end(), command.data.begin());
        // A command the host adapter or the kernel could not complete has no status of the device.
        if (header.host_status != 0 || (header.driver_status & 0x0F) == 0x06 /* time-out */) {
            result.error = kErrIO;
            return result;
        }
        result.status = header.status & 0xFE;
        result.residual = header.resid;
        const std::array<uint8_t, mmc::kMaxSenseLength>& sense = job->sense;
        // A drive that failed a command without handing back its sense is asked for it.
        if (result.status == mmc::kStatusCheckCondition && header.sb_len_wr == 0 &&
            command.Opcode() != mmc::kRequestSense) {
            std::array<uint8_t, mmc::kFixedSenseLength> asked{};
            Command ask =
                Command::Make(mmc::kRequestSense, Direction::kFromDevice, std::span<uint8_t>(asked));
            ask.block[4] = uint8_t(mmc::kFixedSenseLength);
            if (Execute(ask).Ok()) {
                result.senseBytes.assign(asked.begin(), asked.end());
                result.sense = ParseSense(result.senseBytes);
            }
            return result;
        }
        if (header.sb_len_wr > 0) {
            result.senseBytes.assign(sense.begin(), sense.begin() + header.sb_len_wr);
            result.sense = ParseSense(result.senseBytes);
            if (result.status == mmc::kStatusGood && result.sense.key != mmc::kNoSense &&
                result.sense.key != mmc::kRecoveredError)
                result.status = mmc::kStatusCheckCondition;
        }
        return result;
    }

    std::string Path() const override { return fPath; }

private:
    std::shared_ptr<SgWorker> fWorker;
    std::thread fThread;
    std::string fPath;
    bool fAbandoned = false;
};

bool IsSgNode(int descriptor)
{
    struct stat info {};
    int version = 0;
    return ::fstat(descriptor, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) &&
           ::ioctl(descriptor, SG_GET_VERSION_NUM, &version) == 0 && version >= 30000;
}

}  // namespace

int32_t OpenSgTransport(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport)
{
    transport.reset();
    if (path.empty())
        return kErrBadName;
    if (exclusive && IsNodeMounted(path))
        return kErrFileBusy;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0));
    if (descriptor < 0)
        return OpenError(errno);
    if (!IsSgNode(descriptor)) {
        ::close(descriptor);
        return kErrNoSuchDrive;
    }
    transport = std::make_unique<SgTransport>(descriptor, path);
    return kNoErr;
}

int32_t BorrowSgTransport(int descriptor, std::unique_ptr<Transport>& transport)
{
    transport.reset();
    if (descriptor < 0 || !IsSgNode(descriptor))
        return kErrNoSuchDrive;
    transport = std::make_unique<SgTransport>(descriptor, "descriptor " + std::to_string(descriptor), false);
    return kNoErr;
}

std::unique_ptr<Transport> MakeSgTransportForTesting(int descriptor, SgIssue issue)
{
    return std::make_unique<SgTransport>(descriptor, "descriptor " + std::to_string(descriptor), false,
                                         std::move(issue));
}

}  // namespace platform::scsi
