/*
 * Reads and writes H.264 parameter sets, slice headers and picture timing, and converts between
 * start-code streams, configuration records and length-prefixed samples. ParseAVC finds units by
 * start code, and the readers it calls strip emulation prevention into a copy, parse that and fill
 * one AVCInfo. Order matters: a picture set is read with the profile of the stored sequence set,
 * and slices need both sets. Each syntax is one template, run by SyntaxReader or SyntaxWriter. The
 * writers produce payloads without emulation prevention; AppendEscaped adds it when a record is
 * built.
 */
#include "media/streams/video/AVCUtils.h"

#include "media/streams/video/UImageDescription.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Emulation prevention is undone over at most this much of a unit: parameter sets and slice headers lie
// well inside it.
constexpr int64_t kMaxUnescapedBytes = 4096;
// Units that begin this close to the end of the bytes are likely cut short.
constexpr int64_t kMinUnitBytes = 128;
// An SEI unit may start nearer to the end of the bytes than a parameter set or a slice, 32 bytes
// instead of 128, before ParseAVC gives up on it.
constexpr int64_t kMinSEIBytes = 32;
constexpr int64_t kMinHeaderBytes = 4;
// Bounds the timing message that is parsed. GetSupplementaryInfo unescapes 8 bytes more than this,
// which leaves room for the type and size in front.
constexpr int32_t kMaxPictureTimingBytes = 512;
// The smallest output buffer that the buffer form of AVCInfoToAVCConfiguration accepts, however
// short the record turns out.
constexpr int32_t kMinConfigurationSize = 512;
// The smallest well-formed record: its 6-byte head, one sequence and one picture set of 4 bytes each
// behind their lengths, and the picture-set count.
constexpr int32_t kMinConfigurationRecordBytes = 6 + 2 + 4 + 1 + 2 + 4;
constexpr int kMaxFieldBits = 32;
constexpr uint32_t kAspectExtendedSAR = 255;
constexpr int32_t kUseDefaultDelta = -8;  // makes the next scale 0 at the first position

// In both bytes the upper part is nal_ref_idc 3 and the low five bits are the unit type, 7 or 8.
// Units written from AVCInfo get these headers whatever header the parsed unit had.
constexpr uint8_t kSequenceParametersNalHeader = 0x67;
constexpr uint8_t kPictureParametersNalHeader = 0x68;

// Maps the coded position to the raster index: the coefficient at position 2 of a 4x4 list belongs
// at index 4, the start of the second row.
constexpr uint8_t kZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kZigZag8x8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Height / width of a displayed pixel for aspect_ratio_idc 0 to 13: the reciprocals of the sample
// aspect ratios of the standard's table.
constexpr double kPixelAspectByIdc[14] = {0,         1,         11.0 / 12, 11.0 / 10, 11.0 / 16,
                                          33.0 / 40, 11.0 / 24, 11.0 / 20, 11.0 / 32, 33.0 / 80,
                                          11.0 / 18, 11.0 / 15, 33.0 / 64, 99.0 / 160};

// Profiles whose sequence parameter sets carry the chroma format, bit depths and scaling matrices.
bool HasChromaFields(int32_t profile)
{
    // A profile missing from this list would make SequenceSyntax take chroma_format_idc for
    // log2_max_frame_num_minus4, and each later field would come from the wrong bits.
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: return true;
    default: return false;
    }
}

// Profiles whose decoder configuration records end with the chroma format and bit depths: all that code
// them in their sequence parameter sets, and the withdrawn first 4:4:4 profile.
bool HasConfigurationExtension(int32_t profile)
{
    return HasChromaFields(profile) || profile == 144;
}

// Limits a computed width to what one field can hold. Several widths come from the stream itself,
// so a damaged set can ask for billions of bits; a negative width becomes 0, for which nothing is
// read or written.
int FieldWidth(int64_t bits)
{
    return int(std::clamp<int64_t>(bits, 0, kMaxFieldBits));
}

// The exact count of bits from the reader's position to the end of its bytes (negative past the end).
int64_t BitsLeft(const BitIO& io)
{
    // A copy is set back to the start of the current byte, its whole bytes are counted, and the
    // bits already used are taken off. Standing 3 bits into the first of 2 remaining bytes leaves
    // 2 * 8 - 3 = 13. The caller's reader does not move.
    BitIO atByte = io;
    atByte.SetBytePosition(io.GetBytePosition());
    return atByte.GetBytesAvailable() * 8 - io.GetBitPosition();
}

// Whether anything but the stop bit and its padding follows: the position lies before the last 1 bit.
bool MoreRBSPData(const BitIO& io)
{
    BitIO probe = io;
    probe.SetBytePosition(io.GetBytePosition());
    const int64_t position = io.GetBytePosition();
    int64_t last = position + probe.GetBytesAvailable() - 1;
    for (; last >= position; --last) {
        probe.SetBytePosition(last);
        const uint8_t byte = probe.GetByte();
        if (byte != 0) {
            // The lowest 1 bit of the last non-zero byte is the stop bit. For 0xA0 there are five
            // trailing zeros, so it lies at 7 - 5 = 2 bits from the top of that byte, and data
            // remains only while the reader stands before it.
            const int64_t stopBit = last * 8 + 7 - std::countr_zero(byte);
            return position * 8 + io.GetBitPosition() < stopBit;
        }
    }
    return false;
}

// The syntax of each structure is written once and walked by a reader or by a writer, so that the two
// cannot disagree. The writer walks a copy of the record: a count too large for the record's arrays is
// written as the arrays' size.
class SyntaxReader {
public:
    explicit SyntaxReader(BitIO& io) : fIO(io) {}
    static constexpr bool kWriting = false;
    void U(int64_t bits, int32_t& value)
    {
        const int width = FieldWidth(bits);
        value = width ? int32_t(fIO.GetBits(width)) : 0;
    }
    void Flag(int32_t& value) { value = int32_t(fIO.GetBit()); }
    void UE(int32_t& value) { value = int32_t(fIO.GetBitsUE()); }
    void SE(int32_t& value) { value = fIO.GetBitsSE(); }
    // A list count: the value as coded; the loop over it ends at the end of the bytes.
    void Count(int32_t& value, uint32_t /*limit*/) { UE(value); }
    // Ends list loops when the bytes do, so a corrupt count of several billion costs no more turns
    // than there are bits left.
    bool More() const { return BitsLeft(fIO) > 0; }
    void SkipUE() { fIO.GetBitsUE(); }
    void SkipSE() { fIO.GetBitsSE(); }
    void SkipU(int64_t bits)
    {
        if (const int width = FieldWidth(bits))
            fIO.GetBits(width);
    }
    BitIO& IO() { return fIO; }

private:
    BitIO& fIO;
};

// Has the same members as SyntaxReader, so either can be the Access of a syntax template. A put
// that fails clears fFits and nothing sets it again, so one look at Fits after the walk covers the
// whole structure.
class SyntaxWriter {
public:
    explicit SyntaxWriter(BitIO& io) : fIO(io) {}
    static constexpr bool kWriting = true;
    void U(int64_t bits, int32_t& value)
    {
        if (const int width = FieldWidth(bits))
            Check(fIO.PutBits(width, uint32_t(value)));
    }
    void Flag(int32_t& value) { Check(fIO.PutBit(value ? 1 : 0)); }
    void UE(int32_t& value) { Check(fIO.PutBitsUE(uint32_t(value))); }
    // INT32_MIN is raised by one because its signed Exp-Golomb code number would be 2 * 2^31 =
    // 2^32, which no longer fits 32 bits.
    void SE(int32_t& value) { Check(fIO.PutBitsSE(std::max(value, INT32_MIN + 1))); }
    // Clamps the count in the record itself, so the loop that follows writes exactly as many
    // entries as the count announces. The comparison is unsigned: a negative value is taken as a
    // huge one and becomes the limit.
    void Count(int32_t& value, uint32_t limit)
    {
        value = int32_t(std::min(uint32_t(value), limit));
        UE(value);
    }
    // Makes list loops stop after the first field that did not fit, since the result will be
    // rejected anyway.
    bool More() const { return fFits; }
    // An entry without a place in the record still needs its bits in the stream, so a zero stands
    // in for it.
    void SkipUE()
    {
        int32_t zero = 0;
        UE(zero);
    }
    // Signed and unsigned Exp-Golomb share the code for 0, a single 1 bit, so one routine does for
    // both.
    void SkipSE() { SkipUE(); }
    void SkipU(int64_t bits)
    {
        int32_t zero = 0;
        U(bits, zero);
    }
    BitIO& IO() { return fIO; }
    bool Fits() const { return fFits; }

private:
    void Check(bool written) { fFits = fFits && written; }
    BitIO& fIO;
    bool fFits = true;
};

// Reading sums deltas and writing takes differences, so this syntax cannot be walked by one body
// like the others. It hands over to the two public routines and only converts the flag.
template <class Access>
void ScalingListSyntax(Access& a, std::span<int32_t> list, int32_t& useDefault)
{
    if constexpr (Access::kWriting) {
        AVCUtils::WriteScalingListRBSP(a.IO(), list, useDefault != 0);
    } else {
        useDefault = AVCUtils::ReadScalingListRBSP(a.IO(), list) ? 1 : 0;
    }
}

// The 4x4 lists come first and the 8x8 lists follow, indexed from 0 again in their own array. A
// list that is not present is left as it was; the standard's fall-back to another list is not
// carried out here.
template <class Access>
void ScalingMatrixSyntax(Access& a, AVCScalingMatrix& m, int lists)
{
    for (int i = 0; i < lists && i < kAVCScalingLists; ++i) {
        a.Flag(m.scaling_list_present_flag[size_t(i)]);
        if (!m.scaling_list_present_flag[size_t(i)])
            continue;
        int32_t& useDefault = m.use_default_scaling_matrix_flag[size_t(i)];
        if (i < kAVCScalingLists4x4)
            ScalingListSyntax(a, std::span<int32_t>(m.list4x4[size_t(i)]), useDefault);
        else
            ScalingListSyntax(a, std::span<int32_t>(m.list8x8[size_t(i - kAVCScalingLists4x4)]), useDefault);
    }
}

template <class Access>
void HrdSyntax(Access& a, AVCHrdParameters& hrd)
{
    a.Count(hrd.cpb_cnt_minus1, kAVCMaxCpbCount - 1);
    a.U(4, hrd.bit_rate_scale);
    a.U(4, hrd.cpb_size_scale);
    // The cast to uint32_t and the 64-bit sum keep a coded 0xFFFFFFFF from turning into a count of
    // 0: it becomes 4294967296, and the loop is then ended by More.
    const int64_t count = int64_t(uint32_t(hrd.cpb_cnt_minus1)) + 1;
    for (int64_t i = 0; i < count && a.More(); ++i) {
        if (i < kAVCMaxCpbCount) {
            a.UE(hrd.bit_rate_value_minus1[size_t(i)]);
            a.UE(hrd.cpb_size_value_minus1[size_t(i)]);
            a.Flag(hrd.cbr_flag[size_t(i)]);
        } else {
            // Entries beyond the arrays are still consumed, because the delay lengths behind the
            // loop would otherwise be taken from the wrong bits.
            a.SkipUE();
            a.SkipUE();
            a.SkipU(1);
        }
    }
    a.U(5, hrd.initial_cpb_removal_delay_length_minus1);
    a.U(5, hrd.cpb_removal_delay_length_minus1);
    a.U(5, hrd.dpb_output_delay_length_minus1);
    a.U(5, hrd.time_offset_length);
}

// A presence flag is walked before the fields it guards, and the test looks at the stored value,
// so reader and writer take the same branches. Fields behind a flag of 0 take no bits and keep
// what the record held.
template <class Access>
void VuiSyntax(Access& a, AVCVuiParameters& vui)
{
    a.Flag(vui.aspect_ratio_info_present_flag);
    if (vui.aspect_ratio_info_present_flag) {
        a.U(8, vui.aspect_ratio_idc);
        if (uint32_t(vui.aspect_ratio_idc) == kAspectExtendedSAR) {
            a.U(16, vui.sar_width);
            a.U(16, vui.sar_height);
        }
    }
    a.Flag(vui.overscan_info_present_flag);
    if (vui.overscan_info_present_flag)
        a.Flag(vui.overscan_appropriate_flag);
    a.Flag(vui.video_signal_type_present_flag);
    if (vui.video_signal_type_present_flag) {
        a.U(3, vui.video_format);
        a.Flag(vui.video_full_range_flag);
        a.Flag(vui.colour_description_present_flag);
        if (vui.colour_description_present_flag) {
            a.U(8, vui.colour_primaries);
            a.U(8, vui.transfer_characteristics);
            a.U(8, vui.matrix_coefficients);
        }
    }
    a.Flag(vui.chroma_loc_info_present_flag);
    if (vui.chroma_loc_info_present_flag) {
        a.UE(vui.chroma_sample_loc_type_top_field);
        a.UE(vui.chroma_sample_loc_type_bottom_field);
    }
    a.Flag(vui.timing_info_present_flag);
    if (vui.timing_info_present_flag) {
        // These 32-bit counts land in signed fields, so a large one looks negative.
        // DeriveSequenceValues casts both back to uint32_t before it divides.
        a.U(32, vui.num_units_in_tick);
        a.U(32, vui.time_scale);
        a.Flag(vui.fixed_frame_rate_flag);
    }
    a.Flag(vui.nal_hrd_parameters_present_flag);
    if (vui.nal_hrd_parameters_present_flag)
        HrdSyntax(a, vui.nal_hrd);
    a.Flag(vui.vcl_hrd_parameters_present_flag);
    if (vui.vcl_hrd_parameters_present_flag)
        HrdSyntax(a, vui.vcl_hrd);
    // This flag is coded once for both HRD structures, after the second, and is absent when
    // neither is there.
    if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag)
        a.Flag(vui.low_delay_hrd_flag);
    a.Flag(vui.pic_struct_present_flag);
    a.Flag(vui.bitstream_restriction_flag);
    if (vui.bitstream_restriction_flag) {
        a.Flag(vui.motion_vectors_over_pic_boundaries_flag);
        a.UE(vui.max_bytes_per_pic_denom);
        a.UE(vui.max_bits_per_mb_denom);
        a.UE(vui.log2_max_mv_length_horizontal);
        a.UE(vui.log2_max_mv_length_vertical);
        a.UE(vui.max_num_reorder_frames);
        a.UE(vui.max_dec_frame_buffering);
    }
}

// The order of the calls is the bit layout, so a field moved or left out shifts everything behind
// it. Some fields steer later ones: profile_idc must be stored before HasChromaFields tests it,
// and chroma_format_idc before the number of scaling lists is chosen.
template <class Access>
void SequenceSyntax(Access& a, AVCSequenceParameters& sps)
{
    a.U(8, sps.profile_idc);
    a.U(8, sps.constraint_flags);
    a.U(8, sps.level_idc);
    a.UE(sps.seq_parameter_set_id);
    if (HasChromaFields(sps.profile_idc)) {
        a.UE(sps.chroma_format_idc);
        if (sps.chroma_format_idc == 3)
            a.Flag(sps.separate_colour_plane_flag);
        a.UE(sps.bit_depth_luma_minus8);
        a.UE(sps.bit_depth_chroma_minus8);
        a.Flag(sps.qpprime_y_zero_transform_bypass_flag);
        a.Flag(sps.seq_scaling_matrix_present_flag);
        // Six 4x4 and two 8x8 lists make 8; format 3, which is 4:4:4, has six 8x8 lists and so 12
        // in all.
        if (sps.seq_scaling_matrix_present_flag)
            ScalingMatrixSyntax(a, sps.scaling, sps.chroma_format_idc != 3 ? 8 : 12);
    }
    a.UE(sps.log2_max_frame_num_minus4);
    a.UE(sps.pic_order_cnt_type);
    if (sps.pic_order_cnt_type == 0) {
        a.UE(sps.log2_max_pic_order_cnt_lsb_minus4);
    } else if (sps.pic_order_cnt_type == 1) {
        a.Flag(sps.delta_pic_order_always_zero_flag);
        a.SE(sps.offset_for_non_ref_pic);
        a.SE(sps.offset_for_top_to_bottom_field);
        // Offsets past kAVCMaxRefFrameOffsets are read but not kept, so that max_num_ref_frames is
        // still found at its place.
        a.Count(sps.num_ref_frames_in_pic_order_cnt_cycle, kAVCMaxRefFrameOffsets);
        const int64_t count = uint32_t(sps.num_ref_frames_in_pic_order_cnt_cycle);
        for (int64_t i = 0; i < count && a.More(); ++i) {
            if (i < kAVCMaxRefFrameOffsets)
                a.SE(sps.offset_for_ref_frame[size_t(i)]);
            else
                a.SkipSE();
        }
    }
    a.UE(sps.max_num_ref_frames);
    a.Flag(sps.gaps_in_frame_num_value_allowed_flag);
    a.UE(sps.pic_width_in_mbs_minus1);
    a.UE(sps.pic_height_in_map_units_minus1);
    a.Flag(sps.frame_mbs_only_flag);
    if (!sps.frame_mbs_only_flag)
        a.Flag(sps.mb_adaptive_frame_field_flag);
    a.Flag(sps.direct_8x8_inference_flag);
    a.Flag(sps.frame_cropping_flag);
    if (sps.frame_cropping_flag) {
        a.UE(sps.frame_crop_left_offset);
        a.UE(sps.frame_crop_right_offset);
        a.UE(sps.frame_crop_top_offset);
        a.UE(sps.frame_crop_bottom_offset);
    }
    a.Flag(sps.vui_parameters_present_flag);
    if (sps.vui_parameters_present_flag)
        VuiSyntax(a, sps.vui);
}

// The width of one slice group id: 3 or 4 groups take bit_width(2) or bit_width(3), both 2 bits,
// and 5 groups take 3. A single group needs no id. The sum is made in 64 bits so that adding 1
// cannot wrap.
int64_t SliceGroupIdBits(int32_t numSliceGroupsMinus1)
{
    // Ceil(Log2(num_slice_groups_minus1 + 1))
    const uint64_t groups = uint64_t(uint32_t(numSliceGroupsMinus1)) + 1;
    return groups <= 1 ? 0 : std::bit_width(groups - 1);
}

// The profile and chroma format are passed in because a picture set does not carry them, yet they
// decide whether an extension may follow and how many 8x8 lists it has. They must belong to the
// sequence set that this picture set refers to.
template <class Access>
void PictureSyntax(Access& a, AVCPictureParameters& pps, int32_t profile, int32_t chromaFormat)
{
    a.UE(pps.pic_parameter_set_id);
    a.UE(pps.seq_parameter_set_id);
    a.Flag(pps.entropy_coding_mode_flag);
    a.Flag(pps.bottom_field_pic_order_in_frame_present_flag);
    a.Count(pps.num_slice_groups_minus1, kAVCMaxSliceGroups - 1);
    if (pps.num_slice_groups_minus1 != 0) {
        a.UE(pps.slice_group_map_type);
        const int64_t groups = int64_t(uint32_t(pps.num_slice_groups_minus1)) + 1;
        if (pps.slice_group_map_type == 0) {
            for (int64_t i = 0; i < groups && a.More(); ++i) {
                if (i < kAVCMaxSliceGroups)
                    a.UE(pps.run_length_minus1[size_t(i)]);
                else
                    a.SkipUE();
            }
        } else if (pps.slice_group_map_type == 2) {
            // Map type 2 codes one rectangle fewer than there are groups, because the last group
            // takes what the rectangles leave over.
            for (int64_t i = 0; i + 1 < groups && a.More(); ++i) {
                if (i < kAVCMaxSliceGroups) {
                    a.UE(pps.top_left[size_t(i)]);
                    a.UE(pps.bottom_right[size_t(i)]);
                } else {
                    a.SkipUE();
                    a.SkipUE();
                }
            }
        } else if (pps.slice_group_map_type >= 3 && pps.slice_group_map_type <= 5) {
            a.Flag(pps.slice_group_change_direction_flag);
            a.UE(pps.slice_group_change_rate_minus1);
        } else if (pps.slice_group_map_type == 6) {
            // The ids are not kept; they are written back as group 0.
            a.UE(pps.pic_size_in_map_units_minus1);
            const int64_t units = int64_t(uint32_t(pps.pic_size_in_map_units_minus1)) + 1;
            const int64_t bits = SliceGroupIdBits(pps.num_slice_groups_minus1);
            for (int64_t i = 0; i < units && bits > 0 && a.More(); ++i)
                a.SkipU(bits);
        }
    }
    a.UE(pps.num_ref_idx_l0_default_active_minus1);
    a.UE(pps.num_ref_idx_l1_default_active_minus1);
    a.Flag(pps.weighted_pred_flag);
    a.U(2, pps.weighted_bipred_idc);
    a.SE(pps.pic_init_qp_minus26);
    a.SE(pps.pic_init_qs_minus26);
    a.SE(pps.chroma_qp_index_offset);
    a.Flag(pps.deblocking_filter_control_present_flag);
    a.Flag(pps.constrained_intra_pred_flag);
    a.Flag(pps.redundant_pic_cnt_present_flag);

    // The extension follows only in the newer profiles, and only when the set goes on.
    bool extension = profile > 99;
    // A reader recognizes the extension by data left before the stop bit. A writer has no such
    // data and goes by the record: it writes the extension if it was there on reading, or if one
    // of its tested fields differs from what its absence would mean.
    if constexpr (Access::kWriting)
        extension = extension && (pps.extension_present || pps.transform_8x8_mode_flag ||
                                  pps.pic_scaling_matrix_present_flag ||
                                  pps.second_chroma_qp_index_offset != pps.chroma_qp_index_offset);
    else
        extension = extension && MoreRBSPData(a.IO());
    pps.extension_present = extension ? 1 : 0;
    if (!extension) {
        // Without an extension the second chroma offset equals the first by definition, so it is
        // copied for users of the record, who need not ask whether the extension was there.
        pps.second_chroma_qp_index_offset = pps.chroma_qp_index_offset;
        return;
    }
    a.Flag(pps.transform_8x8_mode_flag);
    a.Flag(pps.pic_scaling_matrix_present_flag);
    // Six 4x4 lists come first. The 8x8 lists are coded only with the 8x8 transform, 2 of them or
    // 6 for 4:4:4, so the total is 6, 8 or 12.
    if (pps.pic_scaling_matrix_present_flag)
        ScalingMatrixSyntax(a, pps.scaling,
                            6 + (chromaFormat != 3 ? 2 : 6) * (pps.transform_8x8_mode_flag ? 1 : 0));
    a.SE(pps.second_chroma_qp_index_offset);
}

// The unescaped payload of the unit from `bytes`: emulation prevention bytes dropped, ending where the
// next start code begins (or after `limit` bytes), without trailing zero bytes.
std::vector<uint8_t> UnescapedPayload(const uint8_t* bytes, int64_t available, int64_t limit)
{
    std::vector<uint8_t> out;
    const int64_t count = std::min(available, limit);
    if (!bytes || count <= 0)
        return out;
    out.reserve(size_t(count));
    int zeros = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (zeros >= 2 && b <= 2)
            break;  // 00 00 00, 00 00 01 and 00 00 02 never occur inside a unit
        // The 3 in 00 00 03 is dropped and the count of zeros starts again: 00 00 03 00 00 03 01
        // gives 00 00 00 00 01. Without the restart, the next zero would look like the end of the
        // unit.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    // When a four-byte start code follows, its first two zeros have been stored before the third
    // ends the loop. They can be removed without harm to the unit, since a payload that ends in
    // its stop bit has no zero byte at the end.
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

std::vector<uint8_t> UnescapedFrom(BitIO& io, int64_t limit)
{
    const int64_t available = std::min(io.GetBytesAvailable(), limit);
    // A negative count is raised to 0 for ReadableBytes alone; UnescapedPayload sees the original
    // value and returns an empty vector for it.
    return UnescapedPayload(io.ReadableBytes(std::max<int64_t>(available, 0)), available, limit);
}

// A NAL unit of `header` and `rbsp` with emulation prevention bytes put in.
void AppendEscaped(std::vector<uint8_t>& out, uint8_t header, std::span<const uint8_t> rbsp)
{
    out.push_back(header);
    int zeros = 0;
    for (const uint8_t b : rbsp) {
        // A 3 goes in before any byte from 0 to 3 that would follow two zeros: 00 00 01 becomes 00
        // 00 03 01. Counting starts anew after it, so four zero bytes become 00 00 03 00 00.
        // UnescapedPayload undoes exactly this.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// Raises ASCII letters byte by byte and leaves digits alone, so avc1 becomes AVC1 and codes can be
// compared without regard to case.
uint32_t Upper(uint32_t fourCC)
{
    uint32_t upper = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t c = uint8_t(fourCC >> shift);
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        upper = upper << 8 | c;
    }
    return upper;
}

// Packs four characters with the first in the highest byte: "avc1" is 0x61766331. The bound of 5
// counts the closing zero of the literal, so text of another length does not compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// The written RBSP of a parameter set, empty when it did not fit.
template <class Write>
std::vector<uint8_t> WrittenRBSP(Write write)
{
    // Generous: the largest sets (256 order offsets, twelve full lists) stay well below this.
    std::vector<uint8_t> bytes(16384);
    BitIO io(bytes.data(), int64_t(bytes.size()));
    // `write` returns the number of bytes it produced and 0 when they did not fit, so shrinking to
    // that number leaves the empty vector by which the callers recognize failure.
    bytes.resize(size_t(write(io)));
    return bytes;
}

// Computes the picture size, pixel aspect and frame duration from info.mSPS, which must therefore
// be stored first. The later steps use the results of the earlier ones: the aspect needs the size,
// and so does the fallback for the duration.
void DeriveSequenceValues(AVCInfo& info)
{
    const AVCSequenceParameters& sps = info.mSPS;
    // Crop offsets count in chroma samples, and in field lines where frames hold two fields.
    const bool monochromeUnits = sps.chroma_format_idc == 0 || sps.separate_colour_plane_flag;
    const int64_t cropX = monochromeUnits || sps.chroma_format_idc == 3 ? 1 : 2;
    const int64_t subHeight = monochromeUnits || sps.chroma_format_idc != 1 ? 1 : 2;
    const int64_t frameFactor = sps.frame_mbs_only_flag ? 1 : 2;
    const int64_t cropY = subHeight * frameFactor;
    // For 1920x1080 in 4:2:0 without fields, 120 macroblocks give a width of 1920, and 68 rows
    // give 1088 lines less a bottom crop of 4 * 2 = 8. With fields, 34 map units count double and
    // a crop of 2 takes 2 * 4 = 8 lines, which leads to the same 1080.
    const int64_t width =
        (int64_t(uint32_t(sps.pic_width_in_mbs_minus1)) + 1) * 16 -
        (int64_t(uint32_t(sps.frame_crop_left_offset)) + uint32_t(sps.frame_crop_right_offset)) * cropX;
    int64_t height =
        (int64_t(uint32_t(sps.pic_height_in_map_units_minus1)) + 1) * 16 * frameFactor -
        (int64_t(uint32_t(sps.frame_crop_top_offset)) + uint32_t(sps.frame_crop_bottom_offset)) * cropY;
    // 1088 is 68 rows of 16, the coded height of 1080-line video, so a set that gives no cropping
    // is still reported with 1080 lines. As a result, a height of 1088 never leaves this function.
    if (height == 1088)
        height = 1080;
    // A size that is not positive, as when the crop offsets exceed the picture, or that does not
    // fit is reported as 0. The test further down then skips the divisions by the height.
    info.mWidth = width > 0 && width <= INT32_MAX ? int32_t(width) : 0;
    info.mHeight = height > 0 && height <= INT32_MAX ? int32_t(height) : 0;

    const AVCVuiParameters& vui = sps.vui;
    double aspect = 0;
    if (sps.vui_parameters_present_flag && vui.aspect_ratio_info_present_flag) {
        const uint32_t idc = uint32_t(vui.aspect_ratio_idc);
        if (idc == kAspectExtendedSAR)
            aspect = vui.sar_width > 0 ? double(vui.sar_height) / double(vui.sar_width) : 0;
        else if (idc >= 1 && idc <= 13)
            aspect = kPixelAspectByIdc[idc];
    }
    if (info.mWidth > 0 && info.mHeight > 0) {
        // The pixel shapes that make the picture exactly 4:3 or 16:9. For 720x480 they are 720 *
        // 0.75 / 480 = 1.125 and 720 * 0.5625 / 480 = 0.84375. A coded 33/40 = 0.825 lies within
        // 0.02 of the second and is replaced by it; 11/10 is too far from 1.125 and stays.
        const double fourByThree = info.mWidth * 0.75 / info.mHeight;
        const double wide = info.mWidth * 0.5625 / info.mHeight;
        // With no usable aspect in the stream, the frame shape decides: above 1.5 the picture is
        // taken as 16:9, otherwise as 4:3. 720x480 is exactly 1.5 and so counts as 4:3, while
        // 1920x1080 is wide and gets square pixels.
        if (aspect == 0)
            aspect = double(info.mWidth) / info.mHeight > 1.5 ? wide : fourByThree;
        else if (std::fabs(aspect - fourByThree) <= 0.02)
            aspect = fourByThree;
        else if (std::fabs(aspect - wide) <= 0.02)
            aspect = wide;
    }
    info.mPixelAspect = aspect;

    // The duration is in units of 1/90000 second. The stream's tick is one field, hence the factor
    // 2: 1001 units at a time scale of 60000 give 1001 * 90000 * 2 / 60000 = 3003.
    double duration = 0;
    if (sps.vui_parameters_present_flag && vui.timing_info_present_flag && vui.time_scale != 0)
        duration = double(uint32_t(vui.num_units_in_tick)) * 90000.0 * 2.0 / double(uint32_t(vui.time_scale));
    if (duration == 0) {
        // Without timing, or with num_units_in_tick 0, the rate is guessed from the size: the PAL
        // heights get 90000 / 25 = 3600, everything else 3003, which is 29.97 frames a second.
        const bool pal = info.mHeight == 144 || info.mHeight == 288 || info.mHeight == 576 ||
                         (info.mWidth == 320 && info.mHeight == 240);
        duration = pal ? 3600 : 3003;
    }
    info.mFrameDuration = duration;
}

// Whether the set read fully: its stop bit, the last 1 bit of the payload, is where the syntax ends.
// What follows the units of a decoder configuration turned into a stream: a filler-data unit of 0xFF
// bytes, so that the last parameter set still ends at a start code; where that does not fit, zero
// bytes, which a stream may carry after any unit.
void FillAfterUnits(uint8_t* out, int32_t room)
{
    constexpr uint8_t kFillerStart[5] = {0, 0, 0, 1, kAVCNalFiller};
    constexpr uint8_t kStopByte = 0x80;
    // The filler unit needs its five leading bytes and a stop byte, so 6 is the least that holds
    // one. With 10 bytes of room it is the start, four 0xFF and 0x80. A room of 0 also ends here
    // and writes nothing.
    if (room < int32_t(sizeof kFillerStart) + 1) {
        std::memset(out, 0, size_t(std::max(room, 0)));
        return;
    }
    std::memcpy(out, kFillerStart, sizeof kFillerStart);
    std::memset(out + sizeof kFillerStart, 0xFF, size_t(room) - sizeof kFillerStart - 1);
    out[room - 1] = kStopByte;
}

// The order of the three tests counts: BitsLeft guards the read, GetBit consumes the stop bit, and
// only then can MoreRBSPData tell whether a further 1 bit follows. A set whose syntax ends
// anywhere else is refused by its reader.
bool EndsWithStopBit(BitIO& io)
{
    return BitsLeft(io) > 0 && io.GetBit() == 1 && !MoreRBSPData(io);
}

int32_t SignExtend(uint32_t value, int bits)
{
    if (bits <= 0 || bits >= 32)
        return int32_t(value);
    const uint32_t sign = uint32_t(1) << (bits - 1);
    // Flipping the sign bit and subtracting its weight extends the sign. In 5 bits, 0x1F gives
    // 0x0F - 0x10 = -1, and 0x0F gives 0x1F - 0x10 = 15. Widths outside 1 to 31 were returned
    // unchanged, as there is nothing to extend or no such bit.
    return int32_t((value ^ sign) - sign);
}

// Fills a new record and returns it, so fields that the stream leaves out hold their initial
// values and never those of an earlier set.
template <class Record, class Syntax>
Record Read(BitIO& io, Syntax syntax)
{
    SyntaxReader a(io);
    Record record;
    syntax(a, record);
    return record;
}

// The syntax templates change their record while writing: Count clamps list sizes, and
// PictureSyntax sets extension_present. Working on a copy leaves the caller's record as it was.
template <class Record, class Syntax>
bool Write(BitIO& io, const Record& record, Syntax syntax)
{
    SyntaxWriter a(io);
    Record copy = record;
    syntax(a, copy);
    return a.Fits();
}

// A parameter set and its stop bit: the bytes written, 0 when they did not fit.
template <class Record, class Syntax>
int32_t WriteSet(BitIO& io, const Record& record, Syntax syntax)
{
    // The length is a difference of byte positions, so the set has to start on a byte boundary to
    // be counted fully.
    const int64_t start = io.GetBytePosition();
    const bool fits = Write(io, record, syntax);
    AVCUtils::PadBits(io);
    return fits && io.GetBitPosition() == 0 ? int32_t(io.GetBytePosition() - start) : 0;
}

}  // namespace

void AVCInfo::Reset()
{
    mFlags = 0;
    mNalHeader = 0;
    mSEIPayloadType = 0;
    mPrimaryPicType = 0;
    mSPS = AVCSequenceParameters();
    mPPS.fill(AVCPictureParameters());
    mSlice = AVCSliceHeader();
    mTiming = AVCPictureTiming();
    mWidth = 0;
    mHeight = 0;
    mPixelAspect = 0;
    mFrameDuration = 0;
    mClock = 0;
    mPictureCount = 0;
    // 0 is a possible picture order value, so the empty history is marked with kAVCNoOrder, which
    // UpdateTimeStamps tests before it takes a difference.
    mOrderHistory.fill(kAVCNoOrder);
}

// Each entry is the one before plus a signed delta, starting from 8: deltas 8, 1, 0 give 16, 17,
// 17. Once a sum comes to 0, no more deltas are read and the last value repeats to the end. If
// that happens at the first entry, the result is true, meaning the default list, and the array is
// filled with 8.
bool AVCUtils::ReadScalingListRBSP(BitIO& io, std::span<int32_t> list)
{
    const uint8_t* scan = list.size() == 16 ? kZigZag4x4 : kZigZag8x8;
    const size_t size = list.size() == 16 ? 16 : std::min<size_t>(list.size(), 64);
    int32_t last = 8;
    int32_t next = 8;
    bool useDefault = false;
    for (size_t j = 0; j < size; ++j) {
        if (next != 0) {
            const int64_t delta = io.GetBitsSE();
            // The second modulo brings a negative sum into 0 to 255: 8 - 20 is -12, which stays
            // -12 after the first and becomes 244.
            next = int32_t(((last + delta) % 256 + 256) % 256);
            useDefault = j == 0 && next == 0;
        }
        const int32_t value = next == 0 ? last : next;
        // A list that has neither 16 nor 64 entries is walked in the 8x8 order, whose indices jump
        // ahead of the count, so an index outside the list is passed over.
        if (scan[j] < list.size())
            list[scan[j]] = value;
        last = value;
    }
    return useDefault;
}

void AVCUtils::WriteScalingListRBSP(BitIO& io, std::span<const int32_t> list, bool useDefault)
{
    if (useDefault) {
        // This delta brings the first sum to 0, the sign by which ReadScalingListRBSP recognizes
        // the default list. The entries of the list are not written then.
        io.PutBitsSE(kUseDefaultDelta);
        return;
    }
    const uint8_t* scan = list.size() == 16 ? kZigZag4x4 : kZigZag8x8;
    const size_t size = list.size() == 16 ? 16 : std::min<size_t>(list.size(), 64);
    int32_t last = 8;
    for (size_t j = 0; j < size; ++j) {
        const int32_t value = scan[j] < list.size() ? list[scan[j]] : last;
        // The reader adds modulo 256, so the difference can be wrapped into a short code: 250
        // after 8 is 242, written as -14, and 8 - 14 = -6 is read back as 250.
        const int32_t delta = int32_t(int8_t(uint8_t(value - last)));  // wrapped into -128..127
        io.PutBitsSE(delta);
        last = value;
    }
}

// Ends a payload with a 1 bit and zeros up to the next byte: after 3 bits of a byte it adds 1
// 0000, and on a boundary a whole byte 0x80. The break is needed because a full buffer would leave
// the position in mid-byte and the loop without an end.
void AVCUtils::PadBits(BitIO& io)
{
    io.PutBit(1);
    while (io.GetBitPosition() != 0)
        if (!io.PutBit(0))
            break;
}

void AVCUtils::GetHrdParametersRBSP(BitIO& io, AVCHrdParameters& hrd)
{
    hrd = Read<AVCHrdParameters>(io, [](auto& a, auto& r) { HrdSyntax(a, r); });
}

void AVCUtils::WriteHrdParametersRBSP(BitIO& io, const AVCHrdParameters& hrd)
{
    Write(io, hrd, [](auto& a, auto& r) { HrdSyntax(a, r); });
}

void AVCUtils::GetVuiParametersRBSP(BitIO& io, AVCVuiParameters& vui)
{
    vui = Read<AVCVuiParameters>(io, [](auto& a, auto& r) { VuiSyntax(a, r); });
}

void AVCUtils::WriteVuiParametersRBSP(BitIO& io, const AVCVuiParameters& vui)
{
    Write(io, vui, [](auto& a, auto& r) { VuiSyntax(a, r); });
}

bool AVCUtils::GetSequenceParametersRBSP(BitIO& io, AVCInfo& info)
{
    const auto sps = Read<AVCSequenceParameters>(io, [](auto& a, auto& r) { SequenceSyntax(a, r); });
    if (!EndsWithStopBit(io))
        return false;
    // The set is stored only after its stop bit was found, so a damaged one leaves the earlier
    // set, its flag and the derived values in force. The derived values are computed last because
    // they are taken from info.mSPS.
    info.mSPS = sps;
    info.mFlags |= AVCInfo::kSequenceParsed;
    DeriveSequenceValues(info);
    return true;
}

int32_t AVCUtils::WriteSequenceParametersRBSP(BitIO& io, const AVCInfo& info)
{
    return WriteSet(io, info.mSPS, [](auto& a, auto& r) { SequenceSyntax(a, r); });
}

bool AVCUtils::GetPictureParametersRBSP(BitIO& io, AVCInfo& info)
{
    const AVCSequenceParameters& sps = info.mSPS;
    // The sequence set that `info` holds at this moment is the one used, whatever
    // seq_parameter_set_id the picture set names. A picture set that arrives before its sequence
    // set is thus read under the wrong profile.
    auto pps = Read<AVCPictureParameters>(
        io, [&sps](auto& a, auto& r) { PictureSyntax(a, r, sps.profile_idc, sps.chroma_format_idc); });
    if (!EndsWithStopBit(io))
        return false;
    pps.valid = 1;
    // A set replaces the one with its own id or takes the first empty slot, so slots fill from 0
    // without gaps, which AVCInfoToAVCConfiguration relies on when it counts them. With all slots
    // taken by other ids, the last one is overwritten.
    size_t slot = kAVCPictureSlots - 1;
    for (size_t i = 0; i < info.mPPS.size(); ++i) {
        if (!info.mPPS[i].valid || info.mPPS[i].pic_parameter_set_id == pps.pic_parameter_set_id) {
            slot = i;
            break;
        }
    }
    info.mPPS[slot] = pps;
    info.mFlags |= AVCInfo::kPictureParsed;
    return true;
}

int32_t AVCUtils::WritePictureParametersRBSP(BitIO& io, const AVCInfo& info, int32_t slot)
{
    // A slot out of range or without a set falls back to slot 0, which is not tested itself. The
    // callers here first make sure that kPictureParsed is set.
    if (slot < 0 || slot >= kAVCPictureSlots || !info.mPPS[size_t(slot)].valid)
        slot = 0;
    const AVCSequenceParameters& sps = info.mSPS;
    return WriteSet(io, info.mPPS[size_t(slot)], [&sps](auto& a, auto& r) {
        PictureSyntax(a, r, sps.profile_idc, sps.chroma_format_idc);
    });
}

// Reads a slice header as far as direct_spatial_mv_pred_flag; the rest is not needed here. The
// widths and the presence of fields depend on both parameter sets, so it refuses to start without
// them. mNalHeader must already hold the header of this unit.
bool AVCUtils::GetSliceInfoRBSP(BitIO& io, AVCInfo& info)
{
    constexpr int32_t kNeeded = AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed;
    if ((info.mFlags & kNeeded) != kNeeded)
        return false;
    const int32_t type = info.mNalHeader & 0x1F;
    // Partitions B and C carry no slice header of this form, so they succeed with mSlice left as
    // it was.
    if (type == kAVCNalPartitionB || type == kAVCNalPartitionC)
        return true;
    if (type != kAVCNalSlice && type != kAVCNalPartitionA && type != kAVCNalIDRSlice)
        return false;

    const AVCSequenceParameters& sps = info.mSPS;
    AVCSliceHeader slice;
    SyntaxReader a(io);
    a.UE(slice.first_mb_in_slice);
    a.UE(slice.slice_type);
    // Types 5 to 9 repeat 0 to 4 and add that all slices of the picture have that type: 7 becomes
    // 2 with the flag set.
    if (uint32_t(slice.slice_type) > 4) {
        slice.slice_type = int32_t(uint32_t(slice.slice_type) % 5);
        slice.slice_type_all_same = 1;
    }
    a.UE(slice.pic_parameter_set_id);
    // Slot 0 stands in when no stored set has the id that the slice names, so the reading goes on
    // rather than failing.
    const AVCPictureParameters* pps = &info.mPPS[0];
    for (const AVCPictureParameters& candidate : info.mPPS)
        if (candidate.valid && candidate.pic_parameter_set_id == slice.pic_parameter_set_id)
            pps = &candidate;
    if (sps.separate_colour_plane_flag)
        a.SkipU(2);  // colour_plane_id
    // The width is coded less 4, so a stored 0 means 4 bits. The sum is made in 64 bits, and U
    // limits whatever a damaged set makes of it.
    a.U(int64_t(uint32_t(sps.log2_max_frame_num_minus4)) + 4, slice.frame_num);
    if (!sps.frame_mbs_only_flag) {
        a.Flag(slice.field_pic_flag);
        if (slice.field_pic_flag)
            a.Flag(slice.bottom_field_flag);
    }
    if (type == kAVCNalIDRSlice)
        a.UE(slice.idr_pic_id);
    // The second order delta describes the bottom field of a frame. A slice of a single field has
    // none, even when the picture set announces it.
    const bool bottomPresent = pps->bottom_field_pic_order_in_frame_present_flag && !slice.field_pic_flag;
    if (sps.pic_order_cnt_type == 0) {
        a.U(int64_t(uint32_t(sps.log2_max_pic_order_cnt_lsb_minus4)) + 4, slice.pic_order_cnt_lsb);
        if (bottomPresent)
            a.SE(slice.delta_pic_order_cnt_bottom);
    }
    if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        a.SE(slice.delta_pic_order_cnt[0]);
        if (bottomPresent)
            a.SE(slice.delta_pic_order_cnt[1]);
    }
    if (pps->redundant_pic_cnt_present_flag)
        a.UE(slice.redundant_pic_cnt);
    if (slice.slice_type == kAVCSliceB)
        a.Flag(slice.direct_spatial_mv_pred_flag);
    info.mSlice = slice;
    return true;
}

bool AVCUtils::GetPictureTimingRBSP(BitIO& io, AVCInfo& info)
{
    if (!(info.mFlags & AVCInfo::kSequenceParsed))
        return false;
    const AVCVuiParameters& vui = info.mSPS.vui;
    // The widths of the two delays stand in the HRD parameters, those for NAL units before those
    // for VCL units. With neither present, the message holds no delays and starts with pic_struct.
    const AVCHrdParameters* hrd = nullptr;
    if (info.mSPS.vui_parameters_present_flag) {
        if (vui.nal_hrd_parameters_present_flag)
            hrd = &vui.nal_hrd;
        else if (vui.vcl_hrd_parameters_present_flag)
            hrd = &vui.vcl_hrd;
    }
    AVCPictureTiming timing;
    SyntaxReader a(io);
    if (hrd) {
        a.U(hrd->cpb_removal_delay_length_minus1 + 1, timing.cpb_removal_delay);
        a.U(hrd->dpb_output_delay_length_minus1 + 1, timing.dpb_output_delay);
    }
    if (info.mSPS.vui_parameters_present_flag && vui.pic_struct_present_flag) {
        // The number of clock timestamps for pic_struct 0 to 8: a single field or frame has 1, a
        // pair of fields (3) has 2, and a pair with one field repeated (5) has 3. Larger values
        // are reserved and are read as having none.
        constexpr int kClockTimestamps[9] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
        a.U(4, timing.pic_struct);
        const int count = timing.pic_struct < 9 ? kClockTimestamps[timing.pic_struct] : 0;
        const int offsetBits = hrd ? hrd->time_offset_length : 0;
        for (int i = 0; i < count; ++i) {
            AVCClockTimestamp& ts = timing.clock[size_t(i)];
            a.Flag(ts.clock_timestamp_flag);
            if (!ts.clock_timestamp_flag)
                continue;
            a.U(2, ts.ct_type);
            a.Flag(ts.nuit_field_based_flag);
            a.U(5, ts.counting_type);
            a.Flag(ts.full_timestamp_flag);
            a.Flag(ts.discontinuity_flag);
            a.Flag(ts.cnt_dropped_flag);
            a.U(8, ts.n_frames);
            if (ts.full_timestamp_flag) {
                // A full timestamp codes no presence flags, so they are set here, and a user can
                // test the same three flags for both forms.
                ts.seconds_flag = ts.minutes_flag = ts.hours_flag = 1;
                a.U(6, ts.seconds_value);
                a.U(6, ts.minutes_value);
                a.U(5, ts.hours_value);
            } else {
                a.Flag(ts.seconds_flag);
                // In the short form the parts are nested: minutes can follow only seconds, and
                // hours only minutes.
                if (ts.seconds_flag) {
                    a.U(6, ts.seconds_value);
                    a.Flag(ts.minutes_flag);
                    if (ts.minutes_flag) {
                        a.U(6, ts.minutes_value);
                        a.Flag(ts.hours_flag);
                        if (ts.hours_flag)
                            a.U(5, ts.hours_value);
                    }
                }
            }
            // The offset is a signed number whose width the stream sets, but U reads it as
            // unsigned. With 24 bits, 0xFFFFFE is turned into -2. A width of 0 means that no
            // offset is coded.
            if (offsetBits > 0) {
                a.U(offsetBits, ts.time_offset);
                ts.time_offset = SignExtend(uint32_t(ts.time_offset), offsetBits);
            }
        }
    }
    info.mTiming = timing;
    return true;
}

// Expects `io` just behind the NAL header byte, as the other readers of escaped units do. The
// parsing runs on an unescaped copy, because the Exp-Golomb fields may straddle a dropped byte.
bool AVCUtils::GetSequenceParameters(BitIO& io, AVCInfo& info)
{
    std::vector<uint8_t> rbsp = UnescapedFrom(io, kMaxUnescapedBytes);
    BitIO reader = BitIO::ForReading(rbsp);
    return GetSequenceParametersRBSP(reader, info);
}

bool AVCUtils::GetPictureParameters(BitIO& io, AVCInfo& info)
{
    std::vector<uint8_t> rbsp = UnescapedFrom(io, kMaxUnescapedBytes);
    BitIO reader = BitIO::ForReading(rbsp);
    return GetPictureParametersRBSP(reader, info);
}

bool AVCUtils::GetSliceInfo(BitIO& io, AVCInfo& info)
{
    // The slice data behind the header may be large; unescaping stops at the limit, which is
    // enough for the fields read.
    std::vector<uint8_t> rbsp = UnescapedFrom(io, kMaxUnescapedBytes);
    BitIO reader = BitIO::ForReading(rbsp);
    return GetSliceInfoRBSP(reader, info);
}

bool AVCUtils::GetSupplementaryInfo(BitIO& io, AVCInfo& info)
{
    constexpr int32_t kPictureTiming = 1;
    std::vector<uint8_t> rbsp = UnescapedFrom(io, kMaxPictureTimingBytes + 8);
    BitIO reader = BitIO::ForReading(rbsp);
    // Type and size are coded as a run of 0xFF bytes, each adding 255, closed by a smaller byte:
    // FF 05 is 260. The loop also ends when the bytes do, and the cap keeps the sum within
    // int32_t.
    auto sum = [&reader] {
        int64_t value = 0;
        uint8_t byte = 0;
        do {
            byte = reader.GetByte();
            value += byte;
        } while (byte == 0xFF && reader.GetBytesAvailable() > 0);
        return int32_t(std::min<int64_t>(value, INT32_MAX));
    };
    // The two calls must stay in this order, since each moves the reader. Just the first message
    // of the unit is looked at.
    const int32_t payloadType = sum();
    const int32_t payloadSize = sum();
    info.mSEIPayloadType = payloadType;
    bool parsed = false;
    if (payloadType == kPictureTiming && int64_t(payloadSize) + 4 <= kMaxPictureTimingBytes)
        parsed = GetPictureTimingRBSP(reader, info);
    // The flag speaks for the latest SEI unit: one of another type clears it, although mTiming
    // keeps the values parsed before.
    if (parsed)
        info.mFlags |= AVCInfo::kTimingValid;
    else
        info.mFlags &= ~AVCInfo::kTimingValid;
    return parsed;
}

// Finds the shortest way round a counter that wraps. With modulus 256, a difference of -250
// competes with 6 and -506 and gives 6. The comparison is strict, so on a tie the difference
// itself stays.
int64_t AVCUtils::GetWrapAroundDiff(int64_t difference, int64_t modulus)
{
    const auto magnitude = [](int64_t v) { return v < 0 ? -v : v; };
    int64_t best = difference;
    for (const int64_t candidate : {difference + modulus, difference - modulus})
        if (magnitude(candidate) < magnitude(best))
            best = candidate;
    return best;
}

void AVCUtils::UpdateTimeStamps(AVCInfo& info)
{
    constexpr int32_t kNeeded = AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed | AVCInfo::kSliceParsed;
    const int32_t type = info.mNalHeader & 0x1F;
    // Only the slice that begins at macroblock 0 counts, so a picture of several slices moves the
    // clock once. Partitions B and C are left out because mSlice does not describe them.
    if ((info.mFlags & kNeeded) != kNeeded || info.mSlice.first_mb_in_slice != 0 ||
        (type != kAVCNalSlice && type != kAVCNalPartitionA && type != kAVCNalIDRSlice))
        return;
    const AVCSequenceParameters& sps = info.mSPS;
    const bool counted = info.mPictureCount > 0;
    const int64_t previous = info.mOrderHistory[0];
    int64_t value = 0;
    int64_t step = 0;
    if (sps.pic_order_cnt_type == 0) {
        value = uint32_t(info.mSlice.pic_order_cnt_lsb);
        const int exponent = FieldWidth(int64_t(uint32_t(sps.log2_max_pic_order_cnt_lsb_minus4)) + 4);
        // With 4-bit order values, going from 14 to 2 is a step of 16 - 12 = 4 rather than -12.
        // The first picture has nothing to compare with and leaves the clock where it is.
        if (counted && previous != kAVCNoOrder)
            step = GetWrapAroundDiff(value - previous, int64_t(1) << exponent);
    } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        value = info.mSlice.delta_pic_order_cnt[0];
        // For this order type the delta is only recorded; the clock moves on by one frame, which
        // is 2 steps.
        step = counted ? 2 : 0;
    } else if (counted && previous != kAVCNoOrder) {
        value = previous + 2;
        step = 2;
    }
    // Moves the history back by one to make room for the newest value at index 0. The ranges
    // overlap with the target behind the source, so the copy must run from the end.
    std::copy_backward(info.mOrderHistory.begin(), info.mOrderHistory.end() - 1, info.mOrderHistory.end());
    info.mOrderHistory[0] = value;
    // Steps count fields, two to a frame, hence the half: a step of 2 at 3003 a frame adds 3003.
    // The step is negative when a picture is decoded after one that is shown later, so the clock
    // can run backwards.
    info.mClock += double(step) * info.mFrameDuration * 0.5;
    ++info.mPictureCount;
}

// Walks the units of a start-code stream and gathers what they say in `info`. Nothing is reset
// here, so sets from an earlier call still count, and the result is 0 as soon as both kinds have
// been seen in any call. Units that fail to parse are passed over.
int32_t AVCUtils::ParseAVC(const uint8_t* bytes, int64_t length, AVCInfo& info)
{
    if (bytes && length > 0) {
        BitIO io = BitIO::ForReading(std::span<const uint8_t>(bytes, size_t(length)));
        while (io.ScanStartCode(length - 1)) {
            // The scan leaves the reader at 00 00 01, so 4 bytes on lies the first byte behind the
            // header, and the header is the byte before that.
            const int64_t payload = io.GetBytePosition() + 4;
            const int64_t left = length - payload;
            // At least 4 payload bytes are required, which also covers the read of bytes[payload]
            // for the delimiter.
            if (left < kMinHeaderBytes)
                break;
            const uint8_t header = bytes[payload - 1];
            io.SetBytePosition(payload);
            const int32_t type = header & 0x1F;
            bool stop = false;
            switch (type) {
            case kAVCNalAccessUnitDelimiter:
                info.mPrimaryPicType = int32_t(bytes[payload] >> 5);
                info.mFlags |= AVCInfo::kDelimiterSeen;
                break;
            case kAVCNalSequenceParameters:
                // `stop` ends the whole scan and not just this unit, since a unit this near the
                // end may be incomplete.
                stop = left < kMinUnitBytes;
                if (!stop)
                    GetSequenceParameters(io, info);
                break;
            case kAVCNalPictureParameters:
                stop = left < kMinUnitBytes;
                if (!stop)
                    GetPictureParameters(io, info);
                break;
            case kAVCNalSEI:
                stop = left < kMinSEIBytes;
                if (!stop)
                    GetSupplementaryInfo(io, info);
                break;
            case kAVCNalSlice:
            case kAVCNalPartitionA:
            case kAVCNalPartitionB:
            case kAVCNalPartitionC:
            case kAVCNalIDRSlice:
                stop = left < kMinUnitBytes;
                if (stop)
                    break;
                // GetSliceInfo takes the unit type from mNalHeader, and UpdateTimeStamps demands
                // kSliceParsed, so both are set just before the call that needs them.
                info.mNalHeader = header;
                if (GetSliceInfo(io, info)) {
                    info.mFlags |= AVCInfo::kSliceParsed;
                    UpdateTimeStamps(info);
                }
                break;
            default: break;
            }
            if (stop)
                break;
            // The readers may have moved the position, so the scan resumes at the start of this
            // payload and cannot miss the next start code.
            io.SetBytePosition(payload);
        }
    }
    // An aspect of 0 means that none could be derived; it is replaced by square pixels.
    if (info.mPixelAspect == 0)
        info.mPixelAspect = 1.0;
    constexpr int32_t kBoth = AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed;
    return (info.mFlags & kBoth) == kBoth ? 0 : kErrNoAVCParameterSets;
}

// Builds the record from the parsed fields by writing the sets anew, so what the parser did not
// keep, such as slice group ids, is not carried over. An empty vector means that a set is missing
// or could not be written.
std::vector<uint8_t> AVCUtils::AVCInfoToAVCConfiguration(const AVCInfo& info)
{
    constexpr int32_t kBoth = AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed;
    if ((info.mFlags & kBoth) != kBoth)
        return {};
    const std::vector<uint8_t> sps =
        WrittenRBSP([&](BitIO& io) { return WriteSequenceParametersRBSP(io, info); });
    if (sps.empty())
        return {};
    std::vector<uint8_t> spsUnit;
    AppendEscaped(spsUnit, kSequenceParametersNalHeader, sps);

    std::vector<uint8_t> out = {1,
                                uint8_t(info.mSPS.profile_idc),
                                uint8_t(info.mSPS.constraint_flags),
                                uint8_t(info.mSPS.level_idc),
                                0xFF,   // NAL lengths of 4 bytes
                                0xE1};  // one sequence parameter set
    platform::BigEndianWriter(out).U16(uint16_t(spsUnit.size()));
    out.insert(out.end(), spsUnit.begin(), spsUnit.end());

    // kPictureParsed vouches for slot 0, so counting starts behind it and ends at the first empty
    // slot.
    size_t pictureSets = 1;
    while (pictureSets < info.mPPS.size() && info.mPPS[pictureSets].valid)
        ++pictureSets;
    out.push_back(uint8_t(pictureSets));
    for (size_t slot = 0; slot < pictureSets; ++slot) {
        const std::vector<uint8_t> pps =
            WrittenRBSP([&](BitIO& io) { return WritePictureParametersRBSP(io, info, int32_t(slot)); });
        if (pps.empty())
            return {};
        std::vector<uint8_t> ppsUnit;
        AppendEscaped(ppsUnit, kPictureParametersNalHeader, pps);
        platform::BigEndianWriter(out).U16(uint16_t(ppsUnit.size()));
        out.insert(out.end(), ppsUnit.begin(), ppsUnit.end());
    }
    // The length field has 16 bits, so a longer unit would have been announced with a cut length.
    // The test comes after the writing but before the record is given out.
    if (spsUnit.size() > 0xFFFF || out.size() > size_t(INT32_MAX))
        return {};
    if (HasConfigurationExtension(info.mSPS.profile_idc)) {
        // The upper bits are reserved and set to ones: 4:2:0 with 8 bits a sample gives FD F8 F8
        // and then 00.
        out.push_back(uint8_t(0xFC | (info.mSPS.chroma_format_idc & 3)));
        out.push_back(uint8_t(0xF8 | (info.mSPS.bit_depth_luma_minus8 & 7)));
        out.push_back(uint8_t(0xF8 | (info.mSPS.bit_depth_chroma_minus8 & 7)));
        out.push_back(0);  // no sequence parameter set extensions
    }
    return out;
}

int32_t AVCUtils::AVCInfoToAVCConfiguration(const AVCInfo& info, uint8_t* out, int32_t size)
{
    // A buffer below the minimum is refused even if the record would fit, and a larger one is
    // still checked against the real size, so nothing is written in part.
    if (!out || size < kMinConfigurationSize)
        return 0;
    const std::vector<uint8_t> record = AVCInfoToAVCConfiguration(info);
    if (record.empty() || record.size() > size_t(size))
        return 0;
    std::memcpy(out, record.data(), record.size());
    return int32_t(record.size());
}

// Turns a configuration record into parameter sets behind start codes and returns their length.
// Any inconsistency gives 0, in which case `out` may already hold some units. The unit contents
// are copied as they are, since the record keeps them escaped.
int32_t AVCUtils::AVCConfigurationToES(const uint8_t* avcC, int32_t length, uint8_t* out, int32_t size)
{
    constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
    if (!avcC || !out || length < kMinConfigurationRecordBytes || size <= 0 || avcC[0] != 1)
        return 0;
    auto isUnit = [](uint8_t header, int32_t type) { return !(header & 0x80) && (header & 0x1F) == type; };
    // Byte 8 is the header of the first sequence set, behind the 6-byte head and a 2-byte length.
    // The minimum record length tested above makes the access valid.
    if (!isUnit(avcC[8], kAVCNalSequenceParameters))
        return 0;
    int32_t in = 5;
    int32_t written = 0;
    // Copies `count` units of `type`, each behind its 16-bit length; false on any inconsistency.
    auto copyUnits = [&](int32_t count, int32_t type) {
        for (int32_t i = 0; i < count; ++i) {
            // Each test makes the next one possible: first the two length bytes, then the unit
            // within the record, then its header, and last the room in the output, taken in 64
            // bits so that the sum cannot overflow.
            if (length - in < 2)
                return false;
            const int32_t unit = avcC[in] << 8 | avcC[in + 1];
            in += 2;
            if (unit < 4 || unit > length - in || !isUnit(avcC[in], type) ||
                int64_t(size) - written < int64_t(sizeof kStartCode) + unit)
                return false;
            std::memcpy(out + written, kStartCode, sizeof kStartCode);
            std::memcpy(out + written + sizeof kStartCode, avcC + in, size_t(unit));
            written += int32_t(sizeof kStartCode) + unit;
            in += unit;
        }
        return true;
    };
    // The upper three bits of the count byte are reserved, so 0xE1 means one set. A count of 0 is
    // treated as 1, which fits the test above that a sequence set stands first.
    const int32_t sequenceSets = std::max(avcC[in++] & 0x1F, 1);
    if (!copyUnits(sequenceSets, kAVCNalSequenceParameters) || in >= length)
        return 0;
    const int32_t pictureSets = avcC[in++];
    if (pictureSets == 0 || !copyUnits(pictureSets, kAVCNalPictureParameters))
        return 0;
    // The rest of `out` is filled as well, although the returned length covers just the parameter
    // sets.
    FillAfterUnits(out + written, size - written);
    return written;
}

// Replaces start codes by 4-byte lengths: 00 00 01 65 88 becomes 00 00 00 02 65 88. Slices,
// accepted SEI and delimiters are kept; parameter sets and other types are dropped. The input must
// begin with a start code, or the result is 0.
int64_t AVCUtils::H264toAVC(const uint8_t* annexB, int64_t length, uint8_t* out, int64_t capacity)
{
    if (!annexB || !out || length < 4)
        return 0;
    int64_t at = 0;
    if (annexB[0] == 0 && annexB[1] == 0 && annexB[2] == 1)
        at = 3;
    else if (annexB[0] == 0 && annexB[1] == 0 && annexB[2] == 0 && annexB[3] == 1)
        at = 4;
    else
        return 0;

    // SEI whose first message a movie sample may carry.
    auto keptSEI = [](uint8_t payloadType) {
        switch (payloadType) {
        case 0:
        case 1:
        case 2:
        case 6:
        case 7:
        case 8:
        case 9:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18: return true;
        default: return false;
        }
    };
    std::vector<uint8_t> converted;
    converted.reserve(size_t(length) + 64);
    while (at < length) {
        // The unit runs to the next start code; that code's two or three zeros are not part of it.
        int64_t end = at;
        int64_t next = length;
        for (int64_t i = at; i + 2 < length; ++i) {
            if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1) {
                // A zero in front of 00 00 01 belongs to a four-byte start code, so the unit ends
                // one byte earlier. The test i > at keeps the look back inside the unit.
                end = i > at && annexB[i - 1] == 0 ? i - 1 : i;
                next = i + 3;
                break;
            }
        }
        if (next == length)
            end = length;
        if (end > at) {
            const uint8_t header = annexB[at];
            const int32_t type = header & 0x1F;
            bool keep = (type >= kAVCNalSlice && type <= kAVCNalSEI) || type == kAVCNalAccessUnitDelimiter;
            if (type == kAVCNalSEI)
                keep = end - at > 1 && keptSEI(annexB[at + 1]);
            if (keep) {
                platform::BigEndianWriter(converted).U32(uint32_t(end - at));
                converted.insert(converted.end(), annexB + at, annexB + end);
            }
        }
        at = next;
    }
    // A three-byte start code grows into a four-byte length, so the result can be longer than the
    // input and is built apart. `out` is touched only once the size is known to fit and the input
    // has been read, so it may be the same buffer.
    if (int64_t(converted.size()) > capacity)
        return 0;
    std::memmove(out, converted.data(), converted.size());
    return int64_t(converted.size());
}

// `bytes` starts behind the NAL header. For 0x88 the first bit gives macroblock 0 and the next
// seven, 0001000, give type 7, which folds to 2. No more than 4 bytes are looked at, and they are
// not unescaped. Null or empty input gives 0, which is also the number of a P slice.
int32_t AVCUtils::GetSliceType(const uint8_t* bytes, int64_t length, int32_t& firstMb)
{
    firstMb = 0;
    if (!bytes || length <= 0)
        return 0;
    BitIO io = BitIO::ForReading(std::span<const uint8_t>(bytes, size_t(std::min<int64_t>(length, 4))));
    firstMb = int32_t(io.GetBitsUE());
    return int32_t(io.GetBitsUE() % 5);
}

bool AVCUtils::IsAVCCodec(uint32_t fourCC)
{
    const uint32_t upper = Upper(fourCC);
    return upper == Code("H264") || upper == Code("AVC1") || upper == Code("JVT2");
}

// Finds how to code a pixel aspect of height over width: an index of the standard table when one
// lies within 0.00001, otherwise the extended form with explicit terms. The terms are 0 when an
// index is enough.
void AVCUtils::GetBestPARParams(double pixelAspect, int32_t& idc, int32_t& sarWidth, int32_t& sarHeight)
{
    for (int32_t i = 0; i < 14; ++i) {
        if (std::fabs(kPixelAspectByIdc[i] - pixelAspect) <= 0.00001) {
            idc = i;
            sarWidth = sarHeight = 0;
            return;
        }
    }
    idc = int32_t(kAspectExtendedSAR);
    // The closest fraction with both terms at most 255, from the continued fraction of the ratio.
    constexpr int64_t kMaxTerm = 255;
    int64_t bestNumerator = 0;
    int64_t bestDenominator = 1;
    // A negative or non-finite ratio skips the search and comes out as height 0 and width 1.
    if (pixelAspect > 0 && std::isfinite(pixelAspect)) {
        // h and k hold the last two numerators and denominators of the continued fraction. For
        // 1.125 the whole part 1 gives 1/1, the rest 0.125 turns into 8, and 8 * 1 + 1 over 8 * 1
        // + 0 gives 9/8, so the height is 9 and the width 8.
        int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
        double x = pixelAspect;
        for (int step = 0; step < 32; ++step) {
            const double whole = std::floor(x);
            if (whole > double(kMaxTerm))
                break;
            const int64_t a = int64_t(whole);
            const int64_t h2 = a * h1 + h0;
            const int64_t k2 = a * k1 + k0;
            if (h2 > kMaxTerm || k2 > kMaxTerm)
                break;
            h0 = h1;
            h1 = h2;
            k0 = k1;
            k1 = k2;
            bestNumerator = h1;
            bestDenominator = k1;
            const double fraction = x - whole;
            // A remainder this small is rounding error; its reciprocal would be a huge,
            // meaningless next term.
            if (fraction < 1e-9)
                break;
            x = 1.0 / fraction;
        }
        if (bestNumerator == 0) {
            // Below 1/255: the smallest fraction there is.
            bestNumerator = 1;
            bestDenominator = kMaxTerm;
        }
    }
    sarHeight = int32_t(bestNumerator);
    sarWidth = int32_t(bestDenominator);
}

std::vector<uint8_t> AVCUtils::CreateImageDescription(const AVCInfo& info, uint32_t codecType,
                                                      uint32_t vendor, const std::string& name,
                                                      bool addUUIDAtom)
{
    constexpr int32_t kBoth = AVCInfo::kSequenceParsed | AVCInfo::kPictureParsed;
    if ((info.mFlags & kBoth) != kBoth)
        return {};
    std::vector<uint8_t> atoms;
    // This codec type gets the two sets in atoms of their own, as payloads without NAL header or
    // emulation prevention, and of the picture sets only slot 0. Other types get a single avcC
    // record with all of them. The comparison heeds case, unlike IsAVCCodec.
    if (codecType == Code("Jvt2")) {
        const std::vector<uint8_t> sps =
            WrittenRBSP([&](BitIO& io) { return WriteSequenceParametersRBSP(io, info); });
        const std::vector<uint8_t> pps =
            WrittenRBSP([&](BitIO& io) { return WritePictureParametersRBSP(io, info, 0); });
        if (sps.empty() || pps.empty())
            return {};
        constexpr uint8_t kNoNaluOptions[4] = {0, 0, 0, 0};
        UImageDescription::AppendAtom(atoms, Code("nalu"), kNoNaluOptions);
        UImageDescription::AppendAtom(atoms, Code("spsn"), sps);
        UImageDescription::AppendAtom(atoms, Code("ppsn"), pps);
    } else {
        const std::vector<uint8_t> record = AVCInfoToAVCConfiguration(info);
        if (record.empty())
            return {};
        UImageDescription::AppendAtom(atoms, Code("avcC"), record);
    }
    if (addUUIDAtom) {
        constexpr uint8_t kExtension[20] = {0x6B, 0x68, 0x40, 0xF2, 0x5F, 0x24, 0x4F, 0xC5, 0xBA, 0x39,
                                            0xA5, 0x1B, 0xCF, 0x03, 0x23, 0xF3, 0,    0,    0,    1};
        UImageDescription::AppendAtom(atoms, Code("uuid"), kExtension);
    }

    return UImageDescription::Make(codecType, vendor, uint32_t(info.mWidth), uint32_t(info.mHeight), name,
                                   atoms);
}
