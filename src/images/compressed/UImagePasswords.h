#pragma once

#include "images/compressed/CEncryptedFile.h"

#include <array>
#include <cstdint>
#include <string>

// Asks the user for a passphrase. The window layer implements it; without one installed, asking answers
// kErrUserCanceled at once.
class IImagePassphrasePrompt {
public:
    struct Request {
        std::string prompt;
        bool newPassphrase = false;
        // 0 at the first request; after a rejected passphrase 21 (or 34 for a new one).
        int32_t reason = 0;
        int32_t tries = 0;
        bool offerRemember = false;
        bool remember = false;  // in: the box's state; out: the user's choice
    };
    static constexpr int32_t kReasonRejected = 21;
    static constexpr int32_t kReasonNewRejected = 34;

    virtual ~IImagePassphrasePrompt() = default;
    // kNoErr with the passphrase, or kErrUserCanceled.
    virtual int32_t Ask(Request& request, std::string& passphrase) = 0;
};

// Checks a passphrase before the dialog accepts it.
class CImagePassphraseVerifier {
public:
    virtual ~CImagePassphraseVerifier() = default;
    virtual bool IsPasswordValid(const std::string& passphrase) = 0;
};

// Whether a passphrase opens one image.
class CVerifyImagePassword : public CImagePassphraseVerifier {
public:
    explicit CVerifyImagePassword(const TFSSpec& file) : fFile(file) {}
    bool IsPasswordValid(const std::string& passphrase) override;

private:
    TFSSpec fFile;
};

// Finds the passphrase of an encrypted image: from this process's cache, from the keyring under the
// image's identifier, or from the user, checking each answer against the image. A passphrase travels only
// in memory: never on a command line, in the environment or in a log.
class UImagePasswords {
public:
    using Identifier = std::array<uint8_t, 16>;
    static constexpr int32_t kErrNoEncryptionHeader = -208;
    static constexpr int32_t kErrAuthorizationCanceled = -60006;
    // The keyring service under which image passphrases are kept, and the item's description.
    static constexpr const char* kDiskImagePasswordDescription = "disk image password";

    // Null restores the default (no dialog); answers the prompt installed before.
    static IImagePassphrasePrompt* SetPrompt(IImagePassphrasePrompt* prompt);

    // The encryption header: the version-1 header at the end or the version-2 one at the start.
    // kErrFileNotFound, kErrParam below 4,096 bytes, kErrNoEncryptionHeader, or a file error.
    static int32_t GetCryptHdr(const TFSSpec& file, imagecrypt::CryptHdr& header);
    static bool IsEncryptedImage(const TFSSpec& file);
    // The identifier of a header read by GetCryptHdr; false when it is neither version.
    static bool IdentifierOf(const imagecrypt::CryptHdr& header, Identifier& identifier);
    // "%08X-%04X-%04X-%04X-%04X%08X" of the identifier's big-endian fields.
    static std::string AccountName(const Identifier& identifier);

    // From the cache, else from the keyring (then cached); the keyring's code when it has none.
    static int32_t GetKey(const Identifier& identifier, std::string& passphrase);
    // Caches the passphrase and, when asked, keeps it in the keyring under `name`'s label.
    static int32_t SetKey(const Identifier& identifier, const std::string& passphrase,
                          const std::string& name, bool addToKeychain);
    // kNoErr and the passphrase; kErrAuthorizationCanceled when the user cancels. With a verifier the
    // dialog asks again until the verifier accepts an answer.
    static int32_t RequestPasswordFromUser(const std::string& prompt, bool newPassphrase,
                                           std::string& passphrase, bool* remember,
                                           CImagePassphraseVerifier* verifier);
    // kNoErr and a passphrase: a stored one that opens the image (a stored one that does not is dropped
    // and the user is asked), else one the user typed. Throws kErrUserCanceled when the user cancels;
    // without permission to prompt answers the keyring's code.
    static int32_t GetImagePass(const TFSSpec& file, std::string& passphrase, bool prompt);

    // Empties the cache; for tests.
    static void ForgetCachedKeys();
};
