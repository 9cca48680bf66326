#pragma once

#include "core/BitIO.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Headers of H.264 (ISO/IEC 14496-10) video: parameter sets, slice headers and picture timing are read
// from Annex B byte streams to describe a recording (size, aspect, frame timing, a presentation clock),
// and parameter sets are written back to build the decoder configuration record ('avcC') of a movie
// file. The records keep the syntax elements under the standard's names, each as a 32-bit value.
// Every read stays inside the bytes given, and every list count read from the stream is bounded both by
// the record's arrays and by the bytes held: a damaged count never runs a loop past the data.

// ParseAVC has not seen both a sequence and a picture parameter set.
constexpr int32_t kErrNoAVCParameterSets = -208;

// nal_unit_type
enum : int32_t {
    kAVCNalSlice = 1,
    kAVCNalPartitionA = 2,
    kAVCNalPartitionB = 3,
    kAVCNalPartitionC = 4,
    kAVCNalIDRSlice = 5,
    kAVCNalSEI = 6,
    kAVCNalSequenceParameters = 7,
    kAVCNalPictureParameters = 8,
    kAVCNalAccessUnitDelimiter = 9,
    kAVCNalEndOfSequence = 10,
    kAVCNalEndOfStream = 11,
    kAVCNalFiller = 12,
};

// slice_type, reduced modulo 5
enum : int32_t { kAVCSliceP = 0, kAVCSliceB = 1, kAVCSliceI = 2, kAVCSliceSP = 3, kAVCSliceSI = 4 };

constexpr int kAVCMaxCpbCount = 32;
constexpr int kAVCMaxRefFrameOffsets = 256;
constexpr int kAVCMaxSliceGroups = 8;
constexpr int kAVCPictureSlots = 8;
// Six 4x4 lists, then two 8x8 lists (six with 4:4:4 chroma).
constexpr int kAVCScalingLists = 12;
constexpr int kAVCScalingLists4x4 = 6;
constexpr int kAVCScalingLists8x8 = kAVCScalingLists - kAVCScalingLists4x4;
constexpr int32_t kAVCNoOrder = INT32_MIN;

struct AVCHrdParameters {
    int32_t cpb_cnt_minus1 = 0;
    int32_t bit_rate_scale = 0;
    int32_t cpb_size_scale = 0;
    std::array<int32_t, kAVCMaxCpbCount> bit_rate_value_minus1{};
    std::array<int32_t, kAVCMaxCpbCount> cpb_size_value_minus1{};
    std::array<int32_t, kAVCMaxCpbCount> cbr_flag{};
    int32_t initial_cpb_removal_delay_length_minus1 = 0;
    int32_t cpb_removal_delay_length_minus1 = 0;
    int32_t dpb_output_delay_length_minus1 = 0;
    int32_t time_offset_length = 0;
};

struct AVCVuiParameters {
    int32_t aspect_ratio_info_present_flag = 0;
    int32_t aspect_ratio_idc = 0;
    int32_t sar_width = 0;
    int32_t sar_height = 0;
    int32_t overscan_info_present_flag = 0;
    int32_t overscan_appropriate_flag = 0;
    int32_t video_signal_type_present_flag = 0;
    int32_t video_format = 0;
    int32_t video_full_range_flag = 0;
    int32_t colour_description_present_flag = 0;
    int32_t colour_primaries = 0;
    int32_t transfer_characteristics = 0;
    int32_t matrix_coefficients = 0;
    int32_t chroma_loc_info_present_flag = 0;
    int32_t chroma_sample_loc_type_top_field = 0;
    int32_t chroma_sample_loc_type_bottom_field = 0;
    int32_t timing_info_present_flag = 0;
    int32_t num_units_in_tick = 0;
    int32_t time_scale = 0;
    int32_t fixed_frame_rate_flag = 0;
    int32_t nal_hrd_parameters_present_flag = 0;
    AVCHrdParameters nal_hrd;
    int32_t vcl_hrd_parameters_present_flag = 0;
    AVCHrdParameters vcl_hrd;
    int32_t low_delay_hrd_flag = 0;
    int32_t pic_struct_present_flag = 0;
    int32_t bitstream_restriction_flag = 0;
    int32_t motion_vectors_over_pic_boundaries_flag = 0;
    int32_t max_bytes_per_pic_denom = 0;
    int32_t max_bits_per_mb_denom = 0;
    int32_t log2_max_mv_length_horizontal = 0;
    int32_t log2_max_mv_length_vertical = 0;
    int32_t max_num_reorder_frames = 0;
    int32_t max_dec_frame_buffering = 0;
};

// The scaling lists of a parameter set, in raster order. A list coded as "use the default matrix"
// keeps that, so that it is written back with the same meaning.
struct AVCScalingMatrix {
    std::array<int32_t, kAVCScalingLists> scaling_list_present_flag{};
    std::array<int32_t, kAVCScalingLists> use_default_scaling_matrix_flag{};
    std::array<std::array<int32_t, 16>, kAVCScalingLists4x4> list4x4{};
    std::array<std::array<int32_t, 64>, kAVCScalingLists8x8> list8x8{};
};

struct AVCSequenceParameters {
    int32_t profile_idc = 0;
    int32_t constraint_flags = 0;  // the byte of constraint_set0_flag to reserved_zero_2bits
    int32_t level_idc = 0;
    int32_t seq_parameter_set_id = 0;
    int32_t chroma_format_idc = 1;
    int32_t separate_colour_plane_flag = 0;
    int32_t bit_depth_luma_minus8 = 0;
    int32_t bit_depth_chroma_minus8 = 0;
    int32_t qpprime_y_zero_transform_bypass_flag = 0;
    int32_t seq_scaling_matrix_present_flag = 0;
    AVCScalingMatrix scaling;
    int32_t log2_max_frame_num_minus4 = 0;
    int32_t pic_order_cnt_type = 0;
    int32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    int32_t delta_pic_order_always_zero_flag = 0;
    int32_t offset_for_non_ref_pic = 0;
    int32_t offset_for_top_to_bottom_field = 0;
    int32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    std::array<int32_t, kAVCMaxRefFrameOffsets> offset_for_ref_frame{};
    int32_t max_num_ref_frames = 0;
    int32_t gaps_in_frame_num_value_allowed_flag = 0;
    int32_t pic_width_in_mbs_minus1 = 0;
    int32_t pic_height_in_map_units_minus1 = 0;
    int32_t frame_mbs_only_flag = 0;
    int32_t mb_adaptive_frame_field_flag = 0;
    int32_t direct_8x8_inference_flag = 0;
    int32_t frame_cropping_flag = 0;
    int32_t frame_crop_left_offset = 0;
    int32_t frame_crop_right_offset = 0;
    int32_t frame_crop_top_offset = 0;
    int32_t frame_crop_bottom_offset = 0;
    int32_t vui_parameters_present_flag = 0;
    AVCVuiParameters vui;
};

struct AVCPictureParameters {
    int32_t valid = 0;
    int32_t pic_parameter_set_id = 0;
    int32_t seq_parameter_set_id = 0;
    int32_t entropy_coding_mode_flag = 0;
    int32_t bottom_field_pic_order_in_frame_present_flag = 0;
    int32_t num_slice_groups_minus1 = 0;
    int32_t slice_group_map_type = 0;
    std::array<int32_t, kAVCMaxSliceGroups> run_length_minus1{};
    std::array<int32_t, kAVCMaxSliceGroups> top_left{};
    std::array<int32_t, kAVCMaxSliceGroups> bottom_right{};
    int32_t slice_group_change_direction_flag = 0;
    int32_t slice_group_change_rate_minus1 = 0;
    int32_t pic_size_in_map_units_minus1 = 0;
    int32_t num_ref_idx_l0_default_active_minus1 = 0;
    int32_t num_ref_idx_l1_default_active_minus1 = 0;
    int32_t weighted_pred_flag = 0;
    int32_t weighted_bipred_idc = 0;
    int32_t pic_init_qp_minus26 = 0;
    int32_t pic_init_qs_minus26 = 0;
    int32_t chroma_qp_index_offset = 0;
    int32_t deblocking_filter_control_present_flag = 0;
    int32_t constrained_intra_pred_flag = 0;
    int32_t redundant_pic_cnt_present_flag = 0;
    int32_t extension_present = 0;  // the set went on past redundant_pic_cnt_present_flag
    int32_t transform_8x8_mode_flag = 0;
    int32_t pic_scaling_matrix_present_flag = 0;
    AVCScalingMatrix scaling;
    int32_t second_chroma_qp_index_offset = 0;
};

struct AVCSliceHeader {
    int32_t first_mb_in_slice = 0;
    int32_t slice_type = 0;           // 0 to 4
    int32_t slice_type_all_same = 0;  // the coded slice_type was above 4
    int32_t pic_parameter_set_id = 0;
    int32_t frame_num = 0;
    int32_t field_pic_flag = 0;
    int32_t bottom_field_flag = 0;
    int32_t idr_pic_id = 0;
    int32_t pic_order_cnt_lsb = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    std::array<int32_t, 2> delta_pic_order_cnt{};
    int32_t redundant_pic_cnt = 0;
    int32_t direct_spatial_mv_pred_flag = 0;
};

struct AVCClockTimestamp {
    int32_t clock_timestamp_flag = 0;
    int32_t ct_type = 0;
    int32_t nuit_field_based_flag = 0;
    int32_t counting_type = 0;
    int32_t full_timestamp_flag = 0;
    int32_t discontinuity_flag = 0;
    int32_t cnt_dropped_flag = 0;
    int32_t n_frames = 0;
    int32_t seconds_flag = 0;
    int32_t seconds_value = 0;
    int32_t minutes_flag = 0;
    int32_t minutes_value = 0;
    int32_t hours_flag = 0;
    int32_t hours_value = 0;
    int32_t time_offset = 0;
};

struct AVCPictureTiming {
    int32_t cpb_removal_delay = 0;
    int32_t dpb_output_delay = 0;
    int32_t pic_struct = 0;
    std::array<AVCClockTimestamp, 3> clock{};
};

struct AVCInfo {
    AVCInfo() { Reset(); }
    void Reset();

    static constexpr int32_t kSequenceParsed = 0x01;
    static constexpr int32_t kPictureParsed = 0x02;
    static constexpr int32_t kSliceParsed = 0x04;
    static constexpr int32_t kDelimiterSeen = 0x08;
    static constexpr int32_t kTimingValid = 0x10;  // the last SEI held a readable picture timing message

    int32_t mFlags = 0;
    int32_t mNalHeader = 0;  // of the last slice
    int32_t mSEIPayloadType = 0;
    int32_t mPrimaryPicType = 0;
    AVCSequenceParameters mSPS;
    std::array<AVCPictureParameters, kAVCPictureSlots> mPPS{};
    AVCSliceHeader mSlice;
    AVCPictureTiming mTiming;

    // Derived values.
    int32_t mWidth = 0;  // cropped; 1088 lines count as 1080
    int32_t mHeight = 0;
    double mPixelAspect = 0;    // height / width of a displayed pixel
    double mFrameDuration = 0;  // 90 kHz ticks
    double mClock = 0;          // presentation time of the last picture, 90 kHz ticks
    int32_t mPictureCount = 0;
    std::array<int64_t, 4> mOrderHistory{};  // picture order values, newest first; kAVCNoOrder unset
};

struct AVCUtils {
    // 0 when both a sequence and a picture parameter set have been parsed (now or before), else
    // kErrNoAVCParameterSets. Units that begin too near the end to be whole stop the scan.
    static int32_t ParseAVC(const uint8_t* bytes, int64_t length, AVCInfo& info);
    static int32_t ParseAVC(std::span<const uint8_t> bytes, AVCInfo& info)
    {
        return ParseAVC(bytes.data(), int64_t(bytes.size()), info);
    }

    // Parse the NAL unit whose payload starts at the reader's byte position (after the NAL header byte):
    // the emulation prevention bytes are removed from a copy first. A slice takes its NAL type from
    // info.mNalHeader.
    static bool GetSequenceParameters(BitIO& io, AVCInfo& info);
    static bool GetPictureParameters(BitIO& io, AVCInfo& info);
    static bool GetSliceInfo(BitIO& io, AVCInfo& info);
    static bool GetSupplementaryInfo(BitIO& io, AVCInfo& info);

    // Readers of raw byte sequence payloads, without emulation prevention bytes.
    static bool GetSequenceParametersRBSP(BitIO& io, AVCInfo& info);
    static bool GetPictureParametersRBSP(BitIO& io, AVCInfo& info);
    static bool GetSliceInfoRBSP(BitIO& io, AVCInfo& info);
    static bool GetPictureTimingRBSP(BitIO& io, AVCInfo& info);
    static void GetVuiParametersRBSP(BitIO& io, AVCVuiParameters& vui);
    static void GetHrdParametersRBSP(BitIO& io, AVCHrdParameters& hrd);
    // One list of 16 or 64 values in raster order; answers use_default_scaling_matrix_flag.
    static bool ReadScalingListRBSP(BitIO& io, std::span<int32_t> list);

    // The writers mirror the readers. A count beyond the record's arrays is written as the arrays' size.
    // The parameter set writers end with PadBits and answer the bytes written (0 when they did not fit).
    static int32_t WriteSequenceParametersRBSP(BitIO& io, const AVCInfo& info);
    // An empty slot or one outside 0-7 writes slot 0.
    static int32_t WritePictureParametersRBSP(BitIO& io, const AVCInfo& info, int32_t slot);
    static void WriteVuiParametersRBSP(BitIO& io, const AVCVuiParameters& vui);
    static void WriteHrdParametersRBSP(BitIO& io, const AVCHrdParameters& hrd);
    static void WriteScalingListRBSP(BitIO& io, std::span<const int32_t> list, bool useDefault);
    // A 1 bit, then 0 bits to the next byte boundary (a whole 0x80 when already aligned).
    static void PadBits(BitIO& io);

    // The AVCDecoderConfigurationRecord of the parsed parameter sets: bytes written, 0 without both
    // sets or when `size` is below 512 or too small for the record.
    static int32_t AVCInfoToAVCConfiguration(const AVCInfo& info, uint8_t* out, int32_t size);
    static std::vector<uint8_t> AVCInfoToAVCConfiguration(const AVCInfo& info);
    // The parameter sets of a record as Annex B units; 0 on any inconsistency. The rest of `out` becomes
    // a filler-data unit of 0xFF bytes (zeros where one does not fit), so that the stream can be parsed
    // whole.
    static int32_t AVCConfigurationToES(const uint8_t* avcC, int32_t length, uint8_t* out, int32_t size);
    // The Annex B units of `annexB` that a movie sample keeps (slices, delimiters and timing SEI), each
    // behind its 4-byte length. `out` may be `annexB` itself. Answers the output length, 0 when the
    // input does not begin with a start code or the output would not fit.
    static int64_t H264toAVC(const uint8_t* annexB, int64_t length, uint8_t* out, int64_t capacity);

    // The slice type (0-4) of a slice payload, with its first_mb_in_slice; reads the first 32 bits only.
    static int32_t GetSliceType(const uint8_t* bytes, int64_t length, int32_t& firstMb);
    static bool IsAVCCodec(uint32_t fourCC);
    static void GetBestPARParams(double pixelAspect, int32_t& idc, int32_t& sarWidth, int32_t& sarHeight);
    static int64_t GetWrapAroundDiff(int64_t difference, int64_t modulus);
    static void UpdateTimeStamps(AVCInfo& info);

    // An image description of `codecType` with its extension atoms ('avcC', or the 'nalu', 'spsn' and
    // 'ppsn' atoms for 'Jvt2'), optionally followed by the 'uuid' atom; empty without parameter sets.
    static std::vector<uint8_t> CreateImageDescription(const AVCInfo& info, uint32_t codecType,
                                                       uint32_t vendor, const std::string& name,
                                                       bool addUUIDAtom);
};
