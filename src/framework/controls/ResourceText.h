#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The readable resources of controls and dialogs: lines of "key: value", "#" comments and blank lines
// skipped. Every fault is -50 with the line in the message.
namespace resource_text {

[[noreturn]] void Malformed(const QString& line);
// Each line's key and value; `take` answers false for a key it does not know.
void ForEachKey(const std::string& text,
                const std::function<bool(const QString& key, const QString& value)>& take);
// The lines that are not comments or blank.
std::vector<QString> Lines(const std::string& text);
int16_t Short(const QString& text, const QString& line);
// The compiled-in file "<folder>/<id>.txt"; -192 when it is missing.
std::string Load(const char* folder, int32_t id);
// The ids of the compiled-in resources of a folder, ascending.
std::vector<int32_t> Ids(const QString& folder);

}  // namespace resource_text
