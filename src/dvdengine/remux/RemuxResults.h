#pragma once

#include <cstdint>

// Result codes of the re-muxer. The generic ones keep the engine's COM values; the last two are the
// re-muxer's own refusals, which the job driver turns into their own messages.
namespace dvdengine::remux {

constexpr int32_t kRemuxOK = 0;
constexpr int32_t kRemuxFalse = 1;
constexpr int32_t kRemuxNotImplemented = int32_t(0x80000001);
constexpr int32_t kRemuxInvalidArgument = int32_t(0x80000003);
constexpr int32_t kRemuxNoInterface = int32_t(0x80000004);
constexpr int32_t kRemuxNullPointer = int32_t(0x80000005);
constexpr int32_t kRemuxFail = int32_t(0x80000008);
constexpr int32_t kRemuxUnexpected = int32_t(0x8000FFFF);

// A pack of the source has its PES scrambling bits set: copying it would give a disc that cannot play.
constexpr int32_t kRemuxCopyProtected = int32_t(0x80000100);
// The output grew past the target size it was given.
constexpr int32_t kRemuxOverBudget = int32_t(0x80000101);

}  // namespace dvdengine::remux
