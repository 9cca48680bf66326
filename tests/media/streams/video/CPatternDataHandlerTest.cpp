/*
 * Exercises a file that exists only as a description: a 32-bit pattern repeated up to a 64-bit
 * length, both carried in a data reference. Most tests get their instance from a helper that
 * builds such a reference and sets it, then read ranges or query the result directly. Completion
 * calls are recorded in a global that a test must reset before it counts them. The last test
 * drives the same operations through the selector dispatch, where an open call has to create the
 * instance before the others can use it.
 */
#include "media/streams/video/CPatternDataHandler.h"

#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

// The result starts at 1, a value no test expects, so a completion that never ran cannot pass for
// the success code 0.
struct Completed {
    int calls = 0;
    int32_t refCon = 0;
    int32_t result = 1;
};
// Global because the completion is a plain function pointer and receives only the buffer, an
// integer and the result, leaving no way to hand it an object.
Completed gCompleted;

void Complete(uint8_t*, int32_t refCon, int32_t result)
{
    ++gCompleted.calls;
    gCompleted.refCon = refCon;
    gCompleted.result = result;
}

// The check is an EXPECT because the fatal ASSERT macros can only be used in functions returning
// void. A refused reference is therefore reported, but the test goes on with the handler as it is.
CPatternDataHandler Handler(uint32_t pattern, int64_t length)
{
    CPatternDataHandler handler;
    EXPECT_EQ(handler.DoSetDataRef(CPatternDataHandler::MakeDataRef(pattern, length)), 0);
    return handler;
}

TEST(CPatternDataHandlerTest, ReadsLayThePatternFromTheFileStart)
{
    // The most significant byte of the pattern comes first in the file, so position 0 holds 0x80
    // and a read from offset 1 starts with 0x10.
    const CPatternDataHandler handler = Handler(0x80108010, 100);
    struct Case {
        int64_t offset;
        int32_t size;
        std::vector<uint8_t> bytes;
    };
    // Four different bytes are needed here: the other pattern repeats after two, so a read shifted
    // by two bytes would look right with it.
    const CPatternDataHandler other = Handler(0x11223344, 100);
    const Case cases[] = {
        {1, 6, {0x10, 0x80, 0x10, 0x80, 0x10, 0x80}},
        {0, 4, {0x80, 0x10, 0x80, 0x10}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(size_t(c.size), 0xEE);
        EXPECT_EQ(handler.DoScheduleData64(buffer.data(), c.offset, c.size, 0, nullptr, nullptr), 0);
        EXPECT_EQ(buffer, c.bytes);
    }
    // Every start and length within a pattern: a partial pattern, whole ones, the rest.
    for (int64_t offset = 0; offset < 8; ++offset)
        for (int32_t size = 1; size <= 11; ++size) {
            // The extra byte is a guard that shows a write beyond the requested size.
            std::vector<uint8_t> buffer(size_t(size) + 1, 0xEE);
            ASSERT_EQ(other.DoScheduleData(buffer.data(), int32_t(offset), size, 0, nullptr, nullptr), 0);
            // The expected byte depends on the file position, not on the index in the buffer. With
            // offset 3 and i 2 the position is 5, 5 % 4 is 1, and the byte is 0x11 * 2 = 0x22.
            for (int32_t i = 0; i < size; ++i)
                EXPECT_EQ(buffer[size_t(i)], 0x11 * (1 + (offset + i) % 4))
                    << offset << " " << size << " " << i;
            EXPECT_EQ(buffer[size_t(size)], 0xEE) << "written past the size";
        }
}

TEST(CPatternDataHandlerTest, ReadsOutsideTheFileFailAndStillComplete)
{
    const CPatternDataHandler handler = Handler(0x01020304, 10);
    std::vector<uint8_t> buffer(16, 0xEE);
    gCompleted = {};
    // The read covers positions 6 to 9 and so ends exactly at the length of 10, which is still
    // inside. Since 6 % 4 is 2, it begins with the third pattern byte and wraps round after the
    // fourth.
    EXPECT_EQ(handler.DoScheduleData64(buffer.data(), 6, 4, 7, nullptr, Complete), 0);
    EXPECT_EQ(gCompleted.calls, 1);
    EXPECT_EQ(gCompleted.refCon, 7);
    EXPECT_EQ(gCompleted.result, 0);
    EXPECT_THAT(std::vector(buffer.begin(), buffer.begin() + 4), testing::ElementsAre(3, 4, 1, 2));

    // Refilled so that the comparison below proves a refused read writes nothing at all.
    buffer.assign(16, 0xEE);
    // 6 + 5 is 11, one past the end. The read is refused whole rather than shortened to the four
    // bytes available, and the completion receives the same error as the caller.
    EXPECT_EQ(handler.DoScheduleData64(buffer.data(), 6, 5, 8, nullptr, Complete), kErrParam);
    EXPECT_EQ(gCompleted.calls, 2);
    EXPECT_EQ(gCompleted.result, kErrParam);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(handler.DoScheduleData(buffer.data(), -1, 2, 0, nullptr, nullptr), kErrParam);
    // An offset so large that offset + size would overflow.
    EXPECT_EQ(handler.DoScheduleData64(buffer.data(), INT64_MAX - 1, 4, 0, nullptr, nullptr), kErrParam);
    // Nothing to read is no error, wherever it lies.
    EXPECT_EQ(handler.DoScheduleData64(buffer.data(), 1000, 0, 0, nullptr, Complete), 0);
    // The two refused reads just before passed no completion, so only the empty read raises the
    // count from 2 to 3.
    EXPECT_EQ(gCompleted.calls, 3);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE));
}

TEST(CPatternDataHandlerTest, OnlyWholePatternReferencesAreTaken)
{
    CPatternDataHandler handler = Handler(0xAABBCCDD, 64);
    // A reference is 16 bytes: a four-character tag, the pattern and the 64-bit length, both
    // numbers with the high byte first.
    std::vector<uint8_t> good = CPatternDataHandler::MakeDataRef(0xAABBCCDD, 64);
    EXPECT_THAT(good,
                testing::ElementsAre('P', 'A', 'T', 'N', 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0, 0, 0, 0, 64));
    // One byte short with a valid tag, while the next one has the right size and a wrong tag, so
    // each check is tested alone.
    std::vector<uint8_t> shortRef(good.begin(), good.end() - 1);
    std::vector<uint8_t> otherCode = good;
    otherCode[0] = 'Q';

    for (const std::vector<uint8_t>& bad : {shortRef, otherCode}) {
        bool flag = true;
        uint32_t flags = 9;
        EXPECT_EQ(handler.DoSetDataRef(bad), kErrParam);
        EXPECT_EQ(handler.DoCompareDataRef(bad, flag), kErrParam);
        EXPECT_EQ(CPatternDataHandler::DoResolveDataRef(bad, flag), kErrParam);
        // Unlike its neighbours this call succeeds for a bad reference and gives its answer in the
        // flags, which start at 9 to show that they are cleared.
        EXPECT_EQ(CPatternDataHandler::DoCanUseDataRef(bad, flags), 0);
        EXPECT_EQ(flags, 0u);
    }
    // A refused reference leaves the file as it was.
    EXPECT_EQ(handler.Pattern(), 0xAABBCCDDu);
    EXPECT_EQ(handler.Length(), 64);

    bool equal = false;
    EXPECT_EQ(handler.DoCompareDataRef(good, equal), 0);
    EXPECT_TRUE(equal);
    // A well-formed reference to a different file is no error: the call returns 0 and only the
    // answer turns false, here over a length of 65 against 64.
    EXPECT_EQ(handler.DoCompareDataRef(CPatternDataHandler::MakeDataRef(0xAABBCCDD, 65), equal), 0);
    EXPECT_FALSE(equal);
    bool changed = true;
    EXPECT_EQ(CPatternDataHandler::DoResolveDataRef(good, changed), 0);
    EXPECT_FALSE(changed);
    uint32_t flags = 0;
    EXPECT_EQ(CPatternDataHandler::DoCanUseDataRef(good, flags), 0);
    EXPECT_EQ(flags, 1u);
    std::vector<uint8_t> copy;
    EXPECT_EQ(handler.DoGetDataRef(copy), 0);
    EXPECT_EQ(copy, good);
}

TEST(CPatternDataHandlerTest, SizesBeyondThirtyTwoBitsAreClampedForTheOldCall)
{
    // The length exceeds even an unsigned 32-bit value, so plain truncation would give a wrong
    // size instead of the largest int32_t.
    const CPatternDataHandler handler = Handler(0, 5000000000);
    int32_t size = 0;
    int64_t size64 = 0;
    EXPECT_EQ(handler.DoGetFileSize(size), 0);
    EXPECT_EQ(handler.DoGetFileSize64(size64), 0);
    EXPECT_EQ(size, 2147483647);
    EXPECT_EQ(size64, 5000000000);
    // Reads beyond 4 GB are served by the 64-bit call.
    uint8_t byte = 1;
    EXPECT_EQ(handler.DoScheduleData64(&byte, 4999999999, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(byte, 0);
}

TEST(CPatternDataHandlerTest, TheDispatchAnswersBySelector)
{
    std::unique_ptr<CPatternDataHandler> storage;
    // One parameter block serves all the calls below, and fields keep their values between them.
    // The reference set for one selector is still there for the later compare and resolve, so the
    // order of the steps matters.
    PatternDataHandlerParams params;
    // Without an instance nothing of an instance can be done.
    params.dataRef = std::vector<uint8_t>();
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorSetDataRef, params, storage), kErrParam);
    ASSERT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorOpen, params, storage), 0);
    ASSERT_TRUE(storage);

    const std::vector<uint8_t> ref = CPatternDataHandler::MakeDataRef(0x00FF00FF, 8);
    params.dataRef = ref;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorSetDataRef, params, storage), 0);
    int marker = 0;
    params.target = &marker;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorTarget, params, storage), 0);
    EXPECT_EQ(storage->Target(), &marker);

    uint8_t buffer[3] = {};
    params.buffer = buffer;
    // Position 5 is the second pattern byte, giving FF 00 FF, and 5 + 3 reaches the length of 8
    // exactly. Offset 6 would need a ninth byte.
    params.offset = 5;
    params.size = 3;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorScheduleData64, params, storage), 0);
    EXPECT_THAT(buffer, testing::ElementsAre(0xFF, 0x00, 0xFF));
    params.offset = 6;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorScheduleData, params, storage), kErrParam);

    int64_t size64 = 0;
    params.fileSize64 = &size64;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetFileSize64, params, storage), 0);
    EXPECT_EQ(size64, 8);

    // Compare must turn this true and resolve must then turn it false, so each call is seen to
    // write its answer.
    bool flag = false;
    params.flag = &flag;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorCompareDataRef, params, storage), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorResolveDataRef, params, storage), 0);
    EXPECT_FALSE(flag);
    std::vector<uint8_t> copy;
    params.dataRefOut = &copy;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetDataRef, params, storage), 0);
    EXPECT_EQ(copy, ref);
    int32_t size = 0;
    params.fileSize = &size;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetFileSize, params, storage), 0);
    EXPECT_EQ(size, 8);

    // Pascal strings keep their length in the first byte, so 256 bytes hold the longest possible
    // one. The checks read the text from name + 1.
    unsigned char name[256] = {};
    params.pascalName = name;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetFileName, params, storage), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "audio.aif");
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetMIMEType, params, storage), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "audio/x-aiff");
    TCFString text;
    params.name = &text;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetFileNameCFString, params, storage), 0);
    EXPECT_EQ(text.UTF8(), "audio.aif");
    uint32_t value = 0;
    params.fileType = &value;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetMacOSFileType, params, storage), 0);
    EXPECT_EQ(value, kPatternDataHandlerFileType);
    params.flags = &value;
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorGetInfoFlags, params, storage), 0);
    EXPECT_EQ(value, 2u);

    // The version and the can-do answers come back as the return value itself, not through the
    // parameter block, so a nonzero result here is not an error.
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorVersion, params, storage), 0x10000);
    for (int32_t selector : {10, 11, 12, 14, 15, 17, 18, 19, 37, 38, 39, 40, 46, 48, 76, -1, -6}) {
        params.canDoSelector = selector;
        EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorCanDo, params, storage), 1)
            << selector;
    }
    for (int32_t selector : {0, 8, 13, 16, 45, 77, -7}) {
        params.canDoSelector = selector;
        EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorCanDo, params, storage), 0)
            << selector;
    }
    // Selector 16, which can-do denies above, gets the bad selector error, while the equally
    // denied -7 gets the parameter error.
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(16, params, storage), kErrBadComponentSelector);
    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(-7, params, storage), kErrParam);

    EXPECT_EQ(CPatternDataHandler::PatternDataHandlerMain(kSelectorClose, params, storage), 0);
    EXPECT_FALSE(storage);
    EXPECT_EQ(&CPatternDataHandler::GetDataHandler(), &CPatternDataHandler::GetDataHandler());
    // The subtype spells the same four characters as the tag that opens a data reference.
    EXPECT_EQ(CPatternDataHandler::GetDataHandler().subType, 0x5041544Eu);
}

}  // namespace
