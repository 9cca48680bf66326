#pragma once

#include "builders/CISOBuilder.h"

#include <cstdint>
#include <vector>

struct UISOBuilder {
    // The whole tree as UTF-8 text, one line per item indented by level: its own name, then the ISO and
    // Joliet names where they differ, and the size of a file.
    static void ExportText(std::vector<uint8_t>& text, CISOBuilder& builder);
    // The items whose ISO or Joliet name differs from their own name, one "path -> name" line each.
    static void ExportChangedNames(std::vector<uint8_t>& text, CISOBuilder& builder);
};
