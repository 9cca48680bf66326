#pragma once

#include "views/edit/CInlineEdit.h"

#include <cstdint>
#include <memory>

// Filters for names renamed in place on a data disc, by the disc's naming mode: strict ISO names in
// upper-case d-characters, DOS-compatible names with the DOS punctuation, long names without the colon.

// A character as a d-character: digits and capitals stay, small letters become capitals, the rest '_'.
uint32_t UCConvertToDChar(uint32_t ch);
// As a d-character, and space, '!', '"' and '%' to '?' stay too.
uint32_t UCConvertToAChar(uint32_t ch);
bool IsDOSChar(uint32_t ch);

// What the filters need of the volume builder, which lives above the toolkit: the naming rules of
// ISO 9660 names, and for an item its naming mode and kind.
class CISONamingRules {
public:
    virtual ~CISONamingRules() = default;
    virtual bool IsISOFileName(const TCFString& name, bool dosNames) const = 0;
    virtual void CreateISOName(const TCFString& name, TCFString& base, TCFString& extension,
                               bool dosNames) const = 0;
};

struct SISONameItem {
    enum Kind { kVolume, kFolder, kFile };
    int32_t naming = 0;  // 0 strict ISO, 1 DOS names, 2 and 3 long names
    Kind kind = kFile;
};

class CISONameSource {
public:
    virtual ~CISONameSource() = default;
    // The item `index` of folder `dirID`; a non-zero result is an error.
    virtual OSStatus GetNameItem(uint32_t dirID, int32_t index, SISONameItem& item) const = 0;
    virtual std::shared_ptr<const CISONamingRules> GetNamingRules() const = 0;
};

// ':' becomes '-'.
class CMacCharsFilterX : public CInlineTextFilter {
public:
    uint32_t ConvertChar(uint32_t ch, const TCFString& text, const SInlineRefCon* refCon,
                         bool interactive) override;
};

// Typed characters as d-characters (or a-characters); an underscore is kept, others are refused.
template <uint32_t (*Map)(uint32_t)>
class CISOCharsFilterX : public CInlineTextFilter {
public:
    uint32_t ConvertChar(uint32_t ch, const TCFString& text, const SInlineRefCon* refCon,
                         bool interactive) override;
    OSStatus Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive) override;
};
using CISODCharsFilterX = CISOCharsFilterX<&UCConvertToDChar>;
using CISOACharsFilterX = CISOCharsFilterX<&UCConvertToAChar>;

// A file name: base, '.', extension, ';' and version, checked against the ISO rules at the end, with
// a corrected name offered.
class CISOFileNameFilterX : public CInlineTextFilter {
public:
    CISOFileNameFilterX(std::shared_ptr<const CISONamingRules> rules, bool dosNames);
    uint32_t ConvertChar(uint32_t ch, const TCFString& text, const SInlineRefCon* refCon,
                         bool interactive) override;
    OSStatus Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive) override;
    bool DOSNames() const { return fDOSNames; }

private:
    std::shared_ptr<const CISONamingRules> fRules;
    bool fDOSNames = false;
};

// A path of d-character components of at most 8, between ':' or '/'.
class CISOPathFilterX : public CInlineTextFilter {
public:
    uint32_t ConvertChar(uint32_t ch, const TCFString& text, const SInlineRefCon* refCon,
                         bool interactive) override;
    OSStatus Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive) override;
};

// The string list of the validators' messages, and their alerts.
constexpr int16_t kISONameMessagesID = 700;
constexpr int16_t kISONameBadChar = 3;
constexpr int16_t kISONameEmptyComponent = 8;
constexpr int16_t kISONameLongComponent = 9;
constexpr int16_t kISONameAlertID = 129;
constexpr int16_t kISOCorrectedNameAlertID = 7014;

// Fills the filter (new, owned by the attachment that gets the parameters) and length limit.
void SetupInlineEditISOParams(const SISONameItem& item, std::shared_ptr<const CISONamingRules> rules,
                              SInlineParams& params);
// The item's naming and kind from the source; a failure is thrown.
void SetupInlineEditISOParams(const CISONameSource& source, uint32_t dirID, int32_t index,
                              SInlineParams& params);
// Selects the whole text of the field.
void SelectAll(const CHIView& field, const TCFString& text);
