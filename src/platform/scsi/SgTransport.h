#pragma once

#include "platform/scsi/Transport.h"

#include <functional>
#include <memory>
#include <string>

struct sg_io_hdr;

namespace platform::scsi {

// The kernel's SCSI generic interface over a CD, DVD or BD node (/dev/sr0) or a generic node (/dev/sg1).
// The node is opened read-write and non-blocking, so a drive without a medium opens too; `exclusive`
// adds O_EXCL, which the kernel refuses while the device is mounted or open elsewhere. A node that is
// missing gives kErrFileNotFound, one the user may not open kErrPermission, a busy one kErrFileBusy, and
// one that is not a SCSI device (such as /dev/null) kErrNoSuchDrive.
int32_t OpenSgTransport(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport);

// A transport over a descriptor that the caller opened and keeps (and closes itself), such as a CD
// node opened for reading; kErrNoSuchDrive when it is not a SCSI device.
int32_t BorrowSgTransport(int descriptor, std::unique_ptr<Transport>& transport);

// The kernel's call that hands one command to the node and waits for its answer.
using SgIssue = std::function<int(int descriptor, sg_io_hdr& header)>;
int IssueIoctl(int descriptor, sg_io_hdr& header);

// A transport whose calls go to `issue` in place of the kernel's, over a descriptor it neither checks
// nor closes: a drive that never answers, for tests.
std::unique_ptr<Transport> MakeSgTransportForTesting(int descriptor, SgIssue issue);

}  // namespace platform::scsi
