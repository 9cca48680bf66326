#pragma once

// The DivX encoder entry point of the exporter. Its settings records and commands belong to a closed
// encoder that this system does not carry, so every call answers that it is not available, with a
// message the exporter can show. MPEG-4 Part 2 video itself is encoded by platform::media::VideoEncoder
// (VideoCodecKind::kMpeg4).

#include <cstdint>
#include <string>

namespace DivXWrapper {

// What LoadBundle and DivXEncoder answer.
constexpr int32_t kErrDivXNotAvailable = -43;
// The message to show where the closed encoder's own behaviour is asked for.
const std::string& NotAvailableMessage();

int32_t LoadBundle();
bool IsAvailable();
int32_t DivXEncoder(void* outputSettings, void* inputSettings, int32_t command);
int32_t CheckInstall();

}  // namespace DivXWrapper
