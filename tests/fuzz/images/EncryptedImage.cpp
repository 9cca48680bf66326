// An encrypted image's header from outside: key lengths, salt, iterations and the logical length.
#include "images/compressed/CEncryptedFile.h"

#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <cstddef>
#include <cstdint>

// Writes the input to a file, opens that with a fixed passphrase and, if it opens as encoded,
// reads once from offset 0, taking anything thrown as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto path = folder / "input.img";
    WriteBytes(path, {data, size});
    try {
        CEncryptedFile file(TFSSpec::FromPOSIXPath(path.string()), "passphrase");
        file.OpenFork(kFileReadPermission, false);
        if (file.IsOpenEncoded()) {
            // The cap of 1,048,576 bytes keeps a huge claimed length from becoming a huge
            // allocation.
            std::vector<uint8_t> bytes(size_t(std::min<int64_t>(file.GetLength(), 1 << 20)));
            file.Read(bytes.data(), int32_t(bytes.size()), 0);
        }
        file.Close();
    } catch (...) {
    }
    return 0;
}
