#pragma once

#include "support/Shell.h"

#include <string>

// The test programs hide the user's session bus, so no test can reach a real keyring. A test that needs
// a bus runs its own program again inside a private one; the run inside learns of it from InPrivateBus.

// True in such a run, whose session bus it then points at the private one.
bool InPrivateBus();

// Runs `before` (shell commands ending in "&& ", or nothing) and then this program's test `test` in a
// private session bus; `busOptions` go to dbus-run-session, such as its --config-file.
ShellResult RunInPrivateBus(const std::string& busOptions, const std::string& before,
                            const std::string& test);

// Runs `test` in a private session bus with an unlocked keyring.
ShellResult RunWithPrivateKeyring(const std::string& test);
