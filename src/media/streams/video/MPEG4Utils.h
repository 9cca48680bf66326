#pragma once

#include "core/BitIO.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Headers of MPEG-4 Part 2 visual elementary streams: read to describe a stream (size, aspect,
// interlacing, frame timing), written to store one in a movie file. The records keep the syntax
// elements under the standard's names, each as a 32-bit value. Every read stays inside the bytes given:
// past them the bit reader yields zeros, so a header cut short reads as zeros rather than as memory.

constexpr uint32_t kMPEG4VisualObjectSequenceStartCode = 0x000001B0;
constexpr uint32_t kMPEG4GroupOfVOPStartCode = 0x000001B3;
constexpr uint32_t kMPEG4VisualObjectStartCode = 0x000001B5;
constexpr uint32_t kMPEG4VOPStartCode = 0x000001B6;
constexpr uint32_t kMPEG4VideoObjectStartCode = 0x00000100;       // 0x100 to 0x11F
constexpr uint32_t kMPEG4VideoObjectLayerStartCode = 0x00000120;  // 0x120 to 0x12F
constexpr uint32_t kMPEG4ShortVideoStartMarker = 0x20;            // 22 bits

// ParseMPEG4 found no video object layer.
constexpr int32_t kErrNoMPEG4Layer = -208;

// video_object_layer_shape
enum : uint32_t { kShapeRectangular = 0, kShapeBinary = 1, kShapeBinaryOnly = 2, kShapeGrayscale = 3 };
// sprite_enable
enum : uint32_t { kSpriteNone = 0, kSpriteStatic = 1, kSpriteGMC = 2 };
// vop_coding_type
enum : uint32_t { kVOPTypeI = 0, kVOPTypeP = 1, kVOPTypeB = 2, kVOPTypeS = 3 };

struct VOInfo {
    uint32_t is_visual_object_identifier = 0;
    uint32_t visual_object_verid = 1;
    uint32_t visual_object_priority = 4;
    uint32_t visual_object_type = 0;
    uint32_t video_signal_type = 0;
    uint32_t video_format = 5;
    uint32_t video_range = 0;
    uint32_t colour_description = 0;
    uint32_t colour_primaries = 1;
    uint32_t transfer_characteristics = 1;
    uint32_t matrix_coefficients = 1;
};

struct GOVInfo {
    uint32_t time_code_hours = 0;
    uint32_t time_code_minutes = 0;
    uint32_t time_code_seconds = 0;
    uint32_t closed_gov = 0;
    uint32_t broken_link = 0;
};

struct VOPComplexityEstimation {
    // define_vop_complexity_estimation_header
    uint32_t estimation_method = 0;
    uint32_t shape_complexity_estimation_disable = 0;
    uint32_t opaque = 0;
    uint32_t transparent = 0;
    uint32_t intra_cae = 0;
    uint32_t inter_cae = 0;
    uint32_t no_update = 0;
    uint32_t upsampling = 0;
    uint32_t texture_complexity_estimation_set_1_disable = 0;
    uint32_t intra_blocks = 0;
    uint32_t inter_blocks = 0;
    uint32_t inter4v_blocks = 0;
    uint32_t not_coded_blocks = 0;
    uint32_t texture_complexity_estimation_set_2_disable = 0;
    uint32_t dct_coefs = 0;
    uint32_t dct_lines = 0;
    uint32_t vlc_symbols = 0;
    uint32_t vlc_bits = 0;
    uint32_t motion_compensation_complexity_disable = 0;
    uint32_t apm = 0;
    uint32_t npm = 0;
    uint32_t interpolate_mc_q = 0;
    uint32_t forw_back_mc_q = 0;
    uint32_t halfpel2 = 0;
    uint32_t halfpel4 = 0;
    uint32_t version2_complexity_estimation_disable = 0;
    uint32_t sadct = 0;
    uint32_t quarterpel = 0;
    // The values of a VOP header, in the order of the flags above.
    uint32_t dcecs_opaque = 0;
    uint32_t dcecs_transparent = 0;
    uint32_t dcecs_intra_cae = 0;
    uint32_t dcecs_inter_cae = 0;
    uint32_t dcecs_no_update = 0;
    uint32_t dcecs_upsampling = 0;
    uint32_t dcecs_intra_blocks = 0;
    uint32_t dcecs_inter_blocks = 0;
    uint32_t dcecs_inter4v_blocks = 0;
    uint32_t dcecs_not_coded_blocks = 0;
    uint32_t dcecs_dct_coefs = 0;
    uint32_t dcecs_dct_lines = 0;
    uint32_t dcecs_vlc_symbols = 0;
    uint32_t dcecs_vlc_bits = 0;
    uint32_t dcecs_apm = 0;
    uint32_t dcecs_npm = 0;
    uint32_t dcecs_interpolate_mc_q = 0;
    uint32_t dcecs_forw_back_mc_q = 0;
    uint32_t dcecs_halfpel2 = 0;
    uint32_t dcecs_halfpel4 = 0;
    uint32_t dcecs_sadct = 0;
    uint32_t dcecs_quarterpel = 0;
};

using QuantizerMatrix = std::array<uint32_t, 64>;
constexpr int kMaxAuxComponents = 3;

struct VOLInfo {
    uint32_t random_accessible_vol = 0;
    uint32_t video_object_type_indication = 0;
    uint32_t is_object_layer_identifier = 0;
    uint32_t video_object_layer_verid = 1;
    uint32_t video_object_layer_priority = 0;
    uint32_t aspect_ratio_info = 0;
    uint32_t par_width = 0;
    uint32_t par_height = 0;
    uint32_t vol_control_parameters = 0;
    uint32_t chroma_format = 0;
    uint32_t low_delay = 0;
    uint32_t vbv_parameters = 0;
    uint32_t first_half_bit_rate = 0;
    uint32_t latter_half_bit_rate = 0;
    uint32_t first_half_vbv_buffer_size = 0;
    uint32_t latter_half_vbv_buffer_size = 0;
    uint32_t first_half_vbv_occupancy = 0;
    uint32_t latter_half_vbv_occupancy = 0;
    uint32_t video_object_layer_shape = 0;
    uint32_t video_object_layer_shape_extension = 0;
    uint32_t vop_time_increment_resolution = 0;
    uint32_t fixed_vop_rate = 0;
    uint32_t fixed_vop_time_increment = 0;
    uint32_t video_object_layer_width = 0;
    uint32_t video_object_layer_height = 0;
    uint32_t interlaced = 0;
    uint32_t obmc_disable = 0;
    uint32_t sprite_enable = 0;
    uint32_t sprite_width = 0;
    uint32_t sprite_height = 0;
    uint32_t sprite_left_coordinate = 0;
    uint32_t sprite_top_coordinate = 0;
    uint32_t no_of_sprite_warping_points = 0;
    uint32_t sprite_warping_accuracy = 0;
    uint32_t sprite_brightness_change = 0;
    uint32_t low_latency_sprite_enable = 0;
    uint32_t sadct_disable = 0;
    uint32_t not_8_bit = 0;
    uint32_t quant_precision = 5;
    uint32_t bits_per_pixel = 8;
    uint32_t no_gray_quant_update = 0;
    uint32_t composition_method = 0;
    uint32_t linear_composition = 0;
    uint32_t quant_type = 0;
    uint32_t load_intra_quant_mat = 0;
    QuantizerMatrix intra_quant_mat{};
    uint32_t load_nonintra_quant_mat = 0;
    QuantizerMatrix nonintra_quant_mat{};
    std::array<uint32_t, kMaxAuxComponents> load_intra_quant_mat_grayscale{};
    std::array<QuantizerMatrix, kMaxAuxComponents> intra_quant_mat_grayscale{};
    std::array<uint32_t, kMaxAuxComponents> load_nonintra_quant_mat_grayscale{};
    std::array<QuantizerMatrix, kMaxAuxComponents> nonintra_quant_mat_grayscale{};
    uint32_t quarter_sample = 0;
    uint32_t complexity_estimation_disable = 1;
    VOPComplexityEstimation complexity;
    uint32_t resync_marker_disable = 0;
    uint32_t data_partitioned = 0;
    uint32_t reversible_vlc = 0;
    uint32_t newpred_enable = 0;
    uint32_t requested_upstream_message_type = 0;
    uint32_t newpred_segment_type = 0;
    uint32_t reduced_resolution_vop_enable = 0;
    uint32_t scalability = 0;
    uint32_t hierarchy_type = 0;
    uint32_t ref_layer_id = 0;
    uint32_t ref_layer_sampling_direc = 0;
    uint32_t hor_sampling_factor_n = 0;
    uint32_t hor_sampling_factor_m = 0;
    uint32_t vert_sampling_factor_n = 0;
    uint32_t vert_sampling_factor_m = 0;
    uint32_t enhancement_type = 0;
    uint32_t use_ref_shape = 0;
    uint32_t use_ref_texture = 0;
    uint32_t shape_hor_sampling_factor_n = 0;
    uint32_t shape_hor_sampling_factor_m = 0;
    uint32_t shape_vert_sampling_factor_n = 0;
    uint32_t shape_vert_sampling_factor_m = 0;

    // Derived values.
    int64_t BitRate() const { return int64_t((first_half_bit_rate << 15) | latter_half_bit_rate) * 400; }
    int64_t VBVBufferSize() const
    {
        return int64_t((first_half_vbv_buffer_size << 3) | latter_half_vbv_buffer_size) * 2048;
    }
    int64_t VBVOccupancy() const
    {
        return int64_t((first_half_vbv_occupancy << 15) | latter_half_vbv_occupancy) * 8;
    }
    int32_t AuxComponentCount() const;
    // Bits of vop_time_increment and fixed_vop_time_increment: those of the resolution minus 1, at least 1.
    int32_t TimeIncrementBits() const;
};

struct VOPInfo {
    uint32_t vop_coding_type = 0;
    uint32_t modulo_time_base = 0;  // the count of its one-bits
    uint32_t vop_time_increment = 0;
    uint32_t vop_coded = 0;
    uint32_t vop_id = 0;
    uint32_t vop_id_for_prediction_indication = 0;
    uint32_t vop_id_for_prediction = 0;
    uint32_t vop_rounding_type = 0;
    uint32_t vop_reduced_resolution = 0;
    uint32_t vop_width = 0;
    uint32_t vop_height = 0;
    uint32_t vop_horizontal_mc_spatial_ref = 0;
    uint32_t vop_vertical_mc_spatial_ref = 0;
    uint32_t background_composition = 0;
    uint32_t change_conv_ratio_disable = 0;
    uint32_t vop_constant_alpha = 0;
    uint32_t vop_constant_alpha_value = 0;
    uint32_t intra_dc_vlc_thr = 0;
    uint32_t top_field_first = 0;
    uint32_t alternate_vertical_scan_flag = 0;
};

struct MPEG4Info {
    MPEG4Info() { Reset(); }
    void Reset();

    static constexpr uint32_t kProfileKnown = 0x01;
    static constexpr uint32_t kVisualObjectKnown = 0x02;
    static constexpr uint32_t kLayerKnown = 0x04;
    static constexpr uint32_t kGOVSeen = 0x08;
    static constexpr uint32_t kVOPParsed = 0x10;

    uint32_t mFlags = 0;
    uint32_t mProfileLevel = 0;
    VOInfo mVisualObject;
    bool mShortHeader = false;
    uint32_t mVOLID = 0;
    VOLInfo mVOL;
    GOVInfo mGOV;
    VOPInfo mVOP;
    VOPComplexityEstimation mVOPComplexity;  // the values of the last VOP
    double mPixelAspect = 0;
    int32_t mVOPCount = 0;
    int64_t mTimeStamp = 0;
    int32_t mFrameDuration = 0;
    std::array<int64_t, 4> mIncrementHistory{};  // newest first; -1 unset
};

struct MPEG4Utils {
    static bool IsMPEG4Codec(uint32_t fourCC);
    // 0 when a video object layer is known afterwards, else kErrNoMPEG4Layer.
    static int32_t ParseMPEG4(const uint8_t* data, int64_t length, MPEG4Info& info);
    static int32_t ParseMPEG4(std::span<const uint8_t> data, MPEG4Info& info)
    {
        return ParseMPEG4(data.data(), int64_t(data.size()), info);
    }

    // Readers of one header each, positioned behind its start code; each ends byte-aligned.
    static void GetVisualObjectInfo(BitIO& io, VOInfo& vo);
    static void GetGOVInfo(BitIO& io, GOVInfo& gov);
    static void GetVideoLayerInfo(BitIO& io, VOLInfo& vol);
    // Only with a known layer; answers whether the header was read.
    static bool GetVOPInfo(BitIO& io, MPEG4Info& info);
    static void DefineVOPComplexityEstimation(BitIO& io, VOPComplexityEstimation& ce);
    static void ReadVOPComplexityEstimation(BitIO& io, uint32_t vopCodingType, VOPComplexityEstimation& ce);
    static void LoadQuantizerMatrix(BitIO& io, QuantizerMatrix& matrix);

    // The writers end with PadBits and answer the bytes written.
    static int32_t WriteVisualObjectInfo(BitIO& io, const VOInfo& vo);
    static int32_t WriteVideoLayerInfo(BitIO& io, const VOLInfo& vol);
    static void WriteVOPComplexityEstimationDef(BitIO& io, const VOPComplexityEstimation& ce);
    // A 0 bit, then 1 bits to the next byte boundary (a whole 0x7F when already aligned).
    static void PadBits(BitIO& io);

    static double GetPixelAspectRatio(const VOLInfo& vol);
    static bool IsPAL(const MPEG4Info& info);
    static void UpdateTimeStamps(MPEG4Info& info);
    static int64_t GetWrapAroundDiff(int64_t& difference, int64_t modulus);

    // The 4-byte expandable size of a systems descriptor, most significant byte first.
    static uint32_t EncodeTagLength(uint32_t length);
    // -1 when the size does not end within min(available, 4) bytes.
    static int32_t GetTagLength(const uint8_t* bytes, int64_t available, int32_t& used);

    // Rewrites the first VOP's time increment as time mod resolution and drops its modulo_time_base
    // seconds; false without a VOP or with 4 or more of them.
    static bool PatchMPEG4TimeStamp(uint8_t* data, int64_t count, uint32_t resolution, int64_t time);

    // An 'mp4v' image description followed by its 'esds' atom; empty without a known layer.
    static std::vector<uint8_t> CreateImageDescription(const MPEG4Info& info, uint32_t codecType,
                                                       uint32_t vendor, const std::string& name);
};
