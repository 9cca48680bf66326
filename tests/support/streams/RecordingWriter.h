#pragma once

// Television recordings as the recorder leaves them: a transport stream that ffmpeg makes from grainy
// moving pictures and a tone, with the recorder's private table on PID 0x1FFE, caption PES packets of
// EN 301 775 carrying CEA-608 pairs, and the ".kavrii" index beside it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RecordingSpec {
    std::string size = "720x480";
    std::string rate = "30000/1001";
    double seconds = 6;
    // ffmpeg's options for the two streams.
    std::string video = "-c:v mpeg2video -b:v 6000k -maxrate 8000k -bufsize 1835k -g 15 -bf 2 -aspect 4:3";
    std::string audio = "-c:a mp2 -b:a 192k -ar 48000 -ac 2";
    // Flags of ffmpeg's transport-stream writer besides the repeated tables it always gets.
    std::string muxerFlags;
    // The recorder's stream types: 0 MPEG video, 13 H.264, 10 MPEG-4; 1 MPEG audio, 6 AC-3.
    uint32_t videoType = 0;
    uint32_t audioType = 1;
    std::string language = "eng";
    // A second sound track, of another tone, as broadcasters send a second language: ffmpeg's options for
    // it as stream a:1 (and `audio` then names a:0), none when empty. The program map gives both tracks'
    // languages, as the private table does.
    std::string secondAudio;
    uint32_t secondAudioType = 6;
    std::string secondLanguage = "eng";
    bool captions = true;
    bool privateTable = true;
    bool index = true;
    // ffmpeg's lavfi sources: the grain over the pictures at the size and rate above, and the tones, when
    // empty; the flashes and beeps of FlashBeepMovies where a recording's sync is judged.
    std::string pictures;
    std::string sound;
    std::string secondSound;
};

// An HD recording whose 1440x1080 MPEG-2 picture a DVD must have encoded again, with AC-3 sound that
// it takes as it is.
inline RecordingSpec HDRecordingSpec()
{
    RecordingSpec spec;
    spec.size = "1440x1080";
    spec.video = "-c:v mpeg2video -b:v 9000k -maxrate 12000k -bufsize 1835k -g 15 -bf 2 -aspect 16:9";
    spec.audio = "-c:a ac3 -b:a 192k -ar 48000 -ac 2";
    spec.audioType = 6;
    return spec;
}

struct Recording {
    std::filesystem::path ts;
    std::filesystem::path index;
    int videoPID = 0x100;
    int audioPID = 0x101;
    int secondAudioPID = 0x102;
    int vbiPID = 0x104;
    int pmtPID = 0x1000;
    // The first field's caption pairs, one a video frame, as broadcast (odd parity), fill included.
    std::vector<std::pair<uint8_t, uint8_t>> captions;
    // The pairs that carry text or commands, from the first command on.
    std::vector<std::pair<uint8_t, uint8_t>> captionText;
    int keyPictures = 0;
};

Recording WriteRecording(const std::filesystem::path& folder, const std::string& name,
                         const RecordingSpec& spec);

// The index a recorder writes: one record a random-access picture, its packet's position and its PTS.
std::vector<uint8_t> IndexOfRecording(const std::vector<uint8_t>& ts, int videoPID);

// Damage done to a copy of a recording, at about `where` (0 to 1) of its length.
// kDroppedPicture takes out one whole picture's packets and numbers the rest on without a gap, as a
// recorder that lost a picture upstream would. The one-packet kinds touch a video packet in the middle
// of a picture, between two others of it: kLostVideoPacket loses it as a receiver does, its count
// missing; kTransportError flags it as one the receiver could not correct; kRepeatedPacket sends it
// twice, count and all, as a multiplexer may.
enum class Damage {
    kCut,
    kDroppedPackets,
    kFlippedBytes,
    kDroppedPicture,
    kLostVideoPacket,
    kTransportError,
    kRepeatedPacket
};
void DamageRecording(const std::filesystem::path& from, const std::filesystem::path& to, Damage damage,
                     double where, unsigned seed = 1);

// A new version of the program map on `pmtPID` from the first map at or after `where` (0 to 1) of the
// stream, in which the stream on `fromPID` is listed under `toPID`; the stream's packets move to `toPID`
// from its first unit start after that map, as a broadcaster's multiplexer moves a stream.
void MoveStreamWithNewMap(std::vector<uint8_t>& ts, int pmtPID, int fromPID, int toPID, double where);

// The byte positions of 00 00 01 xx start codes of `code` in an elementary stream.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& es, uint8_t code);
// The MPEG-2 CRC of the transport stream's sections.
uint32_t SectionCRC(const uint8_t* bytes, size_t count);

// A splice as a broadcaster's multiplexer signals it: before the first unit start on `pid` at or after
// `where` (0 to 1) of the stream, a packet of an adaptation field alone with its discontinuity indicator
// set, and the PID's continuity counter starting again from another value there.
void SpliceWithDiscontinuity(std::vector<uint8_t>& ts, int pid, double where);
