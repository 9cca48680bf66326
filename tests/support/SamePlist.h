#pragma once

#include "platform/Plist.h"

// Whether two property lists have the same shape (kinds, keys, lengths) with every pair of leaves alike as
// `alike` judges them, for the checks that read a list again after writing it.
template <class Alike>
bool SamePlist(const platform::PlistValue& a, const platform::PlistValue& b, const Alike& alike)
{
    using platform::PlistKind;
    if (a.Kind() != b.Kind())
        return false;
    switch (a.Kind()) {
    case PlistKind::kDictionary:
        if (a.Dictionary()->size() != b.Dictionary()->size())
            return false;
        for (const auto& [key, member] : *a.Dictionary())
            if (const platform::PlistValue* other = b.Find(key); !other || !SamePlist(member, *other, alike))
                return false;
        return true;
    case PlistKind::kArray:
        if (a.Array()->size() != b.Array()->size())
            return false;
        for (size_t i = 0; i < a.Array()->size(); ++i)
            if (!SamePlist((*a.Array())[i], (*b.Array())[i], alike))
                return false;
        return true;
    default: return alike(a, b);
    }
}
