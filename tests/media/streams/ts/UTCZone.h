#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Local time is UTC while the guard lives; the zone before it is restored after.
class UTCZone {
public:
    UTCZone()
    {
        if (const char* zone = std::getenv("TZ"))
            fSaved = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    UTCZone(const UTCZone&) = delete;
    UTCZone& operator=(const UTCZone&) = delete;
    ~UTCZone()
    {
        if (fSaved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", fSaved.c_str(), 1);
        tzset();
    }

private:
    std::string fSaved;
};
