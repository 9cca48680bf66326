#pragma once

#include <cstdint>
#include <string>

// Result codes of the program. They keep the values that stored files and peers know, so a code read
// back from a settings file or a log means the same thing on every system.
namespace platform {

constexpr int32_t FourCharCode(const char (&code)[5])
{
    return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// The four letters of a code made by FourCharCode, when all four are letters or digits; otherwise
// empty: the code is a plain number.
inline std::string FourCharText(int32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char(uint32_t(code) >> (24 - 8 * i) & 0xFF);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return {};
        text[size_t(i)] = c;
    }
    return text;
}

}  // namespace platform

constexpr int32_t kNoErr = 0;
// A service that the layer answering it has not supplied (yet).
constexpr int32_t kErrUnimplemented = -4;
// A drive refused a control request, or the medium has no table of contents.
constexpr int32_t kErrDriverControl = -17;
constexpr int32_t kErrDiskFull = -34;
constexpr int32_t kErrNoSuchVolume = -35;
constexpr int32_t kErrIO = -36;
constexpr int32_t kErrBadName = -37;
constexpr int32_t kErrFileNotOpen = -38;
constexpr int32_t kErrEndOfFile = -39;
constexpr int32_t kErrPosition = -40;
constexpr int32_t kErrTooManyFiles = -42;
constexpr int32_t kErrFileNotFound = -43;
constexpr int32_t kErrVolumeLockedHard = -44;
constexpr int32_t kErrFileLocked = -45;
constexpr int32_t kErrVolumeLocked = -46;
constexpr int32_t kErrFileBusy = -47;
constexpr int32_t kErrDuplicateName = -48;
constexpr int32_t kErrOpenForWrite = -49;
constexpr int32_t kErrParam = -50;
constexpr int32_t kErrBadFileRef = -51;
constexpr int32_t kErrPermission = -54;
// No drive answers: an empty drive handle, or a node that is not a drive.
constexpr int32_t kErrNoSuchDrive = -56;
constexpr int32_t kErrNotEnoughMemory = -108;
constexpr int32_t kErrFolderNotFound = -120;
constexpr int32_t kErrUserCanceled = -128;
constexpr int32_t kErrNotISOImage = -208;    // no ISO 9660 volume descriptor in any sector layout
constexpr int32_t kErrBadFileFormat = -208;  // a file whose format its reader cannot use
constexpr int32_t kErrResourceNotFound = -192;
constexpr int32_t kErrResourceMapDamaged = -199;
constexpr int32_t kErrThreadProtocol = -619;
constexpr int32_t kErrNotAFile = -1302;
constexpr int32_t kErrDifferentVolumes = -1303;
constexpr int32_t kErrFileTooLarge = -1309;
constexpr int32_t kErrEventNotHandled = -1708;
constexpr int32_t kErrSocketIO = -42883;
constexpr int32_t kErrSocketConnect = -42884;
constexpr int32_t kErrSocketBind = -42885;
constexpr int32_t kErrSocketSetup = -42886;
// Recorder sharing: a peer's error code that has no text of its own, a password the peer refused, a
// reply that breaks the protocol, a peer that stopped answering.
constexpr int32_t kErrSharingPeerError = -47121;
constexpr int32_t kErrSharingPasswordRefused = -47122;
constexpr int32_t kErrSharingUnexpectedReply = -47123;
constexpr int32_t kErrSharingTimeout = -47124;
// Service discovery: no daemon to browse with, or a service that could not be resolved.
constexpr int32_t kErrServiceBrowse = -65537;
constexpr int32_t kErrServiceResolve = -65538;
constexpr int32_t kErrPropertyListDamaged = 3840;
constexpr int32_t kErrKeyringNotAvailable = -25291;
constexpr int32_t kErrKeyringItemNotFound = -25300;
constexpr int32_t kErrNilPointer = platform::FourCharCode("nilP");
constexpr int32_t kErrAssertion = platform::FourCharCode("asrt");
constexpr int32_t kErrDigestUnavailable = platform::FourCharCode("Dgst");
constexpr int32_t kErrTXTRecordDamaged = platform::FourCharCode("TXTd");
constexpr int32_t kErrNoRecorder = platform::FourCharCode("nRec");
constexpr int32_t kErrVerifyMismatch = platform::FourCharCode("Vrfy");
constexpr int32_t kErrMediumTooSmall = platform::FourCharCode("Mdsz");
constexpr int32_t kErrDeviceMounted = platform::FourCharCode("Dmnt");
constexpr int32_t kErrAppleDoubleDamaged = platform::FourCharCode("ADbl");
constexpr int32_t kErrProjectDamaged = platform::FourCharCode("PrjD");
constexpr int32_t kErrOutputIsInput =
    platform::FourCharCode("OisI");  // writing it would destroy what is read
constexpr int32_t kErrNotADiscImage = platform::FourCharCode("NImg");
// A file (or disc) whose contents break its own format: its reader cannot go on with it.
constexpr int32_t kErrFileDamaged = platform::FourCharCode("Fdmg");
// What the disc would hold goes past a limit of its format (chapters in a title, points in a table).
constexpr int32_t kErrFormatLimit = platform::FourCharCode("FLim");
constexpr int32_t kErrUdfRevisionNotRead = platform::FourCharCode("Urev");
constexpr int32_t kErrNoLayerBreak = platform::FourCharCode("LBrk");  // no cell can start layer 1
// Drives: what a failed command's sense data stands for.
constexpr int32_t kErrDriveNotReady = platform::FourCharCode("DNrd");
constexpr int32_t kErrNoMedium = platform::FourCharCode("DNoM");
constexpr int32_t kErrDriveBusy = platform::FourCharCode("DBsy");  // still busy when the wait ended
constexpr int32_t kErrMediumChanged = platform::FourCharCode("DChg");
constexpr int32_t kErrDriveReadError = platform::FourCharCode("DRdE");
constexpr int32_t kErrDriveWriteError = platform::FourCharCode("DWrE");
constexpr int32_t kErrDriveHardware = platform::FourCharCode("DHwE");
constexpr int32_t kErrDriveRefused = platform::FourCharCode("DIll");  // an illegal request
constexpr int32_t kErrWriteAddress = platform::FourCharCode("DAdr");  // an address the medium does not take
constexpr int32_t kErrCommandSequence = platform::FourCharCode("DSeq");
constexpr int32_t kErrIncompatibleMedium = platform::FourCharCode("DInc");
constexpr int32_t kErrMediumWriteProtected = platform::FourCharCode("DWpr");
constexpr int32_t kErrBlankCheck = platform::FourCharCode("DBlk");
constexpr int32_t kErrCommandAborted = platform::FourCharCode("DAbt");
