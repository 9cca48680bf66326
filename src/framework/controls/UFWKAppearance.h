#pragma once

#include <cstdint>

// Whether the themed control set is there and which version it is. On this platform the widget style
// always is; the record stays so that controls ask one place.
struct UFWKAppearance {
    static void InitAppearance();
    static bool HasAppearance() { return sHasAppearance; }
    // Version 1.1 brings the default-button ring and control font styles.
    static bool HasAppearance11() { return sHasAppearance && sAppearanceVersion >= 0x110; }

    static bool sHasAppearance;
    static int32_t sAppearanceVersion;
};
