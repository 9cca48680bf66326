#pragma once

// The names that the section dumps show: tables by table_id, ISO/IEC 13818-1 stream types, descriptor
// tags, DVB content genres and the recorder's stream types, and a readable form of a time.

#include <cstdint>
#include <string>

// The longest table or stream type name and its terminator.
constexpr size_t kTSNameBufferSize = 90;
// The longest descriptor name and its terminator.
constexpr size_t kTSDescriptorNameBufferSize = 32;

// The table's name ("TID_PAT" ...), or its code as "0x%02X", into `name` (kTSNameBufferSize bytes).
char* GetTableName(uint8_t tableID, char* name);
// The stream_type's name, or "Unknown stream type 0x%02X", into `name` (kTSNameBufferSize bytes).
char* GetStreamTypeName(int32_t type, char* name);
// The name of a descriptor tag that has one ("DESCR_AC3" ...), else null.
const char* FindDescriptorName(uint8_t tag);
// The level-1 content nibble of EN 300 468 as a genre; null above 15.
const char* GetContentGenreName(uint32_t nibble);
// The recorder's stream type code as a name, "TYPE_%u" above the known codes, into `name`
// (kTSNameBufferSize bytes).
char* GetKRTStreamTypeName(uint32_t type, char* name);

// Seconds from 1904-01-01 00:00 UTC, in local time: "yyyy/mm/dd hh:mm" with the date, else "hh:mm".
std::string GetReadableTime(uint32_t seconds, bool withDate);
