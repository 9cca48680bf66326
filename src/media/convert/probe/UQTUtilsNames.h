#pragma once

// Display names of codecs, channel counts and languages, from this program's tables and the codec
// library's own names.

#include "core/types/TCFString.h"

#include <cstdint>

class UQTUtilsNames {
public:
    // What a codec name is asked of: an encoder or a decoder, of pictures or of sound.
    enum class CodecKind : int32_t { kVideoEncoder, kVideoDecoder, kAudioEncoder, kAudioDecoder };

    // The codec library's name of the codec for a four-character code, with an ending " Encoder",
    // " Decoder", " Compressor" or " Decompressor" and a leading "Apple " cut off; empty when it has
    // none of that kind.
    static TCFString GetCodecName(CodecKind kind, uint32_t code);
    // The table's name, else the codec library's, else the code's characters in upper case without a
    // trailing blank.
    static TCFString GetVideoCodecName(uint32_t code);
    // Sample formats of little-endian files come with their codes reversed and are named alike.
    static TCFString GetAudioCodecName(uint32_t code);
    // True when the tables know the code (in either byte order for sound sample formats).
    static bool HasAudioCodecName(uint32_t code);
    // "Mono", "Stereo", the surround layouts of 6 and 8 channels, or the count.
    static TCFString GetNumChannelsDescription(int16_t channels);
    // The language's name in that language for a packed ISO 639 code: two letters in bits 15-0 or three
    // in bits 23-0, first letter highest (a trailing blank is allowed); empty when 0 or unknown.
    static TCFString GetLanguageStringFromISO639Code(uint32_t code);
    // The English name of the language, as the asset tables show it; empty when unknown.
    static TCFString GetEnglishLanguageName(uint32_t code);
    // The two-letter ISO 639-1 code of a three-letter ISO 639-2 code (bibliographic or terminology form):
    // the two letters in bits 23-8 and a blank in bits 7-0. Any other code comes back as its low 24 bits.
    static uint32_t GetTwoByteISO639Code(uint32_t code);
    // The three-letter ISO 639-2 code, packed in bits 23-0, of a two-letter code (bits 15-0, or 23-8 with
    // a blank after) or a three-letter one, which stays as it is: the terminology form where it has one
    // ("deu"), as the media tools write it; 0 for 0 or a code no table knows.
    static uint32_t GetThreeLetterISO639Code(uint32_t code);
    // The four characters of a code as text.
    static TCFString FourCharText(uint32_t code);
};
