/*
 * Checks that an LException carries its code, its message and the place it was raised, that
 * platform failures arrive as LException, and that any exception can be turned into a code. The
 * thread test follows how long exception objects live, not whether one was thrown: an exception
 * that is merely constructed counts until its last copy is gone.
 */
#include "core/LException.h"

#include "core/Failure.h"
#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "support/ErrorOf.h"
#include "threads/ThreadTesting.h"

#include <gmock/gmock.h>

#include <new>
#include <stdexcept>

namespace {

TEST(LException, CarriesCodeAndMessage)
{
    try {
        LException::Throw(kErrFileNotFound, "The movie is gone");
    } catch (const std::exception& failure) {
        // Caught through the base class, the object keeps its real type; the cast to a reference
        // would itself throw if this were another exception.
        const auto& exception = dynamic_cast<const LException&>(failure);
        EXPECT_EQ(exception.GetErrorCode(), kErrFileNotFound);
        EXPECT_EQ(exception.GetErrorString(), TCFString("The movie is gone"));
        EXPECT_STREQ(failure.what(), "error -43: The movie is gone");
        LException copy = exception;
        copy.SetErrorCode(kErrIO);
        EXPECT_EQ(copy.GetErrorCode(), kErrIO);
        EXPECT_EQ(exception.GetErrorCode(), kErrFileNotFound);
        // The text of what() follows the new code while the message stays, and the original above
        // still has its own code.
        EXPECT_STREQ(copy.what(), "error -36: The movie is gone");
    }
    EXPECT_EQ(ErrorOf([] { LException::Throw(kErrNilPointer); }), kErrNilPointer);
    EXPECT_EQ(LException(kErrParam).GetErrorString(), TCFString::Empty);
}

// Where each way of raising a failure was called from, line by line, as the place it carries.
TEST(LException, CarriesThePlaceItWasRaisedAt)
{
    const auto placeOf = [](auto&& raise) {
        try {
            raise();
        } catch (const LException& failure) {
            return failure.GetWhere().line();
        }
        // No source line is 0, so a routine that does not throw fails its row. The suffix keeps
        // the type equal to that of line(), as both returns of the lambda must agree.
        return 0u;
    };
    // Each row has to stay on one source line: __LINE__ is compared with the line of the call
    // beside it, so wrapping a row would make the two differ.
    const struct {
        uint32_t line;
        uint32_t raisedAt;
    } table[] = {
        {__LINE__, placeOf([] { LException::Throw(kErrParam); })},
        {__LINE__, placeOf([] { LException::Throw(kErrParam, "a message"); })},
        {__LINE__, placeOf([] { Fail(kErrIO); })},
        {__LINE__, placeOf([] { Failure(kErrIO, 0); })},
        {__LINE__, placeOf([] { FailOSErr(kErrDiskFull); })},
        {__LINE__, placeOf([] { FailNIL(nullptr); })},
        {__LINE__, placeOf([] { FailNILRes(static_cast<int*>(nullptr)); })},
        {__LINE__, placeOf([] { platform::Fail(kErrDiskFull); })},
        {__LINE__, placeOf([] { throw LException(kErrParam); })},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.raisedAt, row.line);

    try {
        LException::Throw(kErrParam);
    } catch (const LException& failure) {
        const std::string place = failure.GetPlace();
        // The file from src/ down, never the build machine's folders.
        EXPECT_THAT(place, testing::StartsWith("tests/core/LExceptionTest.cpp:"));
        EXPECT_THAT(place, testing::EndsWith("(TestBody)"));
        // Neither assignment nor copying may replace the place with the line where the copy is
        // made.
        LException copy;
        copy = failure;
        EXPECT_EQ(copy.GetPlace(), place);
        EXPECT_EQ(LException(failure).GetPlace(), place);
        // What a catch that gives up logs of it.
        EXPECT_THAT(platform::DescribeCaught(), testing::HasSubstr("error -50, raised at " + place));
    }
}

TEST(LException, PlatformFailuresArriveAsLException)
{
    EXPECT_EQ(ErrorOf([] { platform::Fail(kErrDiskFull); }), kErrDiskFull);
}

TEST(LException, CodeOfAnyFailure)
{
    // The code is asked for inside the handler, because only there is an exception current.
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
    // Types that carry no code of ours get a fixed one: lack of memory its own, and anything else,
    // even a thrown int, kErrAssertion.
    EXPECT_EQ(codeOf([] { throw std::bad_alloc(); }), kErrNotEnoughMemory);
    EXPECT_EQ(codeOf([] { throw std::runtime_error("other"); }), kErrAssertion);
    EXPECT_EQ(codeOf([] { throw 42; }), kErrAssertion);
}

// The thread layer knows while an exception is alive on a thread, so that its waits do not block then.
TEST(LExceptionThread, ThreadLayerSeesLiveExceptions)
{
    // The layer has to be started first, so that this thread has an LXThread to ask.
    StartThreadLayer();
    LXThread* const self = LXThread::Current();
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(self->InException());
    {
        const LException made(kErrIO);
        EXPECT_TRUE(self->InException());
        {
            // The end of this copy must not clear the mark, since `made` is still alive: a plain
            // flag would fail after the inner block.
            const LException copy = made;
            EXPECT_TRUE(self->InException());
        }
        EXPECT_TRUE(self->InException());  // the first one still lives
    }
    EXPECT_FALSE(self->InException());
    try {
        LException::Throw(kErrDiskFull);
    } catch (const LException&) {
        EXPECT_TRUE(self->InException());
    }
    EXPECT_FALSE(self->InException());

    // On a worker as well.
    std::atomic<int> seen{0};
    // The worker reports through `seen`: 0 means it never reached the handler, 1 success, 2 a
    // wrong code or no live exception seen, 3 a mark left after the handler. It holds a reference
    // to that local, so the test waits for its end before reading it.
    const int32_t worker = Spawn([&seen] {
        LXThread* const thread = LXThread::Current();
        try {
            platform::Fail(kErrFileNotFound);
        } catch (const LException& failure) {
            seen = thread->InException() && failure.GetErrorCode() == kErrFileNotFound ? 1 : 2;
        }
        if (thread->InException())
            seen = 3;
    });
    EXPECT_TRUE(WaitForEnd(worker));
    EXPECT_EQ(seen, 1);
}

}  // namespace
