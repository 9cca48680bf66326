#pragma once

#include "platform/scsi/Transport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A drive reached over iSCSI: a logical unit of a target that speaks MMC, such as a test target's
// emulated DVD drive on the loopback interface.
//
// Switched on by the environment variable QUILVAR_ISCSI_DRIVES: a list of unit addresses separated by
// commas, each one drive, listed after the simulated drives and before the machine's own:
//
//     QUILVAR_ISCSI_DRIVES=iscsi://127.0.0.1:3260/iqn.2026-01.org.example:drives/1
//
// Each transport logs in on its own and logs out when it closes. A unit that cannot be reached opens
// with kErrNoSuchDrive; a connection lost during a command fails that command and every
// later one with kErrNoSuchDrive (the transport never logs in again behind the caller's back, so a
// write is never resumed on a target that restarted).
namespace platform::scsi {

constexpr const char* kIscsiDrivesVariable = "QUILVAR_ISCSI_DRIVES";

// The unit addresses listed in QUILVAR_ISCSI_DRIVES, in order.
std::vector<std::string> IscsiDriveAddresses();
bool IsIscsiDrive(const std::string& address);

// Logs in on the unit at `address`. `exclusive` is accepted and not enforced: the target
// decides who may use its units.
int32_t OpenIscsiTransport(const std::string& address, bool exclusive, std::unique_ptr<Transport>& transport);

// The vendor, product and revision that a unit's standard INQUIRY data names; kErrNoSuchDrive when
// the unit cannot be reached.
int32_t InquireIscsiDrive(const std::string& address, std::string& vendor, std::string& product,
                          std::string& revision);

}  // namespace platform::scsi
