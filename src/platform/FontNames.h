#pragma once

#include <cstdint>
#include <string>

// Installed fonts, through fontconfig.
namespace platform {

// The family and the bold and italic faces of the installed font of a PostScript name; kErrParam when no
// installed font has that name.
int32_t FindFontByPostScriptName(const char* postScriptName, std::string& family, bool& bold, bool& italic);

}  // namespace platform
