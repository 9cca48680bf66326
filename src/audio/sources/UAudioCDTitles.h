#pragma once

#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <optional>

class CTitles;

// What the titles need of windows: the window library implements it and installs it at start-up. Without
// one, nobody is asked and failures to save are only kept (the record stays changed).
class IDiscTitleWindows {
public:
    virtual ~IDiscTitleWindows() = default;
    // Failure `index` of string list `list`, with "^0" to "^3" replaced by the texts.
    virtual void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) = 0;
    // Asks the user for the title of disc `id`, starting from `current`; nothing when the user cancels or
    // cannot be asked.
    virtual std::optional<TCFString> AskForDiscTitle(uint32_t id, const TCFString& current) = 0;
};

// Titles for a newly inserted audio CD: from its CD-Text, else from the user, asked once while the disc
// keeps being used.
namespace UAudioCDTitles {

// How long a disc counts as recently asked about: 3 minutes of ticks.
constexpr uint32_t kAskAgainTicks = 10800;

// When audio of a disc is added to a project or extracted.
void CheckDiscTitle(uint32_t id);
// Copies the disc's CD-Text into its titles; true when the drive gave CD-Text.
bool GetCDText(uint32_t id);
void AskForDiscTitle(uint32_t id);

// Shows that the titles of a disc could not be saved (^1 its title, ^2 the error number).
void ReportSaveFailure(const CTitles& titles, int32_t code, const TCFString& why);

// Answers the windows installed before; null uninstalls.
IDiscTitleWindows* SetWindows(IDiscTitleWindows* windows);
// Forgets the disc last asked about (for tests).
void ForgetLastDisc();

}  // namespace UAudioCDTitles
