// SPDX-License-Identifier: GPL-3.0-or-later
// The record of issuing: one JSON object a line, a card each, written to disk before the next
// card is taken, so that a crash loses no card's line. It tells which UIDs were issued and which
// card numbers were given out; a number is never given twice, however many runs share the log.
// A run takes the log's lock (flock) to read what others appended and to add its line, so the
// lines of two runs never mix and a number one took is seen by the other before it takes one.
// It holds no key.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cards/card_kind.h"
#include "texts/issuing_texts.h"

namespace vessaro::issuing {

// `Started` is the line a card's number is taken with, before the card is written; its final
// line follows. `Returned` is a card formatted back: its number is retired.
enum class CardResult { Issued, Skipped, Refused, Interrupted, Failed, Started, Returned };
// The number of results, for the tables of their names: one past the last.
inline constexpr std::size_t kCardResults = static_cast<std::size_t>(CardResult::Returned) + 1;
std::string_view CardResultName(CardResult result);  // "issued", "skipped", …
std::string_view CardResultLabel(CardResult result); // "已发卡", "跳过", …
std::optional<CardResult> CardResultNamed(std::string_view name);

struct SectorResult {
    int sector = 0;
    // "verified", "unchanged", "partial", "mismatch", "unknown", "not-written", "checked"
    std::string outcome;
    std::vector<int> written{}; // for a sector stopped half-way: the blocks written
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

// A line of the log read back whole, for a register of the cards; nullopt for a line that is
// not a log entry, with `why` saying what was expected.
std::optional<LogEntry> EntryOfLine(std::string_view line, texts::LogLineFault* why = nullptr);

// Now, as 2027-01-05T09:30:00+08:00.
std::string LocalTimeText();

struct LogError {
    enum class Kind {
        BadLine,    // a line that is no log entry (65)
        Unreadable, // the file cannot be opened or read (66)
        Unwritable, // a line cannot be written or synced (73)
        Stopped,    // asked to stop while waiting for another run
    };
    Kind kind = Kind::BadLine;
    std::string message; // its sentence (texts/issuing_texts.h): "FILE:LINE: …" or "FILE: …"
    texts::LogText text = texts::LogText::BadLine;
    texts::LogTextParams params{};

    static LogError Of(Kind kind, texts::LogText text, texts::LogTextParams params) {
        return {kind, texts::Sentence(text, params), text, std::move(params)};
    }
};

// Where a reading of the log's lines ended.
struct LogReading {
    std::size_t lines = 0;           // lines read, blank ones included
    std::uint64_t end = 0;           // the offset after the last whole line
    bool unbroken = false;           // the last line is whole but has no line break
    std::optional<std::string> torn; // a last line with no line break that is no whole JSON
};

// The lines of the file from `reading.end` on, read in pieces, with no limit on the file's size:
// `line` is told each non-blank line (without its line break) and its number; an error it gives
// (what was expected) ends the reading as "FILE:LINE: …". A torn last line is left in `torn`.
std::optional<LogError>
ReadLogLines(int fd, const std::string& shown, LogReading& reading,
             const std::function<std::optional<texts::LogLineFault>(std::string_view line)>& line);

struct LogOptions {
    // Opened for Append(); the file is created by the first line. Without it the log is only
    // read, as a dry run and a register read it.
    bool appending = true;
    // The highest card number the profile's bytes hold; a line with a larger one is bad.
    std::optional<std::uint64_t> highestSerial;
};

class IssueLog {
public:
    // The log as it stands; a missing file is an empty log. A bad line is refused with its
    // number; a torn last line (a crash, a full disk) is set aside and told in TornNotice().
    static std::variant<IssueLog, LogError> Open(const std::string& path,
                                                 const LogOptions& options = {});
    IssueLog(IssueLog&& other) noexcept;
    IssueLog& operator=(IssueLog&&) = delete;
    IssueLog(const IssueLog&) = delete;
    ~IssueLog();

    const std::string& Path() const { return path_; }
    // No line in it yet: a new log.
    bool Empty() const { return lines_ == 0; }
    // A torn last line found: its line, what it holds, where it was put.
    const std::optional<texts::TornLine>& TornNotice() const { return torn_; }

    bool Issued(const std::string& uid) const;
    // The number a card was given by a run that did not finish it, while it was not issued
    // since: issuing it again finishes it under the same number.
    std::optional<std::uint64_t> UnfinishedSerial(const std::string& uid) const;
    // The number after the highest any card took, `start` for a log that has none.
    std::uint64_t NextSerial(std::uint64_t start) const;
    // The number the log last gave this UID, issued or not.
    std::optional<std::uint64_t> SerialOf(const std::string& uid) const;
    // When the UID was last issued, as its line says.
    std::optional<std::string> IssuedAt(const std::string& uid) const;

    // Takes the log for this run alone and reads what other runs appended since; `waiting` is
    // told once when another run has kept it for a second. Held until Unlock().
    std::optional<LogError> Lock(const std::function<void()>& waiting = {},
                                 const std::atomic<bool>* cancel = nullptr);
    void Unlock();

    // Appends the line whole and syncs it to disk (taking the lock for it when not held);
    // nullopt once it is there. On a failure the file is cut back to its last whole line.
    std::optional<LogError> Append(const LogEntry& entry);

private:
    explicit IssueLog(std::string path, LogOptions options)
        : path_(std::move(path)), options_(options) {}
    struct CardRecord {
        bool issued = false;
        std::optional<std::uint64_t> given, unfinished;
        std::string issuedAt;
    };
    std::optional<LogError> CatchUp();
    std::optional<LogError> SetTornAside(const std::string& text);
    std::optional<texts::LogLineFault> Noted(std::string_view line);
    void Note(const std::string& uid, CardResult result, std::optional<std::uint64_t> serial,
              std::string_view time);
    std::optional<LogError> Create();
    std::string Shown() const;

    std::string path_;
    LogOptions options_;
    int fd_ = -1;
    bool locked_ = false;
    LogReading read_; // how far the file has been read
    std::size_t lines_ = 0;
    std::optional<texts::TornLine> torn_;
    std::unordered_map<std::string, CardRecord> cards_;
    std::optional<std::uint64_t> highest_;
};

} // namespace vessaro::issuing
