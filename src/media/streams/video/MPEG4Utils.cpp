/*
 * Parses the start codes and headers of an MPEG-4 video stream, keeps a running clock from its
 * picture headers, and writes headers back for a movie's image description. ParseMPEG4 scans for
 * start codes and fills an MPEG4Info that persists between calls: the layer header must be known
 * before a picture header is read, since it fixes field widths, and UpdateTimeStamps follows each
 * parsed picture. CreateImageDescription goes the other way, serialising the same structures into
 * an esds atom. MPEG4Info::Reset forgets the stream and its clock.
 */
#include "media/streams/video/MPEG4Utils.h"

#include "media/streams/video/UImageDescription.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// The headers are read and written by one description of their syntax, walked by a reader or by a
// writer, so that the two cannot disagree.
class SyntaxReader {
public:
    explicit SyntaxReader(BitIO& io) : fIO(io) {}
    static constexpr bool kWriting = false;
    // The value is a reference because reading stores into it; SyntaxWriter has the same signature
    // so that the templates fit both, but it only reads the value.
    void Field(int bits, uint32_t& value) { value = fIO.GetBits(bits); }
    // The bit is dropped unchecked, so a stream with a wrong marker still parses; the writer puts
    // the 1.
    void Marker() { fIO.GetBit(); }
    BitIO& IO() { return fIO; }

private:
    BitIO& fIO;
};

class SyntaxWriter {
public:
    explicit SyntaxWriter(BitIO& io) : fIO(io) {}
    static constexpr bool kWriting = true;
    void Field(int bits, uint32_t& value) { fIO.PutBits(bits, value); }
    void Marker() { fIO.PutBit(1); }
    BitIO& IO() { return fIO; }

private:
    BitIO& fIO;
};

// Indexed by the four-bit shape extension; AuxComponentCount masks the index so that it stays
// within the 16 entries.
constexpr uint8_t kAuxComponentsByShapeExtension[16] = {1, 1, 2, 2, 3, 1, 2, 1, 1, 2, 3, 2, 3, 3, 3, 3};

constexpr uint32_t kVisualObjectTypeVideo = 1;
constexpr uint32_t kVisualObjectTypeStillTexture = 2;
constexpr uint32_t kAspectExtended = 15;
constexpr uint32_t kProfileSimple = 0xF3;      // the default of a progressive layer
constexpr uint32_t kProfileInterlaced = 0xF5;  // the default of an interlaced layer
// A picture header this close to the end of the bytes is likely cut short, and a cut one would time the
// stream wrongly. The sequence headers are read however short: a decoder configuration holds nothing
// else, and past the bytes the reader gives zeros.
constexpr int64_t kMinimumHeaderBytes = 128;
constexpr int kMaxVOPIdBits = 15;
constexpr uint32_t kTicksPerSecond = 90000;
// A resolution of 60 stands for 59.94 fields: whole frames of 3000 ticks are really 3003.
constexpr uint32_t kFieldResolution = 60;

int32_t BitsFor(uint32_t value)
{
    // At least one bit, even for 0. A value of 24 needs 5 bits and 29999 needs 15.
    return std::max(1, int32_t(std::bit_width(value)));
}

template <class Access>
void VisualObjectSyntax(Access& a, VOInfo& vo)
{
    // Fields behind a clear flag are neither read nor written and keep what the structure held.
    // GetVisualObjectInfo starts from a fresh structure, so there they keep their defaults.
    a.Field(1, vo.is_visual_object_identifier);
    if (vo.is_visual_object_identifier) {
        a.Field(4, vo.visual_object_verid);
        a.Field(3, vo.visual_object_priority);
    }
    a.Field(4, vo.visual_object_type);
    if (vo.visual_object_type != kVisualObjectTypeVideo &&
        vo.visual_object_type != kVisualObjectTypeStillTexture)
        return;
    a.Field(1, vo.video_signal_type);
    if (!vo.video_signal_type)
        return;
    a.Field(3, vo.video_format);
    a.Field(1, vo.video_range);
    a.Field(1, vo.colour_description);
    if (vo.colour_description) {
        a.Field(8, vo.colour_primaries);
        a.Field(8, vo.transfer_characteristics);
        a.Field(8, vo.matrix_coefficients);
    }
}

template <class Access>
void ComplexityDefinitionSyntax(Access& a, VOPComplexityEstimation& ce)
{
    a.Field(2, ce.estimation_method);
    // Flags follow for methods 0 and 1 only. ReadVOPComplexityEstimation applies the same test, so
    // definition and values stay in step.
    if (ce.estimation_method > 1)
        return;
    a.Field(1, ce.shape_complexity_estimation_disable);
    // The group flags are disables: a 0 here means that the single flags of the group follow.
    if (!ce.shape_complexity_estimation_disable) {
        for (uint32_t* flag :
             {&ce.opaque, &ce.transparent, &ce.intra_cae, &ce.inter_cae, &ce.no_update, &ce.upsampling})
            a.Field(1, *flag);
    }
    a.Field(1, ce.texture_complexity_estimation_set_1_disable);
    if (!ce.texture_complexity_estimation_set_1_disable) {
        for (uint32_t* flag : {&ce.intra_blocks, &ce.inter_blocks, &ce.inter4v_blocks, &ce.not_coded_blocks})
            a.Field(1, *flag);
    }
    // Markers are fixed 1 bits that break up runs of zeros which could look like a start code.
    // They are part of the layout, so leaving one out would shift the fields behind it.
    a.Marker();
    a.Field(1, ce.texture_complexity_estimation_set_2_disable);
    if (!ce.texture_complexity_estimation_set_2_disable) {
        for (uint32_t* flag : {&ce.dct_coefs, &ce.dct_lines, &ce.vlc_symbols, &ce.vlc_bits})
            a.Field(1, *flag);
    }
    a.Field(1, ce.motion_compensation_complexity_disable);
    if (!ce.motion_compensation_complexity_disable) {
        for (uint32_t* flag :
             {&ce.apm, &ce.npm, &ce.interpolate_mc_q, &ce.forw_back_mc_q, &ce.halfpel2, &ce.halfpel4})
            a.Field(1, *flag);
    }
    a.Marker();
    if (ce.estimation_method == 1) {
        a.Field(1, ce.version2_complexity_estimation_disable);
        if (!ce.version2_complexity_estimation_disable) {
            a.Field(1, ce.sadct);
            a.Field(1, ce.quarterpel);
        }
    }
}

template <class Access>
void QuantizerMatrixSyntax(Access& a, uint32_t& load, QuantizerMatrix& matrix)
{
    a.Field(1, load);
    if (!load)
        return;
    // A matrix that begins with 0 is written as the lone closing 0, because a 0 cannot stand for a
    // value within the list.
    if constexpr (Access::kWriting) {
        // The values up to where the rest repeat the last one, then the 0 that ends a shorter list.
        size_t count = matrix[0] == 0 ? 0 : matrix.size();
        // A matrix of 16, 17, 18 and then 18 to the end shrinks to three values and goes out as
        // 16, 17, 18, 0; LoadQuantizerMatrix repeats the 18. If the last two entries differ, the
        // whole matrix is written with no closing 0.
        while (count > 1 && matrix[count - 1] == matrix[count - 2])
            --count;
        for (size_t i = 0; i < count; ++i)
            a.Field(8, matrix[i]);
        if (count < matrix.size()) {
            uint32_t end = 0;
            a.Field(8, end);
        }
    } else {
        MPEG4Utils::LoadQuantizerMatrix(a.IO(), matrix);
    }
}

template <class Access>
void SpriteSyntax(Access& a, VOLInfo& vol)
{
    if (vol.sprite_enable != kSpriteStatic && vol.sprite_enable != kSpriteGMC)
        return;
    // Global motion compensation has no sprite picture of its own, so the size and position are
    // absent, as is the low-latency flag at the end.
    if (vol.sprite_enable != kSpriteGMC) {
        for (uint32_t* field : {&vol.sprite_width, &vol.sprite_height, &vol.sprite_left_coordinate,
                                &vol.sprite_top_coordinate}) {
            a.Field(13, *field);
            a.Marker();
        }
    }
    a.Field(6, vol.no_of_sprite_warping_points);
    a.Field(2, vol.sprite_warping_accuracy);
    a.Field(1, vol.sprite_brightness_change);
    if (vol.sprite_enable != kSpriteGMC)
        a.Field(1, vol.low_latency_sprite_enable);
}

template <class Access>
void ShapeSamplingSyntax(Access& a, VOLInfo& vol)
{
    a.Field(5, vol.shape_hor_sampling_factor_n);
    a.Field(5, vol.shape_hor_sampling_factor_m);
    a.Field(5, vol.shape_vert_sampling_factor_n);
    a.Field(5, vol.shape_vert_sampling_factor_m);
}

template <class Access>
void ScalabilitySyntax(Access& a, VOLInfo& vol)
{
    a.Field(1, vol.scalability);
    if (!vol.scalability)
        return;
    a.Field(1, vol.hierarchy_type);
    a.Field(4, vol.ref_layer_id);
    a.Field(1, vol.ref_layer_sampling_direc);
    a.Field(5, vol.hor_sampling_factor_n);
    a.Field(5, vol.hor_sampling_factor_m);
    a.Field(5, vol.vert_sampling_factor_n);
    a.Field(5, vol.vert_sampling_factor_m);
    a.Field(1, vol.enhancement_type);
    if (vol.video_object_layer_shape == kShapeBinary && vol.hierarchy_type == 0) {
        a.Field(1, vol.use_ref_shape);
        a.Field(1, vol.use_ref_texture);
        ShapeSamplingSyntax(a, vol);
    }
}

// The part of the layer header that a layer with texture has.
template <class Access>
void TextureLayerSyntax(Access& a, VOLInfo& vol)
{
    // Version 1 has a narrower syntax: sprite_enable takes one bit instead of two, and the sadct,
    // quarter-sample, newpred and reduced-resolution fields are absent. A wrong version would
    // therefore misplace the fields after the first difference.
    const bool version1 = vol.video_object_layer_verid == 1;
    if (vol.video_object_layer_shape == kShapeRectangular) {
        a.Marker();
        a.Field(13, vol.video_object_layer_width);
        a.Marker();
        a.Field(13, vol.video_object_layer_height);
        a.Marker();
    }
    a.Field(1, vol.interlaced);
    a.Field(1, vol.obmc_disable);
    a.Field(version1 ? 1 : 2, vol.sprite_enable);
    SpriteSyntax(a, vol);
    if (!version1 && vol.video_object_layer_shape != kShapeRectangular)
        a.Field(1, vol.sadct_disable);
    a.Field(1, vol.not_8_bit);
    if (vol.not_8_bit) {
        a.Field(4, vol.quant_precision);
        a.Field(4, vol.bits_per_pixel);
    }
    if (vol.video_object_layer_shape == kShapeGrayscale) {
        a.Field(1, vol.no_gray_quant_update);
        a.Field(1, vol.composition_method);
        a.Field(1, vol.linear_composition);
    }
    a.Field(1, vol.quant_type);
    if (vol.quant_type) {
        QuantizerMatrixSyntax(a, vol.load_intra_quant_mat, vol.intra_quant_mat);
        QuantizerMatrixSyntax(a, vol.load_nonintra_quant_mat, vol.nonintra_quant_mat);
        if (vol.video_object_layer_shape == kShapeGrayscale) {
            // One pair of matrices for each auxiliary component; the count is capped at
            // kMaxAuxComponents before it indexes the per-component arrays.
            for (int i = 0; i < std::min(vol.AuxComponentCount(), kMaxAuxComponents); ++i) {
                QuantizerMatrixSyntax(a, vol.load_intra_quant_mat_grayscale[size_t(i)],
                                      vol.intra_quant_mat_grayscale[size_t(i)]);
                QuantizerMatrixSyntax(a, vol.load_nonintra_quant_mat_grayscale[size_t(i)],
                                      vol.nonintra_quant_mat_grayscale[size_t(i)]);
            }
        }
    }
    if (!version1)
        a.Field(1, vol.quarter_sample);
    a.Field(1, vol.complexity_estimation_disable);
    if (!vol.complexity_estimation_disable)
        ComplexityDefinitionSyntax(a, vol.complexity);
    a.Field(1, vol.resync_marker_disable);
    a.Field(1, vol.data_partitioned);
    if (vol.data_partitioned)
        a.Field(1, vol.reversible_vlc);
    if (!version1) {
        a.Field(1, vol.newpred_enable);
        if (vol.newpred_enable) {
            a.Field(2, vol.requested_upstream_message_type);
            a.Field(1, vol.newpred_segment_type);
        }
        a.Field(1, vol.reduced_resolution_vop_enable);
    }
    ScalabilitySyntax(a, vol);
}

template <class Access>
void VideoLayerSyntax(Access& a, VOLInfo& vol)
{
    a.Field(1, vol.random_accessible_vol);
    a.Field(8, vol.video_object_type_indication);
    a.Field(1, vol.is_object_layer_identifier);
    if (vol.is_object_layer_identifier) {
        a.Field(4, vol.video_object_layer_verid);
        a.Field(3, vol.video_object_layer_priority);
    } else if constexpr (!Access::kWriting) {
        // A layer without an identifier is version 1, and later widths and presence tests rely on
        // that. The writer does not touch the structure, so a caller that clears the identifier
        // must also hold version 1 for the output to read back the same.
        vol.video_object_layer_verid = 1;
    }
    a.Field(4, vol.aspect_ratio_info);
    if (vol.aspect_ratio_info == kAspectExtended) {
        a.Field(8, vol.par_width);
        a.Field(8, vol.par_height);
    }
    a.Field(1, vol.vol_control_parameters);
    if (vol.vol_control_parameters) {
        a.Field(2, vol.chroma_format);
        a.Field(1, vol.low_delay);
        a.Field(1, vol.vbv_parameters);
        if (vol.vbv_parameters) {
            a.Field(15, vol.first_half_bit_rate);
            a.Marker();
            a.Field(15, vol.latter_half_bit_rate);
            a.Marker();
            a.Field(15, vol.first_half_vbv_buffer_size);
            a.Marker();
            a.Field(3, vol.latter_half_vbv_buffer_size);
            a.Field(11, vol.first_half_vbv_occupancy);
            a.Marker();
            a.Field(15, vol.latter_half_vbv_occupancy);
            a.Marker();
        }
    }
    a.Field(2, vol.video_object_layer_shape);
    if (vol.video_object_layer_shape == kShapeGrayscale && vol.video_object_layer_verid != 1)
        a.Field(4, vol.video_object_layer_shape_extension);
    a.Marker();
    // Has to come before the fixed increment, whose width TimeIncrementBits derives from this
    // value: a resolution of 30000 makes it 15 bits.
    a.Field(16, vol.vop_time_increment_resolution);
    a.Marker();
    a.Field(1, vol.fixed_vop_rate);
    if (vol.fixed_vop_rate)
        a.Field(vol.TimeIncrementBits(), vol.fixed_vop_time_increment);
    // A binary-only layer has no texture, so of the rest it carries only the short scalability
    // part and the resync flag.
    if (vol.video_object_layer_shape != kShapeBinaryOnly) {
        TextureLayerSyntax(a, vol);
        return;
    }
    if (vol.video_object_layer_verid != 1) {
        a.Field(1, vol.scalability);
        if (vol.scalability) {
            a.Field(4, vol.ref_layer_id);
            ShapeSamplingSyntax(a, vol);
        }
    }
    a.Field(1, vol.resync_marker_disable);
}

int64_t ScaleToTicks(int64_t value, uint32_t resolution)
{
    // At a resolution of 60, 2 units are 3000 ticks and become 3003, while 1 unit is 1500 and
    // stays. At 30000, 1001 units give 3003 directly. The sign is kept, so a backward step scales
    // the same way.
    int64_t ticks = value * kTicksPerSecond / resolution;
    if (resolution == kFieldResolution && ticks % 3000 == 0)
        ticks = ticks / 3000 * 3003;
    return ticks;
}

int64_t Magnitude(int64_t value)
{
    return value < 0 ? -value : value;
}

// A systems descriptor: its tag, its length in the 4-byte form, and its body.
void PutDescriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& body)
{
    out.push_back(tag);
    platform::BigEndianWriter(out).U32(MPEG4Utils::EncodeTagLength(uint32_t(body.size())));
    out.insert(out.end(), body.begin(), body.end());
}

// The headers of the layer as a decoder's configuration carries them.
std::vector<uint8_t> DecoderSpecificInfo(const MPEG4Info& info)
{
    // Working space for the bit writer; it is cut down to the bytes written before it is returned.
    std::vector<uint8_t> bytes(1024);
    BitIO io(bytes.data(), int64_t(bytes.size()));
    // The stream's own profile and level: a decoder sizes itself by them.
    io.PutUInt32(kMPEG4VisualObjectSequenceStartCode);
    io.PutByte(uint8_t(info.mFlags & MPEG4Info::kProfileKnown ? info.mProfileLevel : kProfileSimple));
    io.PutUInt32(kMPEG4VisualObjectStartCode);
    MPEG4Utils::WriteVisualObjectInfo(io, info.mVisualObject);
    io.PutUInt32(kMPEG4VideoObjectStartCode);
    io.PutUInt32(kMPEG4VideoObjectLayerStartCode);
    MPEG4Utils::WriteVideoLayerInfo(io, info.mVOL);
    bytes.resize(size_t(io.GetBytePosition()));
    return bytes;
}

// Each descriptor states the length of its body in front, so the nesting is built from the inside
// out: the layer headers go into the decoder configuration, that and the sync-layer descriptor
// into the ES descriptor, and that into the atom.
std::vector<uint8_t> EsdsAtom(const MPEG4Info& info)
{
    constexpr uint8_t kESDescriptorTag = 3;
    constexpr uint8_t kDecoderConfigTag = 4;
    constexpr uint8_t kDecoderSpecificTag = 5;
    constexpr uint8_t kSLConfigTag = 6;
    constexpr uint8_t kObjectTypeVisual = 0x20;
    constexpr uint8_t kStreamTypeVisual = 4;
    constexpr uint8_t kStreamPriorityHighest = 31;
    constexpr uint8_t kSLPredefinedMP4 = 2;

    // The stream type sits above two single bits, of which the lowest is set: 4 << 2 | 1 is 0x11.
    // The three zeros after it are the decoder buffer size, left unstated.
    std::vector<uint8_t> config = {kObjectTypeVisual, uint8_t(kStreamTypeVisual << 2 | 1), 0, 0, 0};
    platform::BigEndianWriter configWriter(config);
    configWriter.U32(0);  // maxBitrate
    configWriter.U32(0);  // avgBitrate
    PutDescriptor(config, kDecoderSpecificTag, DecoderSpecificInfo(info));

    std::vector<uint8_t> es;
    platform::BigEndianWriter(es).U16(0);  // ES_ID
    es.push_back(kStreamPriorityHighest);
    PutDescriptor(es, kDecoderConfigTag, config);
    PutDescriptor(es, kSLConfigTag, {kSLPredefinedMP4});

    std::vector<uint8_t> body;
    platform::BigEndianWriter(body).U32(0);  // version and flags
    PutDescriptor(body, kESDescriptorTag, es);
    std::vector<uint8_t> atom;
    UImageDescription::AppendAtom(atom, 0x65736473, body);  // 'esds'
    return atom;
}

}  // namespace

void MPEG4Info::Reset()
{
    mFlags = 0;
    mProfileLevel = 0;
    mVisualObject = VOInfo();
    mShortHeader = false;
    mVOLID = 0;
    mVOL = VOLInfo();
    mGOV = GOVInfo();
    mVOP = VOPInfo();
    mVOPComplexity = VOPComplexityEstimation();
    mPixelAspect = 0;
    mVOPCount = 0;
    mTimeStamp = 0;
    mFrameDuration = 0;
    // -1 marks an empty slot, where UpdateTimeStamps stops looking back. It cannot be mistaken for
    // an increment, which is read as an unsigned field.
    mIncrementHistory.fill(-1);
}

int32_t VOLInfo::AuxComponentCount() const
{
    // Version 1 has no shape extension field in its header, so a grayscale layer of that version
    // counts as one component.
    if (video_object_layer_shape != kShapeGrayscale || video_object_layer_verid == 1)
        return 1;
    return kAuxComponentsByShapeExtension[video_object_layer_shape_extension & 15];
}

int32_t VOLInfo::TimeIncrementBits() const
{
    // Increments run from 0 to the resolution less one, so a resolution of 25 needs the 5 bits of
    // 24. The guard keeps a resolution of 0 from wrapping to a huge unsigned value.
    return BitsFor(vop_time_increment_resolution > 0 ? vop_time_increment_resolution - 1 : 0);
}

bool MPEG4Utils::IsMPEG4Codec(uint32_t fourCC)
{
    static constexpr char kCodecs[][5] = {"MP4V", "DX50", "MPG4", "MP4S", "DIVX", "XVID", "3IV2", "3IV1",
                                          "3IVD", "DIV3", "DIV4", "DIV5", "DIV6", "MPG3", "MP43", "AP41",
                                          "NAVI", "M4S2", "RMP4", "DM4V", "BLZ0", "DX45", "COL0", "COL1",
                                          "UMP4", "XVIX", "DMK2", "SAN3", "SEDG"};
    // Folds the code to upper case byte by byte, with the first character in the top byte, so
    // 'divx' and 'DIVX' match the same entry. Digits pass unchanged.
    uint32_t upper = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t c = uint8_t(fourCC >> shift);
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        upper = upper << 8 | c;
    }
    for (const char* code : kCodecs) {
        const uint32_t value = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                               uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]);
        if (value == upper)
            return true;
    }
    return false;
}

void MPEG4Utils::GetVisualObjectInfo(BitIO& io, VOInfo& vo)
{
    vo = VOInfo();
    SyntaxReader reader(io);
    VisualObjectSyntax(reader, vo);
    io.Align(false);
}

void MPEG4Utils::GetGOVInfo(BitIO& io, GOVInfo& gov)
{
    // The group's time code is only stored; UpdateTimeStamps works from picture increments and
    // does not consult it.
    gov.time_code_hours = io.GetBits(5);
    gov.time_code_minutes = io.GetBits(6);
    io.GetBit();  // marker
    gov.time_code_seconds = io.GetBits(6);
    gov.closed_gov = io.GetBit();
    gov.broken_link = io.GetBit();
    io.Align(false);
}

void MPEG4Utils::GetVideoLayerInfo(BitIO& io, VOLInfo& vol)
{
    vol = VOLInfo();
    SyntaxReader reader(io);
    VideoLayerSyntax(reader, vol);
    io.Align(false);
}

void MPEG4Utils::DefineVOPComplexityEstimation(BitIO& io, VOPComplexityEstimation& ce)
{
    // The structure is not reset here, so flags of a group that the stream disables keep the
    // caller's earlier values.
    SyntaxReader reader(io);
    ComplexityDefinitionSyntax(reader, ce);
}

void MPEG4Utils::WriteVOPComplexityEstimationDef(BitIO& io, const VOPComplexityEstimation& ce)
{
    // The shared syntax takes a mutable structure, hence the copy of the const input.
    VOPComplexityEstimation copy = ce;
    SyntaxWriter writer(io);
    ComplexityDefinitionSyntax(writer, copy);
}

void MPEG4Utils::ReadVOPComplexityEstimation(BitIO& io, uint32_t type, VOPComplexityEstimation& ce)
{
    if (ce.estimation_method > 1)
        return;
    // Each value is read when its flag was defined; the table gives the VOP types that carry it.
    struct Value {
        // Pointers to members pair the flag from the definition with the field that receives the
        // value, so one loop can serve the whole table.
        uint32_t VOPComplexityEstimation::*flag;
        uint32_t VOPComplexityEstimation::*value;
        int bits;
        bool i, p, b, s;
        bool version2;
    };
    using C = VOPComplexityEstimation;
    // The rows stand in the order of the values in the picture header, which is not that of the
    // definition flags: interpolate_mc_q comes after halfpel4 here but before forw_back_mc_q
    // there. Moving a row would misread the values after it.
    static constexpr Value kValues[] = {
        {&C::opaque, &C::dcecs_opaque, 8, true, true, true, false, false},
        {&C::transparent, &C::dcecs_transparent, 8, true, true, true, false, false},
        {&C::intra_cae, &C::dcecs_intra_cae, 8, true, true, true, false, false},
        {&C::inter_cae, &C::dcecs_inter_cae, 8, true, true, true, false, false},
        {&C::no_update, &C::dcecs_no_update, 8, true, true, true, false, false},
        {&C::upsampling, &C::dcecs_upsampling, 8, true, true, true, false, false},
        {&C::intra_blocks, &C::dcecs_intra_blocks, 8, true, true, true, true, false},
        {&C::not_coded_blocks, &C::dcecs_not_coded_blocks, 8, true, true, true, true, false},
        {&C::dct_coefs, &C::dcecs_dct_coefs, 8, true, true, true, true, false},
        {&C::dct_lines, &C::dcecs_dct_lines, 8, true, true, true, true, false},
        {&C::vlc_symbols, &C::dcecs_vlc_symbols, 8, true, true, true, true, false},
        {&C::vlc_bits, &C::dcecs_vlc_bits, 4, true, true, true, true, false},
        {&C::inter_blocks, &C::dcecs_inter_blocks, 8, false, true, true, true, false},
        {&C::inter4v_blocks, &C::dcecs_inter4v_blocks, 8, false, true, true, true, false},
        {&C::apm, &C::dcecs_apm, 8, false, true, true, true, false},
        {&C::npm, &C::dcecs_npm, 8, false, true, true, true, false},
        {&C::forw_back_mc_q, &C::dcecs_forw_back_mc_q, 8, false, true, true, true, false},
        {&C::halfpel2, &C::dcecs_halfpel2, 8, false, true, true, true, false},
        {&C::halfpel4, &C::dcecs_halfpel4, 8, false, true, true, true, false},
        {&C::interpolate_mc_q, &C::dcecs_interpolate_mc_q, 8, false, false, true, true, false},
        {&C::sadct, &C::dcecs_sadct, 8, true, true, true, true, true},
        {&C::quarterpel, &C::dcecs_quarterpel, 8, false, true, true, true, true},
    };
    for (const Value& v : kValues) {
        const bool carried = (type == kVOPTypeI && v.i) || (type == kVOPTypeP && v.p) ||
                             (type == kVOPTypeB && v.b) || (type == kVOPTypeS && v.s);
        // The version 2 rows also need method 1, because the definition reads their flags only
        // then.
        if (!carried || !(ce.*v.flag) || (v.version2 && ce.estimation_method != 1))
            continue;
        ce.*v.value = io.GetBits(v.bits);
    }
}

void MPEG4Utils::LoadQuantizerMatrix(BitIO& io, QuantizerMatrix& matrix)
{
    // The bytes 8, 16, 19, 0 give 8, 16, 19 and then 19 to the end. Values are stored in stream
    // order, with no scan reordering. If the first byte is 0, the whole matrix becomes 0.
    uint32_t last = 0;
    size_t i = 0;
    for (; i < matrix.size(); ++i) {
        const uint32_t value = io.GetBits(8);
        if (value == 0)
            break;
        matrix[i] = last = value;
    }
    for (; i < matrix.size(); ++i)
        matrix[i] = last;
}

bool MPEG4Utils::GetVOPInfo(BitIO& io, MPEG4Info& info)
{
    // The layer decides the width of the increment and which fields are present, so without it
    // nothing is read or changed.
    if (!(info.mFlags & MPEG4Info::kLayerKnown))
        return false;
    const VOLInfo& vol = info.mVOL;
    VOPInfo& vop = info.mVOP;
    vop = VOPInfo();
    vop.vop_coding_type = io.GetBits(2);
    // Past the end the reader gives zeros, so the count ends within the bytes held.
    while (io.GetBit() == 1)
        ++vop.modulo_time_base;
    io.GetBit();  // marker
    const int incrementBits = vol.TimeIncrementBits();
    vop.vop_time_increment = io.GetBits(incrementBits);
    io.GetBit();  // marker
    vop.vop_coded = io.GetBit();
    // A picture that is not coded ends after this bit. The call still succeeds, but
    // UpdateTimeStamps ignores the picture, so it neither moves the clock nor enters the history.
    if (!vop.vop_coded) {
        io.Align(false);
        return true;
    }
    if (vol.newpred_enable) {
        // The id is three bits wider than the increment, up to 15: an increment of 5 bits gives 8,
        // and one of 13 or more gives 15.
        const int idBits = std::min(incrementBits + 3, kMaxVOPIdBits);
        vop.vop_id = io.GetBits(idBits);
        vop.vop_id_for_prediction_indication = io.GetBit();
        if (vop.vop_id_for_prediction_indication)
            vop.vop_id_for_prediction = io.GetBits(idBits);
        io.GetBit();  // marker
    }
    const uint32_t shape = vol.video_object_layer_shape;
    const uint32_t type = vop.vop_coding_type;
    // The rounding bit exists only where prediction can use it: in P pictures, and in S pictures
    // under global motion compensation.
    if (shape != kShapeBinaryOnly &&
        (type == kVOPTypeP || (type == kVOPTypeS && vol.sprite_enable == kSpriteGMC)))
        vop.vop_rounding_type = io.GetBit();
    if (vol.reduced_resolution_vop_enable && shape == kShapeRectangular &&
        (type == kVOPTypeP || type == kVOPTypeI))
        vop.vop_reduced_resolution = io.GetBit();
    if (shape != kShapeRectangular) {
        if (!(vol.sprite_enable == kSpriteStatic && type == kVOPTypeI)) {
            for (uint32_t* field : {&vop.vop_width, &vop.vop_height, &vop.vop_horizontal_mc_spatial_ref,
                                    &vop.vop_vertical_mc_spatial_ref}) {
                *field = io.GetBits(13);
                io.GetBit();  // marker
            }
        }
        if (shape != kShapeBinaryOnly && vol.scalability && vol.enhancement_type)
            vop.background_composition = io.GetBit();
        vop.change_conv_ratio_disable = io.GetBit();
        vop.vop_constant_alpha = io.GetBit();
        if (vop.vop_constant_alpha)
            vop.vop_constant_alpha_value = io.GetBits(8);
    }
    if (shape == kShapeBinaryOnly) {
        io.Align(false);
        return true;
    }
    if (!vol.complexity_estimation_disable) {
        // The flags that say which values follow belong to the layer. They are copied first and
        // the values of this picture are filled in beside them, so the layer's own structure stays
        // unchanged.
        info.mVOPComplexity = vol.complexity;
        ReadVOPComplexityEstimation(io, type, info.mVOPComplexity);
    }
    vop.intra_dc_vlc_thr = io.GetBits(3);
    // These are the last fields taken; whatever follows them in the picture header is left unread.
    if (vol.interlaced) {
        vop.top_field_first = io.GetBit();
        vop.alternate_vertical_scan_flag = io.GetBit();
    }
    io.Align(false);
    return true;
}

int32_t MPEG4Utils::ParseMPEG4(const uint8_t* data, int64_t length, MPEG4Info& info)
{
    // Too short to hold a start code. The result then depends on whether an earlier call with the
    // same `info` found the layer.
    if (!data || length < 4)
        return (info.mFlags & MPEG4Info::kLayerKnown) ? 0 : kErrNoMPEG4Layer;
    // The scan moves one byte at a time whatever it finds. Each header gets its own reader placed
    // behind its start code, so how far a parser reads does not move the scan.
    for (int64_t i = 0; i + 4 <= length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint32_t code = 0x100u | data[i + 3];
        const int64_t left = length - (i + 4);
        BitIO io = BitIO::ForReading(std::span<const uint8_t>(data + i + 4, size_t(left)));
        if (code >= kMPEG4VideoObjectStartCode && code < kMPEG4VideoObjectLayerStartCode) {
            // A layer header is taken only when its start code comes right after that of a video
            // object. The code is looked at before it is consumed, so SkipBytes is what puts the
            // reader at the first field of the layer.
            const uint32_t next = io.NextBits(32);
            if (next >= kMPEG4VideoObjectLayerStartCode && next < kMPEG4VideoObjectLayerStartCode + 16) {
                info.mVOLID = next & 15;
                info.mShortHeader = false;
                io.SkipBytes(4);
                GetVideoLayerInfo(io, info.mVOL);
                info.mFlags |= MPEG4Info::kLayerKnown;
                info.mPixelAspect = GetPixelAspectRatio(info.mVOL);
            } else if ((next >> 10) == kMPEG4ShortVideoStartMarker) {
                // Short-header video is only noted: it brings no layer header, so kLayerKnown is
                // not set by it and a stream with nothing else still ends in kErrNoMPEG4Layer.
                info.mShortHeader = true;
            }
        } else if (code == kMPEG4VisualObjectSequenceStartCode) {
            info.mProfileLevel = io.GetBits(8);
            info.mFlags |= MPEG4Info::kProfileKnown;
        } else if (code == kMPEG4GroupOfVOPStartCode) {
            GetGOVInfo(io, info.mGOV);
            info.mFlags |= MPEG4Info::kGOVSeen;
        } else if (code == kMPEG4VisualObjectStartCode) {
            GetVisualObjectInfo(io, info.mVisualObject);
            info.mFlags |= MPEG4Info::kVisualObjectKnown;
        } else if (code == kMPEG4VOPStartCode && (info.mFlags & MPEG4Info::kLayerKnown)) {
            // Leaves the scan but not the call, so the defaults below are still filled in. With
            // 127 bytes left the picture is not timed; with 128 it is.
            if (left < kMinimumHeaderBytes)
                break;
            GetVOPInfo(io, info);
            info.mFlags |= MPEG4Info::kVOPParsed;
            // Runs once for each picture found, after its header is stored, so a buffer with
            // several pictures advances the clock through them in coded order.
            UpdateTimeStamps(info);
        }
    }
    if (!(info.mFlags & MPEG4Info::kLayerKnown))
        return kErrNoMPEG4Layer;
    // Defaults stand in for headers the stream has not shown. Setting the flag makes them last
    // across calls until a real header overwrites them.
    if (!(info.mFlags & MPEG4Info::kProfileKnown)) {
        info.mProfileLevel = info.mVOL.interlaced ? kProfileInterlaced : kProfileSimple;
        info.mFlags |= MPEG4Info::kProfileKnown;
    }
    if (!(info.mFlags & MPEG4Info::kVisualObjectKnown)) {
        info.mVisualObject = VOInfo();
        info.mVisualObject.visual_object_type = kVisualObjectTypeVideo;
        // With these two flags set, WriteVisualObjectInfo emits the signal and colour fields, and
        // IsPAL may consult video_format.
        info.mVisualObject.video_signal_type = 1;
        info.mVisualObject.colour_description = 1;
        info.mFlags |= MPEG4Info::kVisualObjectKnown;
    }
    // A zero is left when no ratio was worked out or when an extended one has a par_height of 0;
    // square pixels take its place.
    if (info.mPixelAspect == 0)
        info.mPixelAspect = 1.0;
    return 0;
}

void MPEG4Utils::PadBits(BitIO& io)
{
    // Writes a 0 and then 1s up to the byte boundary, so at least one bit: a writer that is
    // already aligned gets a full 0x7F byte. The loop also ends when PutBit fails, since at the
    // end of the buffer the boundary might not be reached.
    io.PutBit(0);
    while (io.GetBitPosition() != 0)
        if (!io.PutBit(1))
            break;
}

int32_t MPEG4Utils::WriteVisualObjectInfo(BitIO& io, const VOInfo& vo)
{
    // The returned count includes the padding. The writer should stand on a byte boundary here,
    // since the difference is taken in whole bytes.
    const int64_t start = io.GetBytePosition();
    VOInfo copy = vo;
    SyntaxWriter writer(io);
    VisualObjectSyntax(writer, copy);
    PadBits(io);
    return int32_t(io.GetBytePosition() - start);
}

int32_t MPEG4Utils::WriteVideoLayerInfo(BitIO& io, const VOLInfo& vol)
{
    const int64_t start = io.GetBytePosition();
    VOLInfo copy = vol;
    SyntaxWriter writer(io);
    VideoLayerSyntax(writer, copy);
    PadBits(io);
    return int32_t(io.GetBytePosition() - start);
}

double MPEG4Utils::GetPixelAspectRatio(const VOLInfo& vol)
{
    const double width = vol.video_object_layer_width;
    const double height = vol.video_object_layer_height;
    if (height <= 0)
        return 1.0;
    // The height over width a pixel needs for the coded size to fill a 4:3 or a 16:9 picture: 720
    // x 576 gives 0.9375 and 0.703125, 720 x 480 gives 1.125 and 0.84375.
    const double c43 = width * 0.75 / height;
    const double c169 = width * 0.5625 / height;
    switch (vol.aspect_ratio_info) {
    case 2:
    case 3: return c43;
    case 4:
    case 5: return c169;
    case kAspectExtended: {
        if (vol.par_width == 0)
            return 1.0;
        const double d = double(vol.par_height) / double(vol.par_width);
        // A ratio close to a standard shape snaps to it. For 704 x 576 with a pixel of 59:54, d is
        // 0.9153, within 0.02 of c43 at 0.9167, so c43 is returned.
        if (std::fabs(d - c43) <= 0.02)
            return c43;
        if (std::fabs(d - c169) <= 0.02)
            return c169;
        return d;
    }
    default: return 1.0;
    }
}

bool MPEG4Utils::IsPAL(const MPEG4Info& info)
{
    if (info.mFlags & MPEG4Info::kLayerKnown) {
        // Codes 2 and 4 are the 625-line pixel shapes, 3 and 5 the 525-line ones. An extended
        // ratio is judged by its form: wider than high, such as 16:15, means PAL, and higher than
        // wide, such as 8:9, does not. Equal sides decide nothing and leave it to the visual
        // object below.
        switch (info.mVOL.aspect_ratio_info) {
        case 2:
        case 4: return true;
        case 3:
        case 5: return false;
        case kAspectExtended:
            if (info.mVOL.par_height < info.mVOL.par_width)
                return true;
            if (info.mVOL.par_width < info.mVOL.par_height)
                return false;
            break;
        default: break;
        }
    }
    if ((info.mFlags & MPEG4Info::kVisualObjectKnown) && info.mVisualObject.video_signal_type) {
        constexpr uint32_t kVideoFormatPAL = 1;
        constexpr uint32_t kVideoFormatSECAM = 3;
        return info.mVisualObject.video_format == kVideoFormatPAL ||
               info.mVisualObject.video_format == kVideoFormatSECAM;
    }
    return false;
}

int64_t MPEG4Utils::GetWrapAroundDiff(int64_t& difference, int64_t modulus)
{
    // At a modulus of 25, an increment going from 24 to 0 gives -24, and adding 25 makes it 1. The
    // smallest magnitude wins, so the true step has to be shorter than half the modulus. On a tie
    // the unwrapped difference stays.
    int64_t best = difference;
    for (const int64_t candidate : {difference + modulus, difference - modulus})
        if (Magnitude(candidate) < Magnitude(best))
            best = candidate;
    difference = best;
    return best;
}

void MPEG4Utils::UpdateTimeStamps(MPEG4Info& info)
{
    if (!(info.mFlags & MPEG4Info::kLayerKnown) || !(info.mFlags & MPEG4Info::kVOPParsed) ||
        !info.mVOP.vop_coded)
        return;
    const uint32_t resolution = info.mVOL.vop_time_increment_resolution;
    if (resolution == 0)
        return;  // no clock to time by
    auto& history = info.mIncrementHistory;
    // Moves the history one place towards its old end and drops the oldest entry. It copies
    // backward because source and destination overlap; slot 0 is then free for the newest
    // increment.
    std::copy_backward(history.begin(), history.end() - 1, history.end());
    history[0] = info.mVOP.vop_time_increment;

    constexpr int64_t kUnknown = -1;
    int64_t duration = info.mVOL.fixed_vop_rate ? int64_t(info.mVOL.fixed_vop_time_increment) : kUnknown;
    int64_t step = 0;
    // The first picture after a Reset has no predecessor to be measured against, so it leaves the
    // time stamp where it is.
    const bool stepKnown = info.mVOPCount > 0 && history[1] >= 0;
    if (stepKnown) {
        // Signed, because coded order is not display order. At a resolution of 30000 the
        // increments 0, 3003, 1001, 2002 give steps of 3003, -2002 and 1001, which move the time
        // stamp from 0 to 9009, 3003 and 6006.
        step = history[0] - history[1];
        GetWrapAroundDiff(step, resolution);
        if (duration == kUnknown) {
            duration = step;
            // Looks for the shortest step in the history, since a reference picture jumps over the
            // ones shown before it. At the fourth picture of that run the steps are 1001, -2002
            // and 3003, so 1001 is kept. The first empty slot ends the search.
            for (size_t k = 1; k + 1 < history.size() && history[k + 1] >= 0; ++k) {
                int64_t pair = history[k] - history[k + 1];
                GetWrapAroundDiff(pair, resolution);
                if (Magnitude(pair) < Magnitude(duration))
                    duration = pair;
            }
        } else if (duration != 0 && step % duration != 0) {
            // A field-based increment that lost its top bit: find the pair it belongs to and mark it.
            for (size_t k = 0; k + 1 < history.size() && history[k + 1] >= 0; ++k) {
                if (((history[k] | 0x8000) - history[k + 1]) % duration == 0) {
                    history[k] |= 0x8000;
                    break;
                }
            }
        }
    }
    // Reordered pictures step backwards; a duration is a length either way.
    duration = Magnitude(duration);
    if (duration == kUnknown || duration == 0)
        duration = IsPAL(info) ? resolution / 25 : int64_t(resolution) * 3003 / kTicksPerSecond;
    if (stepKnown)
        info.mTimeStamp += ScaleToTicks(step, resolution);
    info.mFrameDuration = int32_t(ScaleToTicks(duration, resolution));
    ++info.mVOPCount;
}

uint32_t MPEG4Utils::EncodeTagLength(uint32_t length)
{
    // Four groups of seven bits, the first three marked as continued: 300 becomes 0x8080822C. The
    // length must stay below 2^28, as higher bits are dropped.
    return (((length >> 21) & 0x7F) | 0x80) << 24 | (((length >> 14) & 0x7F) | 0x80) << 16 |
           (((length >> 7) & 0x7F) | 0x80) << 8 | (length & 0x7F);
}

int32_t MPEG4Utils::GetTagLength(const uint8_t* bytes, int64_t available, int32_t& used)
{
    used = 0;
    // A null pointer counts as no bytes, so it ends in -1 like input that is cut short.
    const int64_t readable = bytes ? std::min<int64_t>(available, 4) : 0;
    int32_t size = 0;
    // Undoes EncodeTagLength and also takes shorter forms: 0x82 0x2C gives 300 with `used` at 2.
    // If none of the first four bytes closes the length, the result is -1 and `used` stays 0.
    for (int64_t i = 0; i < readable; ++i) {
        size = size << 7 | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80)) {
            used = int32_t(i + 1);
            return size;
        }
    }
    return -1;
}

bool MPEG4Utils::PatchMPEG4TimeStamp(uint8_t* data, int64_t count, uint32_t resolution, int64_t time)
{
    if (!data || resolution == 0)
        return false;
    int64_t start = -1;
    // Finds the first picture start code that has at least two bytes behind it. Later pictures in
    // the same buffer are not touched.
    for (int64_t i = 0; i + 6 <= count; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) {
            start = i + 4;
            break;
        }
    }
    if (start < 0)
        return false;
    BitIO io(data + start, count - start);
    io.SkipBits(2);  // vop_coding_type
    int ones = 0;
    // Each 1 stands for a whole second before the increment. Four or more are refused, and at that
    // point nothing has been written, so a false result leaves the bytes as they were.
    while (io.GetBit() == 1)
        if (++ones >= 4)
            return false;
    io.GetBit();  // marker
    const int bits = BitsFor(resolution - 1);
    // The second modulo brings a negative time into range: -1 at a resolution of 25 becomes 24.
    const int64_t increment = ((time % resolution) + resolution) % resolution;
    // Overwrites the old increment in place, before the shift below, which then carries it along
    // with the rest. `resolution` must be that of the stream's layer, or the field width would be
    // wrong.
    io.PutBits(bits, uint32_t(increment));
    if (ones == 0)
        return true;
    // Drop the seconds: every bit after the coding type moves `ones` places towards the start.
    const int64_t totalBits = (count - start) * 8;
    BitIO reader(data + start, count - start);
    BitIO writer(data + start, count - start);
    // Both work on the same bytes, with the reader `ones` bits ahead, so a bit is read before its
    // place is overwritten. The bits freed at the end are set to 0, and the length of the data
    // does not change.
    reader.SetBitPosition(2 + ones);
    writer.SetBitPosition(2);
    for (int64_t bit = 2 + ones; bit < totalBits; ++bit)
        writer.PutBit(reader.GetBit());
    for (int i = 0; i < ones; ++i)
        writer.PutBit(0);
    return true;
}

std::vector<uint8_t> MPEG4Utils::CreateImageDescription(const MPEG4Info& info, uint32_t codecType,
                                                        uint32_t vendor, const std::string& name)
{
    // An empty result tells the caller that no layer header has been parsed; without one there is
    // neither a picture size nor a decoder configuration to describe.
    if (!(info.mFlags & MPEG4Info::kLayerKnown))
        return {};
    const std::vector<uint8_t> atom = EsdsAtom(info);
    return UImageDescription::Make(codecType, vendor, info.mVOL.video_object_layer_width,
                                   info.mVOL.video_object_layer_height, name, atom);
}
