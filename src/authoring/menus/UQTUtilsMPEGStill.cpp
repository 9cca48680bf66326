/*
 * Scales a picture to the full PAL or NTSC frame, has UDVDMenu::GWorldToMPEG code it, and trims
 * the result to one sequence before writing the file. An LException or a lack of memory while
 * scaling and coding becomes a return code.
 */
#include "authoring/menus/UQTUtilsMPEGStill.h"

#include "authoring/menus/UDVDMenuFrame.h"
#include "core/LException.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::array<uint8_t, 4> kSequenceHeader = {0x00, 0x00, 0x01, 0xB3};
constexpr std::array<uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};
constexpr int16_t kStillWidth = 720;
constexpr int16_t kPALHeight = 576;
constexpr int16_t kNTSCHeight = 480;

}  // namespace

int32_t UQTUtilsMPEGStill::SaveGWorldAsMPEGFile(const QImage& world, const TFSSpec& file, bool pal,
                                                int32_t aspect)
{
    if (world.isNull() || !file.IsValid())
        return kErrParam;
    std::vector<uint8_t> buffer;
    uint32_t length = 0;
    try {
        buffer.assign(kStillBufferBytes, 0);
        // Rect runs top, left, bottom, right, so the height comes before the width.
        const Rect frame{0, 0, pal ? kPALHeight : kNTSCHeight, kStillWidth};
        const std::unique_ptr<QImage> scaled =
            UQTUtilsPictures::CopyGWorld(world, UQTUtilsPictures::GetGWorldRect(world), frame, false);
        length = UDVDMenu::GWorldToMPEG(*scaled, buffer, pal, &frame, 1, aspect);
    } catch (const LException& failure) {
        return failure.GetErrorCode() == kErrNilPointer ? kErrParam : failure.GetErrorCode();
    } catch (const std::bad_alloc&) {
        return kErrParam;
    }
    // Checked before the resize, which would otherwise grow the buffer with zeros past what was
    // coded.
    if (length < 1 || length > buffer.size())
        return kErrParam;
    buffer.resize(length);
    // One picture: whatever the coder put after a second sequence header goes.
    const auto next = std::search(buffer.begin() + std::min<size_t>(4, buffer.size()), buffer.end(),
                                  kSequenceHeader.begin(), kSequenceHeader.end());
    // The search began four bytes in, so the stream's own first header is not found; with no
    // second one nothing is erased.
    buffer.erase(next, buffer.end());
    // Comes after the cut, which may have removed the end code along with the tail.
    if (buffer.size() < kSequenceEnd.size() ||
        !std::equal(kSequenceEnd.begin(), kSequenceEnd.end(), buffer.end() - kSequenceEnd.size()))
        buffer.insert(buffer.end(), kSequenceEnd.begin(), kSequenceEnd.end());
    return platform::WriteFileAtomically(file.GetPOSIXPath(), buffer);
}
