#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The text fields of the sharing protocol: the login digest, which proves that the client knows a
// password without sending it, and Base64 for every binary or free-form field of a command line.
class UTindrelwavePasswords {
public:
    // The longest password or challenge, in UTF-8 bytes, that a digest is made of; longer ones are
    // refused (kErrParam) rather than cut.
    static constexpr int32_t kMaxDigestInput = 2046;

    // HMAC-MD5 of the challenge keyed with the password, as 32 characters of the protocol's own hex
    // digits ("0" to "9", ":" for ten, "b" to "f").
    static TCFString ScramblePassword(const TCFString& password, const TCFString& challenge);

    // The key that every copy logs in as guest with. It is a setting of its own ("sharing guest key")
    // so that it is not written into code; the setting's default is the protocol's value.
    static TCFString GuestKey();

    // Writes the Base64 text and a NUL; answers the characters written, or -1 (writing nothing) when
    // `capacity` is below (count + 2) / 3 * 4 + 4.
    static int32_t EncodeBase64(char* text, int32_t capacity, const uint8_t* bytes, int32_t count);
    // Decodes `count` characters and writes a NUL after the bytes; answers the bytes, or -1 when
    // `capacity` is below (count + 3) / 4 * 3 + 3, a character is not Base64, or padding is broken.
    static int32_t DecodeBase64(uint8_t* bytes, int32_t capacity, const char* text, int32_t count);

    static TCFString EncodeBase64(const TCFString& text);
    static TCFString EncodeBase64(const uint8_t* bytes, int32_t count);
    // False, leaving `text` alone, when the Base64 is bad or holds no byte.
    static bool DecodeBase64(TCFString& text, const TCFString& base64);
    // The bytes; false when the Base64 is bad.
    static bool DecodeBase64(std::vector<uint8_t>& bytes, std::string_view base64);
};
