#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs a system tool with administrator rights, through the desktop's authorization agent, with its
// arguments as a vector: nothing passes through a shell. The real one runs pkexec; tests install a fake.
class IPrivilegedRunner {
public:
    virtual ~IPrivilegedRunner() = default;
    // Waits for the tool. Answers its exit status (0 success), or an error code below 0: -60006 when
    // the user dismissed the authentication, -60005 when it was refused, -60008 when it could not run.
    virtual int32_t RunPrivileged(const std::vector<std::string>& argv) = 0;
};
// Answers the one installed before; null puts the pkexec runner back.
IPrivilegedRunner* SetPrivilegedRunner(IPrivilegedRunner* runner);
// The argument vector the pkexec runner starts for `argv`.
std::vector<std::string> PkexecArguments(const std::vector<std::string>& argv);

constexpr int32_t kErrAuthorizationDenied = -60005;
constexpr int32_t kErrAuthorizationToolExecuteFailure = -60008;
constexpr int32_t kErrAuthorizationInvalidTool = -60001;

// The check of a typed password, for the passphrase dialog.
class CAuthenticateVerifier {
public:
    virtual ~CAuthenticateVerifier() = default;
    virtual bool IsPasswordValid(const TCFString& password) = 0;
};

struct UAuthorization {
    static void SetInteractionAllowed(bool allowed);
    static bool InteractionAllowed();
    // Obtains the administrator right once; after the user has dismissed it, answers -60006 at once.
    static int32_t Authenticate(const TCFString& prompt);
    // Runs a system tool (an absolute path outside the program's own folders) as administrator and
    // waits for it. A tool of the program's own, or one given by a relative path, is refused with
    // -60001: no tool of ours runs as root.
    static int32_t ExecutePrivCmd(const std::string& tool, const std::vector<std::string>& arguments,
                                  const TCFString& prompt);
    // Whether the tool may be run as administrator.
    static bool IsAllowedTool(const std::string& tool);
};

// Wait up to 2 seconds for a privileged change to show; 0 only when the change is there, else the
// failed stat's -1 or -50 for a change that never came.
int32_t BSDDelayForChown(const std::string& path, int uid, int gid);
int32_t BSDDelayForChmod(const std::string& path, uint16_t mode);
// Makes the folder and its contents owned by root with mode 0755; 0 only when that is so afterwards.
int32_t BSDMakeFolderContentsRoot(const std::string& path);
