/*
 * Compares two font style records field by field, colours by their red, green and blue, and gives
 * the fixed byte count that a control data value stands for.
 */
#include "views/hiview/ControlData.h"

bool SameFontStyle(const ControlFontStyleRec& a, const ControlFontStyleRec& b)
{
    const auto same = [](const RGBColor& x, const RGBColor& y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue;
    };
    return a.flags == b.flags && a.font == b.font && a.size == b.size && a.style == b.style &&
           a.mode == b.mode && a.just == b.just && same(a.foreColor, b.foreColor) &&
           same(a.backColor, b.backColor);
}

// The sizes are fixed table values, not sizeof: a ControlTabInfoRec counts as 260 bytes although
// its name is a TCFString object, and a monostate, which carries no value, counts as 0. The
// overload is chosen by the alternative held, so a type added to ControlDataValue needs its own
// entry here.
uint32_t ControlDataSize(const ControlDataValue& value)
{
    struct Sizes {
        uint32_t operator()(std::monostate) const { return 0; }
        uint32_t operator()(bool) const { return 1; }
        uint32_t operator()(int16_t) const { return 2; }
        uint32_t operator()(int32_t) const { return 4; }
        uint32_t operator()(uint32_t) const { return 4; }
        uint32_t operator()(const TCFString&) const { return 4; }
        uint32_t operator()(const ControlEditTextSelectionRec&) const { return 4; }
        uint32_t operator()(const ControlFontStyleRec&) const { return 24; }
        uint32_t operator()(const ControlKind&) const { return 8; }
        uint32_t operator()(const ControlButtonContentInfo&) const { return 6; }
        uint32_t operator()(const QPointer<QMenu>&) const { return 4; }
        uint32_t operator()(const ControlTabInfoRec&) const { return 260; }
    };
    return std::visit(Sizes{}, value);
}
