#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The text panes' side of the system clipboard: text, with the style runs of a styled pane beside it
// as 'styl'. The framework's clipboard window is told when they change it.
namespace text_clipboard {

std::optional<QString> Text();
std::optional<std::vector<uint8_t>> Styles();
// Replaces what the clipboard holds; no text leaves it empty.
void Put(const std::optional<QString>& text,
         const std::optional<std::vector<uint8_t>>& styles = std::nullopt);

}  // namespace text_clipboard
