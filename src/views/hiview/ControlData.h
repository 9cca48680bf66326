#pragma once

#include "core/types/TCFString.h"
#include "core/ui/CFDraw.h"
#include "platform/Errors.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <cstdint>
#include <variant>

// Control data tags.
namespace cd {
using platform::FourCharCode;
constexpr uint32_t kText = uint32_t(FourCharCode("cfst"));
constexpr uint32_t kSelection = uint32_t(FourCharCode("sele"));
constexpr uint32_t kFontStyle = uint32_t(FourCharCode("font"));
constexpr uint32_t kMenuHandle = uint32_t(FourCharCode("mhan"));
constexpr uint32_t kMenuRef = uint32_t(FourCharCode("omrf"));
constexpr uint32_t kContent = uint32_t(FourCharCode("cont"));
constexpr uint32_t kTruncation = uint32_t(FourCharCode("trun"));
constexpr uint32_t kMultiline = uint32_t(FourCharCode("stim"));
constexpr uint32_t kKind = uint32_t(FourCharCode("kind"));
constexpr uint32_t kViewObject = uint32_t(FourCharCode("This"));
constexpr uint32_t kTabInfo = uint32_t(FourCharCode("tabi"));
constexpr uint32_t kTabEnabled = uint32_t(FourCharCode("enab"));

constexpr int32_t kErrDataSizeMismatch = -30591;
constexpr int32_t kErrUnknownControl = -30584;
constexpr int32_t kErrDataNotSupported = -30582;
}  // namespace cd

struct ControlKind {
    uint32_t signature = 0;
    uint32_t kind = 0;
    friend bool operator==(const ControlKind&, const ControlKind&) = default;
};

struct ControlEditTextSelectionRec {
    int16_t selStart = 0;
    int16_t selEnd = 0;
};

struct ControlButtonContentInfo {
    int16_t contentType = 0;  // 0 none, else an icon
    QIcon icon;
};

struct ControlTabInfoRec {
    int16_t version = 1;
    int16_t iconSuiteID = 0;
    TCFString name;
};

bool SameFontStyle(const ControlFontStyleRec& a, const ControlFontStyleRec& b);

// One value of control data. Which alternative a request holds is the type it asks for; monostate
// asks only whether the tag is answered.
using ControlDataValue = std::variant<std::monostate, bool, int16_t, int32_t, uint32_t, TCFString,
                                      ControlEditTextSelectionRec, ControlFontStyleRec, ControlKind,
                                      ControlButtonContentInfo, QPointer<QMenu>, ControlTabInfoRec>;

// The size a value has in the control data tables.
uint32_t ControlDataSize(const ControlDataValue& value);

// The buffer of a data request as it travels in an event.
class ControlDataSlot {
public:
    ControlDataValue value;
};
