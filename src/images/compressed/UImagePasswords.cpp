/*
 * Finds the passphrase that opens an encrypted disk image and remembers it for the rest of the
 * process. GetImagePass drives the work: it reads the encryption header, takes the 16-byte
 * identifier from it, looks in the cache and then in the keyring under that identifier, checks
 * what it found against the image, and asks through the installed prompt last. The cache and the
 * prompt pointer are shared by all threads, each behind its own mutex. A cancelled prompt leaves
 * GetImagePass as an exception, not as a code.
 */
#include "images/compressed/UImagePasswords.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "images/compressed/CCompressedImageReader.h"
#include "platform/Errors.h"
#include "platform/Keyring.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <mutex>

namespace {

constexpr size_t kCacheEntries = 16;
constexpr int64_t kSmallestImage = 4096;

struct CachedKey {
    UImagePasswords::Identifier identifier{};
    std::string passphrase;
    // Tells a filled slot from an empty one; the identifier's initial value is one a header could
    // also hold, so it cannot serve as the mark.
    bool used = false;
};

// The passphrases of images opened in this process, overwritten in turn.
struct KeyCache {
    std::mutex lock;
    CachedKey entries[kCacheEntries];
    size_t next = 0;

    void Insert(const UImagePasswords::Identifier& identifier, const std::string& passphrase)
    {
        std::lock_guard hold(lock);
        // The counter runs on and the remainder picks the slot, so the oldest entry gives way: the
        // 17th insertion finds next at 16, and 16 % 16 is slot 0 again.
        CachedKey& entry = entries[next++ % kCacheEntries];
        // Wiped before the assignment below, which may free the old buffer or leave the tail of a
        // longer passphrase in it.
        OPENSSL_cleanse(entry.passphrase.data(), entry.passphrase.size());
        entry.identifier = identifier;
        entry.passphrase = passphrase;
        entry.used = true;
    }
    bool Find(const UImagePasswords::Identifier& identifier, std::string& passphrase)
    {
        std::lock_guard hold(lock);
        for (const CachedKey& entry : entries) {
            if (entry.used && entry.identifier == identifier) {
                // Copied while the lock is held, since another thread may overwrite the slot as
                // soon as it is released.
                passphrase = entry.passphrase;
                return true;
            }
        }
        return false;
    }
    void Drop(const UImagePasswords::Identifier& identifier)
    {
        std::lock_guard hold(lock);
        for (CachedKey& entry : entries) {
            if (entry.used && entry.identifier == identifier) {
                OPENSSL_cleanse(entry.passphrase.data(), entry.passphrase.size());
                entry = CachedKey();
            }
        }
    }
};

KeyCache& Cache()
{
    static KeyCache cache;
    return cache;
}

std::mutex sPromptLock;
IImagePassphrasePrompt* sPrompt = nullptr;

IImagePassphrasePrompt* InstalledPrompt()
{
    // Only the pointer is guarded; the lock is gone by the time the dialog is shown. An installed
    // prompt must therefore outlive any request that fetched it.
    std::lock_guard hold(sPromptLock);
    return sPrompt;
}

}  // namespace

bool CVerifyImagePassword::IsPasswordValid(const std::string& passphrase)
{
    return passphrase.size() <= imagecrypt::kMaxPassphrase &&
           CCompressedImageReader::IsValidPassword(fFile, passphrase);
}

IImagePassphrasePrompt* UImagePasswords::SetPrompt(IImagePassphrasePrompt* prompt)
{
    std::lock_guard hold(sPromptLock);
    IImagePassphrasePrompt* previous = sPrompt;
    sPrompt = prompt;
    return previous;
}

int32_t UImagePasswords::GetCryptHdr(const TFSSpec& file, imagecrypt::CryptHdr& header)
{
    try {
        if (!file.IsValid())
            return kErrFileNotFound;
        CBigFile fork(file, false);
        fork.Open(kFileReadPermission);
        const int64_t length = fork.GetLength();
        if (length < kSmallestImage)
            return kErrParam;
        // The trailing version-1 header is tried first; only when those bytes are not one is the
        // same buffer filled again from the start of the file. On success the header holds
        // whichever version was found, and IdentifierOf tells them apart.
        fork.Read(header.bytes.data(), int32_t(imagecrypt::kHeaderSize),
                  length - int64_t(imagecrypt::kHeaderSize));
        int32_t result = kNoErr;
        if (!header.IsVersion1()) {
            fork.Read(header.bytes.data(), int32_t(imagecrypt::kHeaderSize), 0);
            if (!imagecrypt::CryptHdr::IsVersion2Start(header.bytes))
                result = kErrNoEncryptionHeader;
        }
        fork.Close();
        return result;
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
}

bool UImagePasswords::IsEncryptedImage(const TFSSpec& file)
{
    imagecrypt::CryptHdr header;
    return GetCryptHdr(file, header) == kNoErr;
}

bool UImagePasswords::IdentifierOf(const imagecrypt::CryptHdr& header, Identifier& identifier)
{
    constexpr size_t kVersion2Identifier = 36;
    const uint8_t* from = nullptr;
    // The identifier is bytes 0 to 15 of a version-1 header and bytes 36 to 51 of a version-2 one.
    if (header.IsVersion1())
        from = header.bytes.data();
    else if (imagecrypt::CryptHdr::IsVersion2Start(header.bytes))
        from = header.bytes.data() + kVersion2Identifier;
    if (!from)
        return false;
    std::copy_n(from, identifier.size(), identifier.begin());
    return true;
}

std::string UImagePasswords::AccountName(const Identifier& id)
{
    const auto field = [&](size_t at, size_t width) {
        uint32_t value = 0;
        // The first byte ends up highest: bytes 0A BC give 0x0A, then 0x0A00 | 0xBC = 0x0ABC,
        // printed as 0ABC.
        for (size_t i = 0; i < width; ++i)
            value = value << 8 | id[at + i];
        return value;
    };
    // 32 hex digits, 4 hyphens and the terminator take 37 of the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%04X%08X", field(0, 4), field(4, 2), field(6, 2),
                  field(8, 2), field(10, 2), field(12, 4));
    return text;
}

int32_t UImagePasswords::GetKey(const Identifier& identifier, std::string& passphrase)
{
    if (Cache().Find(identifier, passphrase))
        return kNoErr;
    const int32_t result =
        platform::FindPassword(kDiskImagePasswordDescription, AccountName(identifier), passphrase);
    if (result != kNoErr)
        return result;
    if (passphrase.size() > imagecrypt::kMaxPassphrase)
        passphrase.resize(imagecrypt::kMaxPassphrase);
    Cache().Insert(identifier, passphrase);
    return kNoErr;
}

int32_t UImagePasswords::SetKey(const Identifier& identifier, const std::string& passphrase,
                                const std::string& name, bool addToKeychain)
{
    // Cached before the keyring is tried, so the passphrase is at hand in this process even when
    // storing it fails.
    Cache().Insert(identifier, passphrase);
    if (!addToKeychain)
        return kNoErr;
    // Kept under the identifier alone, so that the image still finds it after it was renamed or moved.
    const std::string label =
        "Quilvar disk image password" + (name.empty() ? std::string() : " (" + name + ")");
    return platform::StorePassword(kDiskImagePasswordDescription, AccountName(identifier), passphrase, label);
}

int32_t UImagePasswords::RequestPasswordFromUser(const std::string& prompt, bool newPassphrase,
                                                 std::string& passphrase, bool* remember,
                                                 CImagePassphraseVerifier* verifier)
{
    passphrase.clear();
    IImagePassphrasePrompt* dialog = InstalledPrompt();
    if (!dialog)
        return kErrAuthorizationCanceled;
    IImagePassphrasePrompt::Request request;
    request.prompt = prompt;
    request.newPassphrase = newPassphrase;
    request.offerRemember = remember != nullptr;
    request.remember = remember && *remember;
    // Ends only with an accepted answer or a prompt that returns anything but kNoErr. The request
    // lives outside the loop, so the state of the remember box carries over to the next try.
    for (;;) {
        std::string answer;
        if (dialog->Ask(request, answer) != kNoErr) {
            OPENSSL_cleanse(answer.data(), answer.size());
            return kErrAuthorizationCanceled;
        }
        if (!verifier || verifier->IsPasswordValid(answer)) {
            passphrase = std::move(answer);
            if (remember)
                *remember = request.remember;
            return kNoErr;
        }
        OPENSSL_cleanse(answer.data(), answer.size());
        request.tries = 1;
        request.reason = newPassphrase ? IImagePassphrasePrompt::kReasonNewRejected
                                       : IImagePassphrasePrompt::kReasonRejected;
    }
}

int32_t UImagePasswords::GetImagePass(const TFSSpec& file, std::string& passphrase, bool prompt)
{
    passphrase.clear();
    imagecrypt::CryptHdr header;
    if (const int32_t result = GetCryptHdr(file, header))
        return result;
    Identifier identifier{};
    if (!IdentifierOf(header, identifier))
        return kErrNoEncryptionHeader;
    const int32_t stored = GetKey(identifier, passphrase);
    // A stored passphrase that no longer opens the image is not handed out; the user is asked instead.
    if (stored == kNoErr) {
        if (CCompressedImageReader::IsValidPassword(file, passphrase))
            return kNoErr;
        Cache().Drop(identifier);
        OPENSSL_cleanse(passphrase.data(), passphrase.size());
        passphrase.clear();
    }
    // When stored is kNoErr here, a passphrase was found but did not open the image; answering
    // kNoErr would report success with an empty string.
    if (!prompt)
        return stored == kNoErr ? kErrKeyringItemNotFound : stored;
    const std::string text =
        "Enter the passphrase of the disk image \u201C" + file.GetName().UTF8() + "\u201D.";
    bool remember = false;
    CVerifyImagePassword verifier(file);
    std::string answer;
    const int32_t result = RequestPasswordFromUser(text, false, answer, &remember, &verifier);
    // With no prompt installed the request also answers kErrAuthorizationCanceled, so that case
    // ends in this exception too.
    if (result == kErrAuthorizationCanceled || result == kErrUserCanceled)
        LException::Throw(kErrUserCanceled);
    if (result != kNoErr)
        return result;
    passphrase = std::move(answer);
    // A keyring that cannot keep it leaves the passphrase cached for this process.
    SetKey(identifier, passphrase, file.GetName().UTF8(), remember);
    return kNoErr;
}

void UImagePasswords::ForgetCachedKeys()
{
    KeyCache& cache = Cache();
    // Taken here directly, so Insert, Find and Drop must not be called below: the mutex is not
    // recursive.
    std::lock_guard hold(cache.lock);
    for (CachedKey& entry : cache.entries) {
        OPENSSL_cleanse(entry.passphrase.data(), entry.passphrase.size());
        entry = CachedKey();
    }
    cache.next = 0;
}
