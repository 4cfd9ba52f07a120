// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/log_register.h"

#include <cerrno>
#include <set>

#include "cards/display_text.h"
#include "os/posix_io.h"

namespace vessaro::issuing {
namespace {

// The faults across the whole register: a number on two UIDs, a UID issued twice (a returned
// card may be issued again).
void FindFaults(LogRegister& record, const std::vector<LogEntry>& all) {
    std::map<std::uint64_t, std::vector<std::string>> byNumber;
    std::map<std::string, std::vector<std::uint64_t>> issued;
    for (const LogEntry& entry : all) {
        if (entry.serial) {
            auto& uids = byNumber[*entry.serial];
            if (std::find(uids.begin(), uids.end(), entry.uid) == uids.end())
                uids.push_back(entry.uid);
        }
        if (entry.result == CardResult::Issued)
            issued[entry.uid].push_back(entry.serial.value_or(0));
        else if (entry.result == CardResult::Returned)
            issued.erase(entry.uid);
    }
    for (auto& [serial, uids] : byNumber) {
        if (uids.size() > 1)
            record.numbersTwice.push_back({serial, std::move(uids)});
    }
    for (auto& [uid, serials] : issued) {
        if (serials.size() > 1)
            record.uidsTwice.push_back({uid, std::move(serials)});
    }
}

} // namespace

std::variant<LogRegister, LogError> ReadRegister(const std::string& path,
                                                 const std::optional<std::string>& uid) {
    const std::string shown = cards::EscapedName(path);
    const int fd = os::posix::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return LogError::Of(LogError::Kind::Unreadable, texts::LogText::CannotOpen,
                            {.name = shown, .error = errno});
    struct stat status {};
    if (os::posix::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        os::posix::close(fd);
        return LogError::Of(LogError::Kind::Unreadable, texts::LogText::NotRegular,
                            {.name = shown});
    }
    LogRegister record;
    std::vector<LogEntry> all;
    std::map<std::string, std::size_t> started; // a UID's started line not yet followed
    LogReading reading;
    auto failed = ReadLogLines(fd, shown, reading, [&](std::string_view line) {
        texts::LogLineFault why;
        std::optional<LogEntry> entry = EntryOfLine(line, &why);
        if (!entry)
            return std::optional<texts::LogLineFault>(why);
        if (entry->result == CardResult::Started) {
            started[entry->uid] = all.size();
        } else {
            started.erase(entry->uid);
        }
        all.push_back(std::move(*entry));
        return std::optional<texts::LogLineFault>();
    });
    os::posix::close(fd);
    if (failed)
        return std::move(*failed);
    if (reading.torn)
        record.torn = texts::TornLine{.text = texts::TornLineText::NotCounted,
                                      .name = shown,
                                      .line = static_cast<int>(reading.lines + 1),
                                      .excerpt = reading.torn->substr(0, 60)};
    std::set<std::size_t> unfinished;
    for (const auto& [card, index] : started)
        unfinished.insert(index);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const LogEntry& entry = all[i];
        if (entry.result == CardResult::Started && !unfinished.contains(i))
            continue;
        if (uid && entry.uid != *uid)
            continue;
        ++record.counts[entry.result];
        if (entry.serial) {
            record.lowest = std::min(record.lowest.value_or(*entry.serial), *entry.serial);
            record.highest = std::max(record.highest.value_or(*entry.serial), *entry.serial);
        }
        record.cards.push_back(entry);
    }
    FindFaults(record, all);
    if (uid) {
        std::erase_if(record.numbersTwice, [&](const NumberGivenTwice& fault) {
            return std::find(fault.uids.begin(), fault.uids.end(), *uid) == fault.uids.end();
        });
        std::erase_if(record.uidsTwice,
                      [&](const UidIssuedTwice& fault) { return fault.uid != *uid; });
    }
    return record;
}

} // namespace vessaro::issuing
