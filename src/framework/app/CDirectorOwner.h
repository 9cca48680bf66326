#pragma once

#include "framework/app/CBureaucrat.h"

#include <vector>

class CDirector;

// Owns directors, which activate, suspend, close and quit together with their windows.
class CDirectorOwner : public CBureaucrat {
public:
    explicit CDirectorOwner(CBureaucrat* owner = nullptr);
    ~CDirectorOwner() override;

    void IDirectorOwner(CBureaucrat* owner);

    virtual void AddDirector(CDirector* director);
    virtual void RemoveDirector(CDirector* director);
    virtual void ActivateDirector(CDirector* director);
    virtual void DeactivateDirector(CDirector* director);
    virtual void Suspend();
    virtual void Resume();
    virtual bool IsActive() const;
    virtual void PokeActive(bool active);
    // Both answer whether everything closed; the first director that refuses stops them.
    virtual bool Quit();
    virtual bool Close(bool quitting);

    int32_t CountDirectors() const { return int32_t(fDirectors.size()); }
    CDirector* NthDirector(int32_t index) const;  // 1-based; null outside

protected:
    // Frontmost first.
    std::vector<CDirector*> fDirectors;
    bool fActive = false;
};
