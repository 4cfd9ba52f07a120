// SPDX-License-Identifier: GPL-3.0-or-later
// The record of a run of issuing: one JSON object a line, a card each, written to disk before
// the next card is taken, so that a crash loses no card's line. It tells which UIDs were
// issued and which card numbers were given out; a number is never given twice. It holds no key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cards/card_kind.h"

namespace vessaro::issuing {

enum class CardResult { Issued, Skipped, Refused, Interrupted, Failed };
std::string_view CardResultName(CardResult result);  // "issued", "skipped", …
std::string_view CardResultLabel(CardResult result); // "已发卡", "跳过", …
std::optional<CardResult> CardResultNamed(std::string_view name);

struct SectorResult {
    int sector = 0;
    std::string outcome; // "verified", "unchanged", "mismatch", "unknown", "not-written", …
};

struct LogEntry {
    std::string time; // ISO 8601 with the offset
    std::string uid;  // upper-case hex
    std::string card; // "Mini", "1K", "4K"
    std::string reader;
    std::string profile, profileSha256;
    std::optional<std::uint64_t> serial;
    CardResult result = CardResult::Skipped;
    std::string reason; // why skipped, refused, interrupted or failed; empty when issued
    std::vector<SectorResult> sectors;
};

// The entry as its one line of JSON, without the line break.
std::string LogLine(const LogEntry& entry);

// Now, as 2027-01-05T09:30:00+08:00.
std::string LocalTimeText();

struct LogError {
    std::string message; // "FILE:LINE: …" or "FILE: …"
};

class IssueLog {
public:
    // The log as it stands; a missing file is an empty log. `appending` opens it for Append(),
    // creating it; without it the log is only read, as a dry run reads it.
    static std::variant<IssueLog, LogError> Open(const std::string& path, bool appending = true);
    IssueLog(IssueLog&& other) noexcept;
    IssueLog& operator=(IssueLog&&) = delete;
    ~IssueLog();

    const std::string& Path() const { return path_; }
    bool Issued(const std::string& uid) const { return issued_.contains(uid); }
    // The number a card was given by a run that did not finish it, while it was not issued
    // since: issuing it again finishes it under the same number.
    std::optional<std::uint64_t> UnfinishedSerial(const std::string& uid) const;
    // The number after the highest any card took, `start` for a log that has none.
    std::uint64_t NextSerial(std::uint64_t start) const;
    // The number the log last gave this UID, issued or not.
    std::optional<std::uint64_t> SerialOf(const std::string& uid) const;

    // Appends the line and syncs it to disk; nullopt once it is there.
    std::optional<LogError> Append(const LogEntry& entry);

private:
    explicit IssueLog(std::string path) : path_(std::move(path)) {}
    void Note(const LogEntry& entry);

    std::string path_;
    int fd_ = -1;
    std::set<std::string> issued_;
    std::map<std::string, std::uint64_t> unfinished_, given_;
    std::optional<std::uint64_t> highest_;
};

} // namespace vessaro::issuing
