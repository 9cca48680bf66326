/*
 * Keeps the list of directors under one owner and runs suspending, resuming and closing through
 * it. The list is ordered by activation, and closing starts at its front. It shrinks while it is
 * worked on, because a director that closes deletes itself and leaves the list through
 * RemoveDirector.
 */
#include "framework/app/CDirectorOwner.h"

#include "framework/app/CDirector.h"

#include <algorithm>

CDirectorOwner::CDirectorOwner(CBureaucrat* owner) : CBureaucrat(owner) {}

CDirectorOwner::~CDirectorOwner()
{
    // Each director removes itself from the list as it goes.
    while (!fDirectors.empty()) {
        CDirector* director = fDirectors.front();
        const size_t before = fDirectors.size();
        delete director;
        // An entry still there is dropped by hand, or the loop would delete the same pointer
        // again.
        if (fDirectors.size() == before)
            fDirectors.erase(fDirectors.begin());
    }
}

void CDirectorOwner::IDirectorOwner(CBureaucrat* owner)
{
    IBureaucrat(owner);
}

void CDirectorOwner::AddDirector(CDirector* director)
{
    fDirectors.push_back(director);
}

void CDirectorOwner::RemoveDirector(CDirector* director)
{
    std::erase(fDirectors, director);
}

void CDirectorOwner::ActivateDirector(CDirector* director)
{
    auto found = std::find(fDirectors.begin(), fDirectors.end(), director);
    // The others keep their order: activating C in A, B, C gives C, A, B.
    if (found != fDirectors.end())
        std::rotate(fDirectors.begin(), found, found + 1);
    PokeActive(true);
}

void CDirectorOwner::DeactivateDirector(CDirector*)
{
    PokeActive(false);
}

void CDirectorOwner::Suspend()
{
    // Walks a copy, because a director that reacts may reorder the list through ActivateDirector.
    for (CDirector* director : std::vector<CDirector*>(fDirectors))
        director->Suspend();
}

void CDirectorOwner::Resume()
{
    for (CDirector* director : std::vector<CDirector*>(fDirectors))
        director->Resume();
}

bool CDirectorOwner::IsActive() const
{
    return fActive;
}

void CDirectorOwner::PokeActive(bool active)
{
    fActive = active;
}

bool CDirectorOwner::Quit()
{
    return Close(true);
}

bool CDirectorOwner::Close(bool quitting)
{
    while (!fDirectors.empty()) {
        // Read anew each round, since a successful close deletes the director; afterwards the
        // pointer is only compared.
        CDirector* first = fDirectors.front();
        if (!first->Close(quitting))
            return false;
        // A director that said yes but stayed would close forever.
        if (!fDirectors.empty() && fDirectors.front() == first)
            return false;
    }
    return true;
}

CDirector* CDirectorOwner::NthDirector(int32_t index) const
{
    if (index < 1 || index > int32_t(fDirectors.size()))
        return nullptr;
    return fDirectors[size_t(index - 1)];
}
