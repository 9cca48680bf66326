#pragma once

#include "images/compressed/UImagePasswords.h"

#include <cstdint>
#include <string>

class QDialog;

// The window in which the user types the passphrase of an encrypted disk image: the prompt with the
// image's name, a field that hides what is typed and keeps every character (the passphrase is its
// UTF-8), "Remember in keyring" when the caller offers it, and OK and Cancel. After a rejected answer it
// says so above the field. Asked from any thread, it shows on the main thread and waits there.
class CImagePassphraseDialog : public IImagePassphrasePrompt {
public:
    // The names of the dialog's parts, for whoever answers it in a test.
    static constexpr const char* kDialogName = "imagePassphrase";
    static constexpr const char* kFieldName = "passphrase";
    static constexpr const char* kRememberName = "remember";
    static constexpr const char* kRetryName = "retry";
    static constexpr const char* kPromptName = "prompt";

    int32_t Ask(Request& request, std::string& passphrase) override;

    // Makes one dialog the program's passphrase prompt; whoever opens encrypted images calls it at
    // start-up.
    static void Install();
};

// What a test sees of the dialog once it is up, to answer it as a user would.
class IImagePassphraseAnswerer {
public:
    virtual ~IImagePassphraseAnswerer() = default;
    virtual void AnswerImagePassphrase(QDialog& dialog) = 0;
};
// Answers the one installed before.
IImagePassphraseAnswerer* SetImagePassphraseAnswerer(IImagePassphraseAnswerer* answerer);
