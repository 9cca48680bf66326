#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// What the formats selector asks of the layers above the toolkit: the main document that a pick is
// reported to, and the disc-subtype table that says which formats each tab lists. The document and the
// table belong to the application; they implement these interfaces.

// Formats tabs: 1 the DVD kinds, 2 the device kinds; 0 is no tab.
constexpr int32_t kFormatsTabNone = 0;
constexpr int32_t kFormatsTabFirst = 1;
constexpr int32_t kFormatsTabLast = 2;

class CFormatsDocument {
public:
    virtual ~CFormatsDocument() = default;
    // Makes `subtype` the document's disc subtype, switching the disc type first when it belongs to
    // another; with markChanged false the disc's changed flag is left as it was.
    virtual void SetDiscSubtype(int32_t subtype, bool markChanged) = 0;
    // Switches the document to the disc type it remembers for tab 1 or 2; other values are ignored.
    virtual void DoSetFormatTab(int32_t tab) = 0;
    // The user chose, by mouse or key, a format the table marks unavailable: the document says why.
    virtual void ExplainUnavailableSubtype(int32_t subtype) = 0;
};

class CDiscSubtypeTable {
public:
    virtual ~CDiscSubtypeTable() = default;
    virtual int32_t TabFromDiscSubType(int32_t subtype) const = 0;
    // The subtype's row in its tab, from 0; several subtypes may share a row.
    virtual int32_t IndexInTabFromDiscSubType(int32_t subtype) const = 0;
    // The number of rows of the tab.
    virtual int32_t CountSubtypes(int32_t tab) const = 0;
    // The first subtype of row n - 1 (n from 1); 0 when none.
    virtual int32_t NthSubtype(int32_t n, int32_t tab) const = 0;
    // The first subtype of the tab's row `index` (from 0); 0 when none.
    virtual int32_t GetSubtypeFromIndexInTab(int32_t tab, int32_t index) const = 0;
    virtual bool IsLegacySubtype(int32_t subtype, int32_t* info) const = 0;
    virtual TCFString GetFormatsTabName(int32_t tab) const = 0;
    virtual TCFString GetSubtypeName(int32_t subtype) const = 0;
    // Formats that this build lists but cannot make are shown dimmed and never become the selection.
    virtual bool IsSubtypeAvailable(int32_t) const { return true; }

    // The application's table, installed at start-up and living as long as the program; null until
    // then, when the selector lists no formats.
    static const CDiscSubtypeTable* Installed() { return sInstalled; }
    static void Install(const CDiscSubtypeTable* table) { sInstalled = table; }

private:
    static inline const CDiscSubtypeTable* sInstalled = nullptr;
};
