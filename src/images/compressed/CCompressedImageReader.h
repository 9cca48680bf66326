#pragma once

#include "images/CImageReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CCompressedFile;
class TFSSpec;

// A compressed or encrypted image (or both) as the volume's sectors. Reads from several threads are
// served one at a time: the image keeps one chunk cache.
class CCompressedImageReader : public CImageReader {
public:
    ~CCompressedImageReader() override;

    // kErrNotADiscImage when the file is neither a compressed nor an encrypted image. An encrypted image
    // takes `passphrase`, or when it is empty one from UImagePasswords (which may ask the user).
    // `why`, when given, gets the words of a failure that has them (a damaged image names its fault).
    static int32_t Open(const std::string& path, std::unique_ptr<CImageReader>& reader,
                        const std::string& passphrase = std::string(), std::string* why = nullptr);
    // Whether the file is one of the containers this reader opens, judged by its bytes alone.
    static bool Recognises(const std::string& path);
    static bool IsValidPassword(const TFSSpec& file, const std::string& passphrase);
    // Throws a non-zero code with the text that belongs to it.
    static void FailDIError(int32_t code);

    const char* Kind() const override { return fKind; }
    int64_t Length() const override { return fLength; }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override;

private:
    CCompressedImageReader(std::unique_ptr<CCompressedFile> file, const char* kind, int64_t length);

    std::mutex fLock;
    std::unique_ptr<CCompressedFile> fFile;
    const char* fKind = "compressed";
    int64_t fLength = 0;
};

// The hook of OpenImageReader: kErrNotADiscImage when the file is none of ours, else the result of
// opening it (with `message` naming the container on failure).
int32_t OpenCompressedImageReader(const std::string& path, std::unique_ptr<CImageReader>& reader,
                                  std::string& message, const std::string& passphrase = std::string());
