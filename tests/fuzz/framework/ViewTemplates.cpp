// Window resources and view templates: the first byte chooses the reader, the rest is its input.
#include "core/LException.h"
#include "framework/views/CPicture.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/WindowResource.h"

#include <cstdint>
#include <string>

// Hands arbitrary bytes to the window resource parser or to the template reader of a panorama,
// scroll pane or plain pane built for this run alone. An LException counts as a refusal of the
// input; any other exception escapes and ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    try {
        // The remainder gives every byte value a reader: 6 leaves 2, the scroll pane, and 7 leaves
        // 3, the default.
        switch (data[0] % 4) {
        case 0: ParseWindowResource(std::string(reinterpret_cast<const char*>(body), length)); break;
        case 1: {
            CPanorama panorama;
            panorama.IViewTemp(nullptr, nullptr, body, length);
            break;
        }
        case 2: {
            CScrollPane scroll;
            scroll.IViewTemp(nullptr, nullptr, body, length);
            break;
        }
        default: {
            CPane pane;
            pane.IViewTemp(nullptr, nullptr, body, length);
            break;
        }
        }
    } catch (const LException&) {
    }
    return 0;
}
