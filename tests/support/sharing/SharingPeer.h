#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The test peer (sharing-peer beside this file) running on 127.0.0.1 for as long as the object lives.
// Its options are the peer's own command-line options, such as {"--refuse-guests"}; the image and the
// log go into a folder of the object's own.
class SharingPeer {
public:
    explicit SharingPeer(std::vector<std::string> options = {});
    ~SharingPeer();
    SharingPeer(const SharingPeer&) = delete;
    SharingPeer& operator=(const SharingPeer&) = delete;

    static std::filesystem::path Script();

    uint16_t Port() const { return fPort; }
    const std::filesystem::path& Image() const { return fImage; }
    // The command lines received so far, and the peer's own notes ("# ...").
    std::vector<std::string> LogLines() const;
    // The same, once a line starting with `prefix` is among them (or after `seconds`): the peer notes what
    // it answered only after the answer is sent, so a caller may hear it before the log has it.
    std::vector<std::string> LogLinesOnceHolding(const std::string& prefix, double seconds = 10) const;
    // Ends the peer at once, as a computer that is switched off.
    void Kill();
    // Waits (up to `seconds`) until the peer has ended by itself: true when it has.
    bool WaitForExit(double seconds);

private:
    std::filesystem::path fFolder;
    std::filesystem::path fImage;
    std::filesystem::path fLog;
    int fPid = -1;
    uint16_t fPort = 0;
};
