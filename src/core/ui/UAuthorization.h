#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LXChildProcess;

// Runs a system tool with administrator rights, through the desktop's authorization agent, with its
// arguments as a vector: nothing passes through a shell. The real one runs pkexec; tests install a fake.
class IPrivilegedRunner {
public:
    virtual ~IPrivilegedRunner() = default;
    // Waits for the tool. Answers its exit status (0 success), or an error code below 0: -60006 when
    // the user dismissed the authentication, -60005 when it was refused, -60008 when it could not run.
    virtual int32_t RunPrivileged(const std::vector<std::string>& argv) = 0;
    // Starts the tool with its standard output on the descriptor `output` and does not wait: 0 and the
    // process, whose result is the tool's exit status or, after the pkexec runner's StatusOf, a code as
    // above. Fails with -60008 when it cannot start.
    virtual int32_t StartPrivileged(const std::vector<std::string>& argv, int output,
                                    std::unique_ptr<LXChildProcess>& child) = 0;
    // What the process's result means: the tool's exit status or an error code below 0.
    virtual int32_t StatusOf(int32_t result) { return result; }
};
// Answers the one installed before; null puts the pkexec runner back.
IPrivilegedRunner* SetPrivilegedRunner(IPrivilegedRunner* runner);
// The argument vector the pkexec runner starts for `argv`.
std::vector<std::string> PkexecArguments(const std::vector<std::string>& argv);

// The runner over polkit's pkexec at `pkexec`: a missing pkexec is -60008, and its own "dismissed" and
// "not authorised" results -60006 and -60005.
class CPkexecRunner : public IPrivilegedRunner {
public:
    explicit CPkexecRunner(std::string pkexec = "/usr/bin/pkexec") : fPkexec(std::move(pkexec)) {}
    int32_t RunPrivileged(const std::vector<std::string>& argv) override;
    int32_t StartPrivileged(const std::vector<std::string>& argv, int output,
                            std::unique_ptr<LXChildProcess>& child) override;
    int32_t StatusOf(int32_t result) override;

private:
    std::string fPkexec;
};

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
    // A system tool of that name ("dd") from the system's folders; empty when there is none.
    static std::string SystemTool(const std::string& name);
    // Reads a file that only the administrator may read: the system's dd runs as administrator and
    // the answer is the read end of a pipe that carries the file's bytes, or -1 with errno set. Only
    // reading an existing file is offered: other flags give EINVAL, a refused or dismissed
    // authentication EACCES, a missing pkexec or dd ENOSYS, and a file the tool could not open its
    // failure (EIO), never an empty stream.
    static int Open(const std::string& path, int flags, uint16_t mode);
};

// Wait up to 2 seconds for a privileged change to show; 0 only when the change is there, else the
// failed stat's -1 or -50 for a change that never came.
int32_t BSDDelayForChown(const std::string& path, int uid, int gid);
int32_t BSDDelayForChmod(const std::string& path, uint16_t mode);
// Makes the folder and its contents owned by root with mode 0755; 0 only when that is so afterwards.
int32_t BSDMakeFolderContentsRoot(const std::string& path);

class QDialog;

// The dialog in which the user types a passphrase: the prompt, the passphrase (hidden as it is typed,
// any characters kept), and when `remember` is given a box to keep it. OK is refused, with a sheet
// that says why, while the verifier rejects the passphrase. Answers 0 and fills `passphrase` (and
// `remember`), -128 when cancelled, or the code of a failure. Main thread.
int32_t RunAuthenticateDialog(const TCFString& prompt, TCFString& passphrase, bool* remember,
                              CAuthenticateVerifier* verifier, bool alternativeImage);
// The same for a new passphrase, typed twice; OK is refused while the two differ.
int32_t RunNewPassphraseDialog(const TCFString& prompt, TCFString& passphrase, bool* remember);

// What a test sees of the dialog once it is up, to answer it.
class IPassphraseAnswerer {
public:
    virtual ~IPassphraseAnswerer() = default;
    virtual void AnswerPassphraseDialog(QDialog& dialog) = 0;
};
IPassphraseAnswerer* SetPassphraseAnswerer(IPassphraseAnswerer* answerer);
