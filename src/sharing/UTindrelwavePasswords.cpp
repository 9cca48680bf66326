#include "sharing/UTindrelwavePasswords.h"

#include "core/CDigestState.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "core/prefs/VeskoPrefsKeys.h"
#include "platform/Errors.h"

#include <QFile>

#include <array>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 64;
constexpr size_t kDigestSize = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Where the protocol's guest key comes from when the setting holds none.
constexpr char kGuestKeyResource[] = ":/data/sharing-guest-key.txt";

using Digest = std::array<uint8_t, kDigestSize>;

Digest MD5(std::initializer_list<std::span<const uint8_t>> parts)
{
    const std::unique_ptr<CDigestState> state = CDigestState::Make(DigestAlgorithm::kMD5);
    for (const auto& part : parts)
        state->Update(part);
    Digest digest{};
    state->Final(digest);
    return digest;
}

std::string DigestInput(const TCFString& text)
{
    std::string bytes = text.UTF8();
    if (int32_t(bytes.size()) > UTindrelwavePasswords::kMaxDigestInput)
        LException::Throw(kErrParam);
    return bytes;
}

std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The protocol's own hex digits: ten is ":", eleven to fifteen are "b" to "f".
char DigestDigit(uint8_t half)
{
    return char(half <= 10 ? 0x30 + half : 0x57 + half);
}

int8_t Base64Value(char c)
{
    const char* at = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
    return at ? int8_t(at - kAlphabet) : int8_t(-1);
}

}  // namespace

TCFString UTindrelwavePasswords::ScramblePassword(const TCFString& password, const TCFString& challenge)
{
    std::string key = DigestInput(password);
    const std::string message = DigestInput(challenge);
    if (key.size() > kBlockSize) {
        const Digest reduced = MD5({Bytes(key)});
        key.assign(reinterpret_cast<const char*>(reduced.data()), reduced.size());
    }
    std::array<uint8_t, kBlockSize> inner{};
    std::array<uint8_t, kBlockSize> outer{};
    for (size_t i = 0; i < kBlockSize; ++i) {
        const uint8_t k = i < key.size() ? uint8_t(key[i]) : 0;
        inner[i] = k ^ 0x36;
        outer[i] = k ^ 0x5C;
    }
    const Digest innerDigest = MD5({inner, Bytes(message)});
    const Digest digest = MD5({outer, innerDigest});
    std::string text;
    for (const uint8_t byte : digest) {
        text += DigestDigit(byte >> 4);
        text += DigestDigit(byte & 0x0F);
    }
    return TCFString(text);
}

TCFString UTindrelwavePasswords::GuestKey()
{
    TCFString key;
    if (CPreferences::RestoreNamedString(key, TCFString(kSharingGuestKeyKey)) && !key.IsEmpty())
        return key;
    QFile file(QString::fromLatin1(kGuestKeyResource));
    if (!file.open(QIODevice::ReadOnly))
        LException::Throw(kErrResourceNotFound);
    return TCFString(QString::fromUtf8(file.readAll()).trimmed());
}

int32_t UTindrelwavePasswords::EncodeBase64(char* text, int32_t capacity, const uint8_t* bytes, int32_t count)
{
    if (count < 0 || capacity < (int64_t(count) + 2) / 3 * 4 + 4 || (count > 0 && !bytes) || !text)
        return -1;
    int32_t out = 0;
    for (int32_t i = 0; i < count; i += 3) {
        const int32_t n = std::min(3, count - i);
        const uint32_t group = uint32_t(bytes[i]) << 16 | (n > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (n > 2 ? uint32_t(bytes[i + 2]) : 0);
        text[out++] = kAlphabet[(group >> 18) & 0x3F];
        text[out++] = kAlphabet[(group >> 12) & 0x3F];
        text[out++] = n > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text[out++] = n > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    text[out] = '\0';
    return out;
}

int32_t UTindrelwavePasswords::DecodeBase64(uint8_t* bytes, int32_t capacity, const char* text, int32_t count)
{
    if (count < 0 || capacity < (int64_t(count) + 3) / 4 * 3 + 3 || !bytes || (count > 0 && !text))
        return -1;
    int32_t out = 0;
    uint32_t group = 0;
    int32_t inGroup = 0;
    int32_t padding = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (c == '=') {
            // Padding only completes a group that has at least two characters.
            if (inGroup + padding < 2)
                return -1;
            ++padding;
            if (inGroup + padding == 4)
                break;
            continue;
        }
        if (padding > 0)
            return -1;
        const int8_t value = Base64Value(c);
        if (value < 0)
            return -1;
        group = group << 6 | uint32_t(value);
        if (++inGroup == 4) {
            bytes[out++] = uint8_t(group >> 16);
            bytes[out++] = uint8_t(group >> 8);
            bytes[out++] = uint8_t(group);
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup + padding == 4 && padding > 0) {
        group <<= 6 * padding;
        bytes[out++] = uint8_t(group >> 16);
        if (padding == 1)
            bytes[out++] = uint8_t(group >> 8);
    } else if (inGroup != 0) {
        return -1;  // a group cut short
    }
    bytes[out] = 0;
    return out;
}

TCFString UTindrelwavePasswords::EncodeBase64(const TCFString& text)
{
    const std::string bytes = text.UTF8();
    return EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}

TCFString UTindrelwavePasswords::EncodeBase64(const uint8_t* bytes, int32_t count)
{
    std::vector<char> text(size_t((int64_t(count) + 2) / 3 * 4 + 4));
    const int32_t length = EncodeBase64(text.data(), int32_t(text.size()), bytes, count);
    if (length < 0)
        LException::Throw(kErrParam);
    return TCFString(std::string(text.data(), size_t(length)));
}

bool UTindrelwavePasswords::DecodeBase64(std::vector<uint8_t>& bytes, std::string_view base64)
{
    std::vector<uint8_t> out(size_t((base64.size() + 3) / 4 * 3 + 3));
    const int32_t count =
        DecodeBase64(out.data(), int32_t(out.size()), base64.data(), int32_t(base64.size()));
    if (count < 0)
        return false;
    out.resize(size_t(count));
    bytes = std::move(out);
    return true;
}

bool UTindrelwavePasswords::DecodeBase64(TCFString& text, const TCFString& base64)
{
    std::vector<uint8_t> bytes;
    if (!DecodeBase64(bytes, base64.UTF8()) || bytes.empty())
        return false;
    text = TCFString(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return true;
}
