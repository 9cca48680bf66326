#include "core/LException.h"

#include "platform/Errors.h"
#include "platform/Failure.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <new>
#include <stdexcept>

namespace {

TEST(LException, CarriesCodeAndMessage)
{
    try {
        LException::Throw(kErrFileNotFound, "The movie is gone");
    } catch (const std::exception& failure) {
        const auto& exception = dynamic_cast<const LException&>(failure);
        EXPECT_EQ(exception.GetErrorCode(), kErrFileNotFound);
        EXPECT_EQ(exception.GetErrorString(), TCFString("The movie is gone"));
        EXPECT_STREQ(failure.what(), "error -43: The movie is gone");
        LException copy = exception;
        copy.SetErrorCode(kErrIO);
        EXPECT_EQ(copy.GetErrorCode(), kErrIO);
        EXPECT_EQ(exception.GetErrorCode(), kErrFileNotFound);
        EXPECT_STREQ(copy.what(), "error -36: The movie is gone");
    }
    EXPECT_EQ(ErrorOf([] { LException::Throw(kErrNilPointer); }), kErrNilPointer);
    EXPECT_EQ(LException(kErrParam).GetErrorString(), TCFString::Empty);
}

TEST(LException, PlatformFailuresArriveAsLException)
{
    EXPECT_EQ(ErrorOf([] { platform::Fail(kErrDiskFull); }), kErrDiskFull);
}

TEST(LException, CodeOfAnyFailure)
{
    const auto codeOf = [](auto raise) {
        try {
            raise();
        } catch (...) {
            return CurrentExceptionCode();
        }
        return kNoErr;
    };
    EXPECT_EQ(codeOf([] { LException::Throw(kErrDuplicateName); }), kErrDuplicateName);
    EXPECT_EQ(codeOf([] { throw platform::Error(kErrPermission); }), kErrPermission);
    EXPECT_EQ(codeOf([] { throw std::bad_alloc(); }), kErrNotEnoughMemory);
    EXPECT_EQ(codeOf([] { throw std::runtime_error("other"); }), kErrAssertion);
    EXPECT_EQ(codeOf([] { throw 42; }), kErrAssertion);
}

}  // namespace
