// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace vessaro::os {

std::tm LocalTime(std::time_t time) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    return local;
}

std::string LocalTimeText(std::time_t time) {
    const std::tm local = LocalTime(time);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &time);
#else
    gmtime_r(&time, &utc);
#endif
    // The offset from the two readings of one moment, as not every C library's strftime knows
    // %z (Windows' prints the zone's name there).
    std::tm utcAsLocal = utc;
    utcAsLocal.tm_isdst = local.tm_isdst;
    std::tm localCopy = local;
    const long offset =
        static_cast<long>(std::difftime(std::mktime(&localCopy), std::mktime(&utcAsLocal)));
    char date[32] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long minutes = std::labs(offset) / 60;
    char zone[24] = {};
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return std::string(date) + zone;
}

} // namespace vessaro::os
