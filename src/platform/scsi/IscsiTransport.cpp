#include "platform/scsi/IscsiTransport.h"

#include "platform/Errors.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>
#include <optional>

namespace platform::scsi {
namespace {

constexpr const char* kInitiatorName = "iqn.2026-01.org.quilvar:initiator";
// A login that the target does not answer in this time finds no drive.
constexpr int kLoginTimeoutSeconds = 10;
// How often a command's wait looks at the clock and the job's stop, and how long after a stop a command
// still unanswered is given up: a drive that answers has long answered by then.
constexpr int kServeMilliseconds = 50;
constexpr int kStopGraceMilliseconds = 1000;

// A login on one unit; logs out when it goes.
class UnitLogin {
public:
    UnitLogin() = default;
    ~UnitLogin()
    {
        if (!fContext)
            return;
        if (fLoggedIn)
            iscsi_logout_sync(fContext);
        iscsi_destroy_context(fContext);
    }
    UnitLogin(const UnitLogin&) = delete;
    UnitLogin& operator=(const UnitLogin&) = delete;

    int32_t Open(const std::string& address)
    {
        fContext = iscsi_create_context(kInitiatorName);
        if (!fContext)
            return kErrIO;
        iscsi_url* url = iscsi_parse_full_url(fContext, address.c_str());
        if (!url)
            return kErrBadName;
        const std::string portal = url->portal, target = url->target;
        fLun = url->lun;
        iscsi_destroy_url(url);
        // A lost connection fails the command that was running: logging in anew could replay a write.
        iscsi_set_noautoreconnect(fContext, 1);
        iscsi_set_session_type(fContext, ISCSI_SESSION_NORMAL);
        iscsi_set_header_digest(fContext, ISCSI_HEADER_DIGEST_NONE_CRC32C);
        iscsi_set_targetname(fContext, target.c_str());
        struct Answer {
            bool done = false;
            int status = SCSI_STATUS_ERROR;
        } answer;
        const auto answered = [](iscsi_context*, int status, void*, void* data) {
            auto& to = *static_cast<Answer*>(data);
            to.done = true;
            to.status = status;
        };
        if (iscsi_full_connect_async(fContext, portal.c_str(), fLun, answered, &answer) != 0)
            return kErrNoSuchDrive;
        if (const int32_t served = Serve(answer.done, kLoginTimeoutSeconds * 1000); served != kNoErr)
            return served;
        if (answer.status != SCSI_STATUS_GOOD)
            return kErrNoSuchDrive;
        fLoggedIn = true;
        return kNoErr;
    }

    Result Execute(const Command& command)
    {
        Result result;
        if (command.length != 6 && command.length != 10 && command.length != 12 && command.length != 16) {
            result.error = kErrParam;
            return result;
        }
        if (!fLoggedIn) {
            result.error = kErrNoSuchDrive;
            return result;
        }
        auto block = command.block;
        const size_t length = command.direction == Direction::kNone ? 0 : command.data.size();
        const int direction = command.direction == Direction::kFromDevice ? SCSI_XFER_READ
                              : command.direction == Direction::kToDevice ? SCSI_XFER_WRITE
                                                                          : SCSI_XFER_NONE;
        scsi_task* task = scsi_create_task(command.length, block.data(), direction, int(length));
        if (!task) {
            result.error = kErrIO;
            return result;
        }
        scsi_iovec buffer{command.data.data(), length};
        if (command.direction == Direction::kFromDevice && length > 0)
            scsi_task_set_iov_in(task, &buffer, 1);
        else if (command.direction == Direction::kToDevice && length > 0)
            scsi_task_set_iov_out(task, &buffer, 1);
        if (const int32_t waited = Wait(*task, command.timeoutMs); waited != kNoErr) {
            // The connection is gone (the target went away or stopped answering), or the command was
            // given up after a stop: the login cannot be trusted with another command.
            result.error = waited;
            scsi_free_scsi_task(task);
            return result;
        }
        Translate(*task, length, result);
        scsi_free_scsi_task(task);
        return result;
    }

private:
    // Sends the task and serves the connection until it is answered.
    int32_t Wait(scsi_task& task, uint32_t timeoutMs)
    {
        bool done = false;
        const auto answered = [](iscsi_context*, int, void*, void* data) {
            *static_cast<bool*>(data) = true;
        };
        if (iscsi_scsi_command_async(fContext, fLun, &task, answered, nullptr, &done) != 0) {
            Drop();
            return kErrNoSuchDrive;
        }
        return Serve(done, timeoutMs);
    }

    // Serves the connection until `done`, its time is up (kErrNoSuchDrive), or the thread's job was
    // stopped and the target has still not answered a moment later (kErrUserCanceled); either failure
    // drops the login.
    int32_t Serve(const bool& done, uint32_t timeoutMs)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::optional<Clock::time_point> stopSeen;
        while (!done) {
            pollfd events{iscsi_get_fd(fContext), short(iscsi_which_events(fContext)), 0};
            const int ready = ::poll(&events, 1, kServeMilliseconds);
            if ((ready < 0 && errno != EINTR) ||
                iscsi_service(fContext, ready > 0 ? events.revents : 0) < 0) {
                Drop();
                return kErrNoSuchDrive;
            }
            if (done)
                break;
            const Clock::time_point now = Clock::now();
            if (!stopSeen && StopCheckScope::StopAsked())
                stopSeen = now;
            if (stopSeen && now - *stopSeen >= std::chrono::milliseconds(kStopGraceMilliseconds)) {
                Drop();
                return kErrUserCanceled;
            }
            if (now >= deadline) {
                Drop();
                return kErrNoSuchDrive;
            }
        }
        return kNoErr;
    }

    // Ends the login without a word to the target, which may not answer one: the task waiting is
    // answered as cancelled by the library, and the next command finds no drive.
    void Drop()
    {
        fLoggedIn = false;
        if (fContext)
            iscsi_destroy_context(fContext);
        fContext = nullptr;
    }

    void Translate(const scsi_task& task, size_t length, Result& result)
    {
        switch (task.status) {
        case SCSI_STATUS_GOOD:
        case SCSI_STATUS_CHECK_CONDITION:
        case SCSI_STATUS_BUSY:
        case SCSI_STATUS_CONDITION_MET:
        case SCSI_STATUS_RESERVATION_CONFLICT:
        case SCSI_STATUS_TASK_SET_FULL: result.status = uint8_t(task.status); break;
        case SCSI_STATUS_TIMEOUT:
        case SCSI_STATUS_CANCELLED:
        case SCSI_STATUS_ERROR:
        default:
            // No answer of the unit: the login cannot be trusted with another command.
            fLoggedIn = false;
            result.error = kErrNoSuchDrive;
            return;
        }
        if (task.residual_status == SCSI_RESIDUAL_UNDERFLOW)
            result.residual = int64_t(std::min(task.residual, length));
        if (result.status == mmc::kStatusCheckCondition) {
            // The initiator keeps the key and codes of the sense data, not its bytes; the fixed
            // format is made again from them.
            result.sense.key = uint8_t(task.sense.key & 0x0F);
            result.sense.asc = uint8_t((task.sense.ascq >> 8) & 0xFF);
            result.sense.ascq = uint8_t(task.sense.ascq & 0xFF);
            result.senseBytes = MakeFixedSense(result.sense);
        }
    }

    iscsi_context* fContext = nullptr;
    int fLun = 0;
    bool fLoggedIn = false;
};

class IscsiTransport final : public Transport {
public:
    IscsiTransport(std::unique_ptr<UnitLogin> login, std::string address)
        : fLogin(std::move(login)), fAddress(std::move(address))
    {
    }
    Result Execute(const Command& command) override { return fLogin->Execute(command); }
    std::string Path() const override { return fAddress; }

private:
    std::unique_ptr<UnitLogin> fLogin;
    std::string fAddress;
};

std::string Trimmed(std::span<const uint8_t> field)
{
    std::string text(field.begin(), field.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

}  // namespace

std::vector<std::string> IscsiDriveAddresses()
{
    return EnvironmentList(kIscsiDrivesVariable);
}

bool IsIscsiDrive(const std::string& address)
{
    const auto addresses = IscsiDriveAddresses();
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

int32_t OpenIscsiTransport(const std::string& address, bool, std::unique_ptr<Transport>& transport)
{
    transport.reset();
    auto login = std::make_unique<UnitLogin>();
    if (const int32_t result = login->Open(address); result != kNoErr)
        return result;
    transport = std::make_unique<IscsiTransport>(std::move(login), address);
    return kNoErr;
}

int32_t InquireIscsiDrive(const std::string& address, std::string& vendor, std::string& product,
                          std::string& revision)
{
    std::unique_ptr<Transport> transport;
    if (const int32_t result = OpenIscsiTransport(address, false, transport); result != kNoErr)
        return result;
    std::array<uint8_t, mmc::kInquiryLength> data{};
    Command inquiry = Command::Make(mmc::kInquiry, Direction::kFromDevice, data);
    inquiry.block[4] = uint8_t(data.size());
    const Result result = transport->Execute(inquiry);
    if (!result.Ok())
        return result.error != kNoErr ? result.error : kErrIO;
    const std::span<const uint8_t> bytes(data);
    vendor = Trimmed(bytes.subspan(8, 8));
    product = Trimmed(bytes.subspan(16, 16));
    revision = Trimmed(bytes.subspan(32, 4));
    return kNoErr;
}

}  // namespace platform::scsi
