#pragma once

#include <cstdint>
#include <string>

// Passwords in the desktop session's secret store. Where there is none (no session bus, no keyring
// service) every call answers kErrKeyringNotAvailable promptly instead of waiting for one.
namespace platform {

// Stores or replaces the password of a service and account. The label is what the desktop's password
// manager shows; items are found by their service and account, so a label can change without losing one.
int32_t StorePassword(const std::string& service, const std::string& account, const std::string& password,
                      const std::string& label);
// kErrKeyringItemNotFound when there is none.
int32_t FindPassword(const std::string& service, const std::string& account, std::string& password);
// Deleting a password that is not there is success.
int32_t DeletePassword(const std::string& service, const std::string& account);
bool KeyringAvailable();

}  // namespace platform
