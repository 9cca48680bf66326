/*
 * Builds MMC command blocks for the drive tests and sends them through a Transport that the caller
 * owns. A method fills in the operation code and the fields of its block, then passes it to Send,
 * with In and Out attaching a buffer first where data moves. Each call returns the transport's
 * Result unchecked, so the test decides what counts as failure; WaitReady alone turns results into
 * a yes or no. No drive state is kept here, which leaves the order of calls to the caller: write
 * parameters before a raw write, and WaitReady after closing a track. The free functions at the
 * end pick big-endian fields out of the answers.
 */
#pragma once

#include "platform/ByteStream.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/Transport.h"

#include <cstdlib>
#include <string>
#include <vector>

// The few commands the drive tests send, built as the recording code builds them.
class DriveCommands {
public:
    explicit DriveCommands(platform::scsi::Transport& transport) : fTransport(transport) {}

    using Result = platform::scsi::Result;
    using Command = platform::scsi::Command;
    using Direction = platform::scsi::Direction;

    Result Send(Command command) { return fTransport.Execute(command); }
    Result Simple(uint8_t opcode) { return Send(Command::Make(opcode)); }
    // The command is taken by value, so the caller's copy keeps its fields. `lengthAt` is the byte
    // of the block where the allocation length starts, and any `lengthSize` other than 2 writes a
    // single byte. `data` is not cut down to what the drive sent: the length inside the answer
    // tells how much of it counts.
    Result In(Command command, std::vector<uint8_t>& data, size_t length, size_t lengthAt,
              size_t lengthSize = 2)
    {
        // Sized before command.data is set from it, because the answer arrives in this memory and
        // a later resize could move it.
        data.assign(length, 0);
        command.direction = Direction::kFromDevice;
        command.data = data;
        if (lengthSize == 2)
            command.Put16(lengthAt, uint16_t(length));
        else
            command.block[lengthAt] = uint8_t(length);
        return Send(command);
    }
    // Sets no length field, unlike In: the caller puts the sector count or list size into the
    // block beforehand, at the place its command wants it.
    Result Out(Command command, std::vector<uint8_t>& data)
    {
        command.direction = Direction::kToDevice;
        command.data = data;
        return Send(command);
    }

    Result TestUnitReady() { return Simple(platform::mmc::kTestUnitReady); }
    // Waits out "long write in progress" by asking for the sense, which leaves a pending unit attention
    // for the next command; false when the drive stays busy.
    bool WaitReady(int polls = 50)
    {
        std::vector<uint8_t> sense;
        // At most `polls` requests go out, with no pause between them, so the limit counts
        // commands and not time. Zero or less sends nothing and returns false.
        while (polls-- > 0) {
            // REQUEST SENSE has a one-byte allocation length at byte 4. A request that itself
            // fails ends the wait with false.
            if (!In(Command::Make(platform::mmc::kRequestSense), sense, platform::mmc::kFixedSenseLength, 4,
                    1)
                     .Ok())
                return false;
            // Any other sense code ends the wait too, so true means that no long write is
            // reported, not that the drive has nothing else to say.
            if (platform::scsi::ParseSense(sense).Code() != platform::mmc::kAscLongWriteInProgress)
                return true;
        }
        return false;
    }
    Result Write(uint32_t lba, uint32_t count, uint8_t fill)
    {
        // Widened first, so the product is formed in size_t: 750 sectors of 2,048 bytes make
        // 1,536,000 bytes.
        std::vector<uint8_t> data(size_t(count) * platform::mmc::kSectorSize, fill);
        return WriteBytes(lba, data);
    }
    // The sector count comes from the buffer's size, so the buffer must hold whole sectors, and no
    // more than 65,535 of them for the 16-bit field.
    Result WriteBytes(uint32_t lba, std::vector<uint8_t>& data)
    {
        Command command = Command::Make(platform::mmc::kWrite10);
        command.Put32(2, lba);
        command.Put16(7, uint16_t(data.size() / platform::mmc::kSectorSize));
        return Out(command, data);
    }
    Result Read(uint32_t lba, uint32_t count, std::vector<uint8_t>& data)
    {
        // Replaces whatever the caller's buffer held, and does so before Make takes the buffer.
        data.assign(size_t(count) * platform::mmc::kSectorSize, 0);
        Command command = Command::Make(platform::mmc::kRead10, Direction::kFromDevice, data);
        command.Put32(2, lba);
        command.Put16(7, uint16_t(count));
        return Send(command);
    }
    // WRITE (10) of whole 2,352-byte CD sectors, once the write parameters say raw.
    Result WriteRaw(uint32_t lba, std::vector<uint8_t>& data)
    {
        Command command = Command::Make(platform::mmc::kWrite10);
        command.Put32(2, lba);
        // Counted in raw sectors: 7,056 bytes divided by 2,352 give 3.
        command.Put16(7, uint16_t(data.size() / platform::mmc::kCdRawSectorSize));
        return Out(command, data);
    }
    Result ReadCd(uint32_t lba, uint32_t count, uint8_t expected, uint8_t parts, size_t sectorSize,
                  std::vector<uint8_t>& data)
    {
        // The drive is told only the count, so `sectorSize` must match what `expected` and `parts`
        // make it return for one sector.
        data.assign(size_t(count) * sectorSize, 0);
        Command command = Command::Make(platform::mmc::kReadCd, Direction::kFromDevice, data);
        // The expected sector type sits in bits 2 to 4 of this byte, hence the shift.
        command.block[1] = uint8_t(expected << 2);
        command.Put32(2, lba);
        command.Put24(6, count);
        command.block[9] = parts;
        return Send(command);
    }
    Result SetCdSpeed(uint16_t writeKBps)
    {
        Command command = Command::Make(platform::mmc::kSetSpeed);
        // The read speed comes first in the block; 0xFFFF asks for the fastest the drive offers.
        command.Put16(2, 0xFFFF);
        command.Put16(4, writeKBps);
        return Send(command);
    }
    // SET STREAMING of one performance descriptor: `kilobytes` written in `milliseconds`.
    Result SetStreaming(uint32_t start, uint32_t end, uint32_t kilobytes, uint32_t milliseconds)
    {
        std::vector<uint8_t> list;
        platform::BigEndianWriter w(list);
        // Position gives these words their meaning: flags, first and last address, then size and
        // time for reading, then size and time for writing.
        w.U32(0), w.U32(start), w.U32(end);
        w.U32(0xFFFFFFFF), w.U32(1000), w.U32(kilobytes), w.U32(milliseconds);
        Command command = Command::Make(platform::mmc::kSetStreaming);
        // Read after the writer has filled the list: seven words of four bytes are 28.
        command.Put16(9, uint16_t(list.size()));
        return Out(command, list);
    }
    Result Close(uint8_t function, uint16_t track = 0)
    {
        Command command = Command::Make(platform::mmc::kCloseTrackSession);
        command.block[2] = function;
        command.Put16(4, track);
        return Send(command);
    }
    Result Blank(uint8_t type = platform::mmc::kBlankMinimal)
    {
        Command command = Command::Make(platform::mmc::kBlank);
        // The immediate bit shares this byte, so a plain blanking type leaves it clear.
        command.block[1] = type;
        return Send(command);
    }
    // Returning at once unless not `immediate`.
    Result Format(uint8_t type, uint32_t blocks, bool immediate = true)
    {
        // A four-byte header whose last byte gives the length of the one descriptor, 8, and then
        // that descriptor: the block count with its high byte first, and the format type in the
        // upper six bits. 4,096 blocks become 0, 0, 16, 0.
        std::vector<uint8_t> list = {0,
                                     immediate ? platform::mmc::kFormatImmediate : uint8_t(0),
                                     0,
                                     8,
                                     uint8_t(blocks >> 24),
                                     uint8_t(blocks >> 16),
                                     uint8_t(blocks >> 8),
                                     uint8_t(blocks),
                                     uint8_t(type << 2),
                                     0,
                                     0,
                                     0};
        Command command = Command::Make(platform::mmc::kFormatUnit);
        // 0x10 announces that a parameter list follows, and the low bits carry format code 1. The
        // block needs no list length, as the list's own header has it.
        command.block[1] = 0x11;
        return Out(command, list);
    }
    Result Reserve(uint32_t sectors)
    {
        Command command = Command::Make(platform::mmc::kReserveTrack);
        command.Put32(5, sectors);
        return Send(command);
    }
    Result SetLayerBreak(uint32_t layer0)
    {
        // The length field says 10 because it leaves out its own two bytes of the 12. The layer 0
        // size fills the last four bytes, high byte first.
        std::vector<uint8_t> list = {0,
                                     10,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     uint8_t(layer0 >> 24),
                                     uint8_t(layer0 >> 16),
                                     uint8_t(layer0 >> 8),
                                     uint8_t(layer0)};
        Command command = Command::Make(platform::mmc::kSendDiscStructure);
        command.block[7] = platform::mmc::kStructureLayerBoundary;
        command.Put16(8, uint16_t(list.size()));
        return Out(command, list);
    }
    // The write parameters page with a write type, test writing and the multi-session field, for data
    // tracks of 2,048-byte sectors unless the track mode and the data block type say otherwise.
    Result WriteParameters(uint8_t type, bool test, uint8_t multiSession = 0,
                           uint8_t trackMode = platform::mmc::kTrackModeData,
                           uint8_t blockType = platform::mmc::kDataBlockMode1)
    {
        // Fields not set below go out as zero, so this replaces the drive's settings instead of
        // merging with them. The page starts at index 8, right behind the mode header.
        std::vector<uint8_t> list(
            platform::mmc::kModeHeaderLength + platform::mmc::kWriteParametersPageLength, 0);
        list[8] = platform::mmc::kModePageWriteParameters;
        // A mode page's length leaves out its first two bytes, the page code and this one.
        list[9] = uint8_t(platform::mmc::kWriteParametersPageLength - 2);
        list[10] = uint8_t((test ? 0x10 : 0) | type);
        // The multi-session field is the top two bits: 3 with track mode 4 gives 0xC4.
        list[11] = uint8_t(multiSession << 6 | trackMode);
        list[12] = blockType;
        Command command = Command::Make(platform::mmc::kModeSelect10);
        // The page format bit: the list holds pages laid out as the standard has them.
        command.block[1] = 0x10;
        command.Put16(7, uint16_t(list.size()));
        return Out(command, list);
    }
    Result Eject(bool load = false)
    {
        Command command = Command::Make(platform::mmc::kStartStopUnit);
        // Bit 1 moves the tray and bit 0 picks the way: 3 loads, 2 ejects.
        command.block[4] = load ? 0x03 : 0x02;
        return Send(command);
    }
    Result Lock(bool lock)
    {
        Command command = Command::Make(platform::mmc::kPreventAllowMediumRemoval);
        command.block[4] = lock ? 1 : 0;
        return Send(command);
    }
    Result DiscInformation(std::vector<uint8_t>& data)
    {
        return In(Command::Make(platform::mmc::kReadDiscInformation), data,
                  platform::mmc::kDiscInformationLength, 7);
    }
    Result TrackInformation(uint8_t type, uint32_t value, std::vector<uint8_t>& data)
    {
        Command command = Command::Make(platform::mmc::kReadTrackInformation);
        // Decides how the drive reads `value`: as an address, a track number or a session number.
        command.block[1] = type;
        command.Put32(2, value);
        return In(command, data, platform::mmc::kTrackInformationLength, 7);
    }
    Result Configuration(std::vector<uint8_t>& data, uint8_t request = 0, uint16_t start = 0)
    {
        Command command = Command::Make(platform::mmc::kGetConfiguration);
        command.block[1] = request;
        command.Put16(2, start);
        return In(command, data, 4096, 7);
    }
    Result Toc(uint8_t format, std::vector<uint8_t>& data, bool msf = false)
    {
        Command command = Command::Make(platform::mmc::kReadTocPmaAtip);
        command.block[1] = msf ? 0x02 : 0;
        command.block[2] = format;
        return In(command, data, 2048, 7);
    }
    Result SubChannel(uint8_t format, uint8_t track, std::vector<uint8_t>& data)
    {
        Command command = Command::Make(platform::mmc::kReadSubChannel);
        // Asks for the Q sub-channel data; without this bit only the header comes back.
        command.block[2] = 0x40;
        command.block[3] = format;
        command.block[6] = track;
        return In(command, data, platform::mmc::kSubChannelCodeLength, 7);
    }
    Result Structure(uint8_t format, std::vector<uint8_t>& data, uint8_t media = 0)
    {
        Command command = Command::Make(platform::mmc::kReadDiscStructure);
        command.block[1] = media;
        command.block[7] = format;
        // Room for the four-byte header and 2,048 bytes of structure. The length field starts at
        // byte 8 here, because byte 7 holds the format.
        return In(command, data, 4 + 2048, 8);
    }

private:
    // Borrowed, so the transport has to outlive this object.
    platform::scsi::Transport& fTransport;
};

// The reader starts at `at`, so a test can take several neighbouring fields one after another.
inline platform::BigEndianReader FieldsAt(const std::vector<uint8_t>& data, size_t at)
{
    platform::BigEndianReader reader(data);
    reader.Seek(at);
    return reader;
}

// A new reader for each call, so no position carries over: bytes 0, 0, 16, 0 give 4,096.
inline uint32_t Be32(const std::vector<uint8_t>& data, size_t at)
{
    return FieldsAt(data, at).U32();
}

inline uint16_t Be16(const std::vector<uint8_t>& data, size_t at)
{
    return FieldsAt(data, at).U16();
}
