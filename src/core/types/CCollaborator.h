#pragma once

#include <cstdint>
#include <memory>

template <class T>
class TPtrArray;
class CCollaborator;
using CPtrArray_CCollaborator = TPtrArray<CCollaborator>;

// The root of the framework's object tree. Objects link as providers and dependents: when a provider
// broadcasts a change, each of its dependents hears of it in ProviderChanged. The links are kept on both
// sides and undone when either side goes, so nobody is left pointing at a deleted object.
class CCollaborator {
public:
    CCollaborator();
    // A copy has no links.
    CCollaborator(const CCollaborator&);
    CCollaborator& operator=(const CCollaborator&) { return *this; }
    virtual ~CCollaborator();

    // A new object like this one, without links.
    virtual std::unique_ptr<CCollaborator> Copy() const;

    // Links once, however often it is asked.
    virtual void DependUpon(CCollaborator* provider);
    virtual void CancelDependency(CCollaborator* provider);
    // `info` belongs to the message; a null one reaches the dependents as a pointer to a 32-bit zero.
    virtual void BroadcastChange(int32_t reason, void* info);
    virtual void ProviderChanged(CCollaborator* provider, int32_t reason, void* info);

    // One side of a link each; no duplicate check at this level.
    virtual void AddDependent(CCollaborator* dependent);
    virtual void RemoveDependent(CCollaborator* dependent);
    virtual void AddProvider(CCollaborator* provider);
    virtual void RemoveProvider(CCollaborator* provider);

    // For those that must know without walking: null while there is none.
    const CPtrArray_CCollaborator* GetProviders() const { return fProviders.get(); }
    const CPtrArray_CCollaborator* GetDependents() const { return fDependents.get(); }

private:
    // Each list exists only while it has an entry.
    std::unique_ptr<CPtrArray_CCollaborator> fProviders;
    std::unique_ptr<CPtrArray_CCollaborator> fDependents;
};
