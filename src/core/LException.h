#pragma once

#include "core/types/TCFString.h"

#include "platform/SourceLocation.h"
#include <cstdint>
#include <exception>
#include <string>

// The program-wide failure: a result code (an error number or a four-character code), an optional
// message for the user, and the place in the program that raised it, which the failure's alert shows
// under its details and the log takes, so that a bare code still says where it came from. The thread layer
// counts the live exceptions of each thread, so that a thread that is unwinding does not block in a wait.
class LException : public std::exception {
public:
    explicit LException(int32_t code = 0, const TCFString& message = TCFString(),
                        const platform::SourceLocation& where = platform::SourceLocation::current());
    LException(const LException& other);
    LException& operator=(const LException& other);
    ~LException() override;

    [[noreturn]] static void
    Throw(int32_t code, const platform::SourceLocation& where = platform::SourceLocation::current());
    [[noreturn]] static void
    Throw(int32_t code, const TCFString& message,
          const platform::SourceLocation& where = platform::SourceLocation::current());

    int32_t GetErrorCode() const { return fCode; }
    void SetErrorCode(int32_t code);
    const TCFString& GetErrorString() const { return fMessage; }
    void SetErrorString(const TCFString& message);
    // The place that raised it, and the same as "core/LException.cpp:12 (Throw)", the file from src/ down.
    const platform::SourceLocation& GetWhere() const { return fWhere; }
    std::string GetPlace() const;

    const char* what() const noexcept override { return fWhat.c_str(); }

private:
    void Describe();

    int32_t fCode = 0;
    TCFString fMessage;
    platform::SourceLocation fWhere;
    std::string fWhat;
};

// The result code of the exception being handled, for code that must turn any failure into a code:
// an LException or a platform error gives its code, exhausted memory -108, anything else 'asrt'.
// Call only inside a catch block.
int32_t CurrentExceptionCode() noexcept;

// Whether the exception being handled is a device's failure to read a file: never a sign that the file
// is of another kind, damaged or at its end, so code that tries a reading and takes a failure for one of
// those throws it on. Call only inside a catch block.
bool HandlingReadError() noexcept;

// A device's failure to read `path` at byte `offset`, said in words that name both.
[[noreturn]] void ThrowReadError(int32_t code, const std::string& path, int64_t offset,
                                 const platform::SourceLocation& where = platform::SourceLocation::current());
// The same for a read error that a library met in `file` and told without its place: the file is read
// through to the first byte it fails at. A file read whole after all: kErrIO, placed nowhere.
[[noreturn]] void ThrowFirstReadErrorOf(const std::string& path);
