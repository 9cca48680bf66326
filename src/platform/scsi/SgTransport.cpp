#include "platform/scsi/SgTransport.h"

#include "platform/Errors.h"
#include "platform/scsi/MountMap.h"

#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::scsi {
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

class SgTransport final : public Transport {
public:
    SgTransport(int descriptor, std::string path, bool owned = true)
        : fDescriptor(descriptor), fPath(std::move(path)), fOwned(owned)
    {
    }
    ~SgTransport() override
    {
        if (fOwned)
            ::close(fDescriptor);
    }
    SgTransport(const SgTransport&) = delete;
    SgTransport& operator=(const SgTransport&) = delete;

    Result Execute(const Command& command) override
    {
        Result result;
        if (command.length != 6 && command.length != 10 && command.length != 12 && command.length != 16) {
            result.error = kErrParam;
            return result;
        }
        std::array<uint8_t, mmc::kMaxSenseLength> sense{};
        auto block = command.block;
        sg_io_hdr_t header{};
        header.interface_id = 'S';
        header.cmd_len = command.length;
        header.cmdp = block.data();
        header.mx_sb_len = uint8_t(sense.size());
        header.sbp = sense.data();
        header.timeout = command.timeoutMs;
        header.dxfer_len = static_cast<unsigned>(command.data.size());
        header.dxferp = command.data.empty() ? nullptr : command.data.data();
        switch (command.direction) {
        case Direction::kNone: header.dxfer_direction = SG_DXFER_NONE; break;
        case Direction::kFromDevice: header.dxfer_direction = SG_DXFER_FROM_DEV; break;
        case Direction::kToDevice: header.dxfer_direction = SG_DXFER_TO_DEV; break;
        }
        if (command.direction == Direction::kNone)
            header.dxfer_len = 0;
        if (::ioctl(fDescriptor, SG_IO, &header) < 0) {
            result.error = errno == ENODEV || errno == ENXIO ? kErrNoSuchDrive : kErrIO;
            return result;
        }
        // A command the host adapter or the kernel could not complete has no status of the device.
        if (header.host_status != 0 || (header.driver_status & 0x0F) == 0x06 /* time-out */) {
            result.error = kErrIO;
            return result;
        }
        result.status = header.status & 0xFE;
        result.residual = header.resid;
        // A drive that failed a command without handing back its sense is asked for it.
        if (result.status == mmc::kStatusCheckCondition && header.sb_len_wr == 0 &&
            command.Opcode() != mmc::kRequestSense) {
            Command ask = Command::Make(mmc::kRequestSense, Direction::kFromDevice,
                                        std::span<uint8_t>(sense.data(), mmc::kFixedSenseLength));
            ask.block[4] = uint8_t(mmc::kFixedSenseLength);
            const Result asked = Execute(ask);
            if (asked.Ok()) {
                result.senseBytes.assign(sense.begin(), sense.begin() + mmc::kFixedSenseLength);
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
    int fDescriptor = -1;
    std::string fPath;
    bool fOwned = true;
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

}  // namespace platform::scsi
