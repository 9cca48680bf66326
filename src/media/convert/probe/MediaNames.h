#pragma once

// Display names of codecs and languages, from tables of this program.

#include "core/types/TCFString.h"

#include <cstdint>

// The name of a video or audio codec by its four-character code; the code's characters when the table
// does not know it.
TCFString GetVideoCodecName(uint32_t code);
TCFString GetAudioCodecName(uint32_t code);
// True when the tables know the code (in either byte order for sound sample formats).
bool HasAudioCodecName(uint32_t code);
// "Mono", "Stereo" or the count.
TCFString GetNumChannelsDescription(int16_t channels);
// The language's name for a packed ISO 639 code: two letters in bits 15-0 or three in bits 23-0, the
// first letter highest (a trailing space is allowed); empty when the code is 0 or unknown.
TCFString GetLanguageStringFromISO639Code(uint32_t code);
// The two-letter ISO 639-1 code of a three-letter ISO 639-2 code (bibliographic or terminology form):
// the two letters in bits 23-8 and a space in bits 7-0. A code not in the table comes back unchanged.
uint32_t GetTwoByteISO639Code(uint32_t code);
// The four characters of a code as text.
TCFString FourCharText(uint32_t code);
