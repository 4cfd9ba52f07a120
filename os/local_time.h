// SPDX-License-Identifier: GPL-3.0-or-later
// The local time, as logs and key files give it.
#pragma once

#include <ctime>
#include <string>

namespace vessaro::os {

std::tm LocalTime(std::time_t time);
// ISO 8601 with the offset from UTC: 2026-03-01T14:05:09+08:00.
std::string LocalTimeText(std::time_t time);

} // namespace vessaro::os
