#include "platform/scsi/SimulatedDrive.h"

#include "platform/Errors.h"

namespace platform::scsi {

int32_t OpenSimulatedDrive(const std::string&, bool, std::unique_ptr<Transport>& transport)
{
    transport.reset();
    return kErrUnimplemented;
}

}  // namespace platform::scsi
