#pragma once

#include <string>

// Who is at the computer, as other computers are told when a disc is sent to them.
namespace platform {

// The full name of the logged-in user (the first field of the account's comment), else the login name;
// empty when the account cannot be read.
std::string UserFullName();
// The computer's host name, empty when it has none.
std::string MachineName();

}  // namespace platform
