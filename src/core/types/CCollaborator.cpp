#include "core/types/CCollaborator.h"

#include "core/LException.h"
#include "core/types/CVoidPtrArray.h"

namespace {

constexpr int16_t kLinkBlockSize = 3;

void AddLink(std::unique_ptr<CPtrArray_CCollaborator>& links, CCollaborator* other)
{
    if (!links)
        links = std::make_unique<CPtrArray_CCollaborator>(kLinkBlockSize);
    links->Add(other);
}

void RemoveLink(std::unique_ptr<CPtrArray_CCollaborator>& links, CCollaborator* other)
{
    if (!links)
        return;
    links->Remove(other);
    if (links->IsEmpty())
        links.reset();
}

}  // namespace

CCollaborator::CCollaborator() = default;

CCollaborator::CCollaborator(const CCollaborator&) {}

// The lists are taken out first, so that whatever the other side does in return finds nothing left here.
CCollaborator::~CCollaborator()
{
    if (auto dependents = std::move(fDependents)) {
        CVoidPtrArrayIterator walk(dependents.get());
        for (void* dependent = nullptr; walk.Next(dependent);)
            static_cast<CCollaborator*>(dependent)->RemoveProvider(this);
    }
    if (auto providers = std::move(fProviders)) {
        CVoidPtrArrayIterator walk(providers.get());
        for (void* provider = nullptr; walk.Next(provider);)
            static_cast<CCollaborator*>(provider)->RemoveDependent(this);
    }
}

std::unique_ptr<CCollaborator> CCollaborator::Copy() const
{
    return std::make_unique<CCollaborator>();
}

void CCollaborator::DependUpon(CCollaborator* provider)
{
    if (!provider)
        LException::Throw(kErrParam);
    if (fProviders && fProviders->Includes(provider))
        return;
    AddProvider(provider);
    provider->AddDependent(this);
}

void CCollaborator::CancelDependency(CCollaborator* provider)
{
    if (!provider)
        return;
    RemoveProvider(provider);
    provider->RemoveDependent(this);
}

// A dependent may cancel its own or another's dependency, or be destroyed, while it hears the news: the
// walk follows the list as it changes and ends when the list goes away with its last entry.
void CCollaborator::BroadcastChange(int32_t reason, void* info)
{
    if (!fDependents)
        return;
    int32_t zero = 0;
    if (!info)
        info = &zero;
    CVoidPtrArrayIterator walk(fDependents.get());
    for (void* dependent = nullptr; walk.Next(dependent);)
        static_cast<CCollaborator*>(dependent)->ProviderChanged(this, reason, info);
}

void CCollaborator::ProviderChanged(CCollaborator*, int32_t, void*) {}

void CCollaborator::AddDependent(CCollaborator* dependent)
{
    AddLink(fDependents, dependent);
}

void CCollaborator::RemoveDependent(CCollaborator* dependent)
{
    RemoveLink(fDependents, dependent);
}

void CCollaborator::AddProvider(CCollaborator* provider)
{
    AddLink(fProviders, provider);
}

void CCollaborator::RemoveProvider(CCollaborator* provider)
{
    RemoveLink(fProviders, provider);
}
