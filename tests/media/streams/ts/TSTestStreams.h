#pragma once

// Sections in and out of transport-stream packets, for the table tests: a writer of sections with their
// CRC_32, a packetiser, and a gatherer that takes the sections of one PID from a stream as a receiver
// would (pointer fields, sections across packets, stuffing).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

constexpr size_t kTSPacketSize = 188;

struct SectionHeader {
    uint8_t tableID = 0;
    uint16_t id = 0;
    uint8_t version = 0;
    uint8_t sectionNumber = 0;
    uint8_t lastSectionNumber = 0;
};

// A section with the extended header, `body` after it and the CRC_32 at the end.
std::vector<uint8_t> LongSection(const SectionHeader& header, std::span<const uint8_t> body);
// Big-endian bytes of `value`, `count` of them, appended.
void Put(std::vector<uint8_t>& out, uint64_t value, int count);
void Put(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);
void Put(std::vector<uint8_t>& out, const std::string& text);
// A descriptor: tag, length, payload.
std::vector<uint8_t> Descriptor(uint8_t tag, std::span<const uint8_t> payload);
std::vector<uint8_t> Descriptor(uint8_t tag, const std::string& payload);

// The packets that carry the sections on `pid`, each section starting a packet of its own.
std::vector<uint8_t> Packetise(const std::vector<std::vector<uint8_t>>& sections, uint16_t pid,
                               uint8_t& continuity);

// Every complete section on `pid`, in stream order, repeats included.
std::vector<std::vector<uint8_t>> SectionsOnPID(std::span<const uint8_t> stream, uint16_t pid);
// The same, each distinct section once.
std::vector<std::vector<uint8_t>> DistinctSectionsOnPID(std::span<const uint8_t> stream, uint16_t pid);

// A short transport stream from ffmpeg: grainy moving pictures and tones, with the options given
// (outputs, maps, metadata, programs).
std::vector<uint8_t> FFmpegTransportStream(const std::string& options, std::filesystem::path* kept = nullptr);
