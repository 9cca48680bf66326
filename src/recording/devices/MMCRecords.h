#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The big-endian records that drives answer, read and written field by field. Each Read takes the
// bytes the drive sent (a short answer leaves the missing fields 0) and each Write gives the bytes of
// the record as the drive lays them out.

// READ DISC INFORMATION, data type 000b.
struct tDiscInformationBlockBE {
    uint16_t fLength = 0;  // of the bytes after this field
    uint8_t fStatus = 0;   // erasable (bit 4), last session state (bits 3-2), disc status (bits 1-0)
    uint8_t fFirstTrack = 0;
    uint8_t fSessionsLSB = 0;
    uint8_t fFirstTrackLastSessionLSB = 0;
    uint8_t fLastTrackLastSessionLSB = 0;
    uint8_t fFlags = 0;  // DID_V, DBC_V, URU, DAC_V, legacy, BG format status
    uint8_t fDiscType = 0;
    uint8_t fSessionsMSB = 0;
    uint8_t fFirstTrackLastSessionMSB = 0;
    uint8_t fLastTrackLastSessionMSB = 0;
    uint32_t fDiscIdentification = 0;
    uint32_t fLastSessionLeadInStart = 0;
    uint32_t fLastPossibleLeadOutStart = 0;
    std::array<uint8_t, 8> fDiscBarCode{};
    uint8_t fDiscApplicationCode = 0;
    uint8_t fOPCTables = 0;

    uint8_t DiscStatus() const { return fStatus & 0x03; }
    uint8_t LastSessionState() const { return (fStatus >> 2) & 0x03; }
    bool IsErasable() const { return (fStatus & 0x10) != 0; }
    uint16_t Sessions() const { return uint16_t((fSessionsMSB << 8) | fSessionsLSB); }
    uint16_t LastTrackInLastSession() const
    {
        return uint16_t((fLastTrackLastSessionMSB << 8) | fLastTrackLastSessionLSB);
    }

    void Read(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Write() const;
};

// READ TRACK INFORMATION.
struct tTrackInformationBlockBE {
    uint16_t fLength = 0;
    uint8_t fTrackLSB = 0;
    uint8_t fSessionLSB = 0;
    uint8_t fLayerJump = 0;   // byte 4: LJRS
    uint8_t fTrackFlags = 0;  // damage (bit 5), copy (bit 4), track mode (bits 3-0)
    uint8_t fDataFlags = 0;   // RT (bit 7), blank (bit 6), packet (bit 5), FP (bit 4), data mode (bits 3-0)
    uint8_t fValidFlags = 0;  // LRA_V (bit 1), NWA_V (bit 0)
    uint32_t fTrackStart = 0;
    uint32_t fNextWritableAddress = 0;
    uint32_t fFreeBlocks = 0;
    uint32_t fFixedPacketSize = 0;
    uint32_t fTrackSize = 0;
    uint32_t fLastRecordedAddress = 0;
    uint8_t fTrackMSB = 0;
    uint8_t fSessionMSB = 0;
    uint32_t fReadCompatibilityLBA = 0;
    uint32_t fNextLayerJumpAddress = 0;
    uint32_t fLastLayerJumpAddress = 0;

    uint16_t Track() const { return uint16_t((fTrackMSB << 8) | fTrackLSB); }
    uint16_t Session() const { return uint16_t((fSessionMSB << 8) | fSessionLSB); }
    bool IsBlank() const { return (fDataFlags & 0x40) != 0; }
    bool IsReserved() const { return (fDataFlags & 0x80) != 0; }
    bool HasNextWritableAddress() const { return (fValidFlags & 0x01) != 0; }

    void Read(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Write() const;
};

// The Profile List feature (feature 0) of GET CONFIGURATION.
struct tProfileListBE {
    struct Profile {
        uint16_t fNumber = 0;
        bool fCurrent = false;
    };
    uint16_t fFeatureCode = 0;
    uint8_t fFlags = 0;
    uint8_t fAdditionalLength = 0;
    std::vector<Profile> fProfiles;

    bool HasProfile(uint16_t profile) const;
    // The profile marked current; 0 when none is.
    uint16_t CurrentProfile() const;

    void Read(std::span<const uint8_t> bytes);  // from the feature header on
    std::vector<uint8_t> Write() const;
};

// The CD Capabilities and Mechanical Status mode page (2Ah), from its page code on.
struct tCDCapabilitiesAndStatusPageBE {
    uint8_t fPageCode = 0;
    uint8_t fPageLength = 0;
    uint8_t fReadCaps = 0;   // DVD-RAM (5), DVD-R (4), DVD-ROM (3), method 2 (2), CD-RW (1), CD-R (0)
    uint8_t fWriteCaps = 0;  // DVD-RAM (5), DVD-R (4), test write (2), CD-RW (1), CD-R (0)
    uint8_t fCaps4 = 0;      // buffer underrun protection (7), multisession (6), mode 2 form 2 (5) ...
    uint8_t fCaps5 = 0;      // read bar code (7), UPC (6), ISRC (5), C2 (4), ... CD-DA accurate (1)
    uint8_t fCaps6 = 0;  // loading mechanism (7-5), eject (3), prevent jumper (2), lock state (1), lock (0)
    uint8_t fCaps7 = 0;
    uint16_t fMaxReadSpeed = 0;  // kB/s
    uint16_t fVolumeLevels = 0;
    uint16_t fBufferSize = 0;  // kB
    uint16_t fCurrentReadSpeed = 0;
    uint8_t fCaps17 = 0;
    uint16_t fMaxWriteSpeed = 0;
    uint16_t fCurrentWriteSpeed = 0;
    uint16_t fCopyManagementRevision = 0;
    uint8_t fRotationControl = 0;
    uint16_t fCurrentWriteSpeedSelected = 0;
    std::vector<uint16_t> fWriteSpeeds;  // kB/s, from the descriptors

    bool CanTestWrite() const { return (fWriteCaps & 0x04) != 0; }
    bool HasBurnProof() const { return (fCaps4 & 0x80) != 0; }
    bool CanEject() const { return (fCaps6 & 0x08) != 0; }

    void Read(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Write() const;
};

// READ DVD STRUCTURE format 00h: the physical format information of one layer, with its header.
struct tDVDStructurePhysicalDataBE {
    uint16_t fLength = 0;
    uint8_t fBookType = 0;  // bits 7-4 of byte 0: 0 DVD-ROM, 1 DVD-RAM, 2 DVD-R, 3 DVD-RW, 9 DVD+RW, 10 DVD+R
    uint8_t fPartVersion = 0;  // bits 3-0 of byte 0
    uint8_t fDiscSize = 0;     // bits 7-4 of byte 1
    uint8_t fMaximumRate = 0;  // bits 3-0 of byte 1
    uint8_t fLayers = 0;       // bits 6-5 of byte 2, plus one
    bool fOppositeTrackPath = false;
    uint8_t fLayerType = 0;               // bits 3-0 of byte 2
    uint8_t fDensity = 0;                 // byte 3
    uint32_t fStartPSN = 0;               // bytes 5-7
    uint32_t fEndPSN = 0;                 // bytes 9-11
    uint32_t fEndPSNLayer0 = 0;           // bytes 13-15
    bool fBCA = false;                    // bit 7 of byte 16
    std::vector<uint8_t> fMediaSpecific;  // bytes 17 to the end

    static constexpr size_t kLength = 2052;
    // Sectors of layer 0 of a dual-layer disc of the parallel track path, else 0.
    uint64_t Layer0Sectors() const;
    void Read(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Write() const;
};

// READ DISC STRUCTURE for BD, format 00h: the disc information, with its header.
struct tBDStructurePhysicalDataBE {
    uint16_t fLength = 0;
    std::vector<uint8_t> fUnits;  // the disc information units, 64 bytes each

    static constexpr size_t kLength = 4100;
    // "DI" units: the disc type of the first ("BDO", "BDW", "BDR"), empty without one.
    std::array<char, 3> DiscTypeIdentifier() const;
    uint8_t Layers() const;  // from the first unit's layer count; 0 without one
    void Read(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Write() const;
};
