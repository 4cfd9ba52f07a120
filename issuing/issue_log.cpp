// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/issue_log.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "cards/display_text.h"
#include "os/local_time.h"
#include "os/posix_io.h"

namespace vessaro::issuing {
namespace {

// A failure the system gave as `error`, said with the errno table's words.
LogError SystemFailure(LogError::Kind kind, texts::LogText text, std::string name, int error) {
    return LogError::Of(kind, text, {.name = std::move(name), .error = error});
}

namespace posix = os::posix;
using Json = nlohmann::ordered_json;

constexpr std::string_view kResultNames[] = {"issued", "skipped", "refused", "interrupted",
                                             "failed", "started", "returned"};
static_assert(std::size(kResultNames) == kCardResults);
constexpr std::size_t kReadPiece = 1 << 20;
constexpr auto kLockPause = std::chrono::milliseconds(20);
constexpr auto kSayWaitingAfter = std::chrono::seconds(1);

// The few fields of a line the log keeps, taken as the line is checked to be one JSON object,
// without building it: a log of a hundred thousand cards is read in the time a few copies of it
// take. Only uid, result, serial and time at the top level are kept.
class LineFields {
public:
    std::string_view uid, result, time;
    std::optional<std::uint64_t> serial;
    std::optional<texts::LogLineFault> fault; // what was wrong beyond the syntax

    bool Scan(std::string_view line) {
        text_ = line;
        at_ = 0;
        Blanks();
        if (!Object(0))
            return false;
        Blanks();
        return at_ == text_.size();
    }

private:
    enum class Key { None, Uid, Result, Serial, Time };

    bool More() const { return at_ < text_.size(); }
    char Next() const { return text_[at_]; }
    void Blanks() {
        while (More() && (Next() == ' ' || Next() == '\t' || Next() == '\r' || Next() == '\n'))
            ++at_;
    }
    bool Take(char wanted) {
        if (!More() || Next() != wanted)
            return false;
        ++at_;
        return true;
    }
    static bool Hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    // A string's content, escapes left as they are.
    std::optional<std::string_view> String() {
        if (!Take('"'))
            return std::nullopt;
        const std::size_t start = at_;
        while (More()) {
            const unsigned char c = static_cast<unsigned char>(Next());
            if (c == '"') {
                const std::string_view content = text_.substr(start, at_ - start);
                ++at_;
                return content;
            }
            if (c < 0x20)
                return std::nullopt;
            ++at_;
            if (c != '\\')
                continue;
            if (!More())
                return std::nullopt;
            const char escaped = Next();
            ++at_;
            if (escaped == 'u') {
                for (int i = 0; i < 4; ++i, ++at_)
                    if (!More() || !Hex(Next()))
                        return std::nullopt;
            } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // A number as JSON writes one; its text.
    std::optional<std::string_view> Number() {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (More() && Next() >= '0' && Next() <= '9')
                ++at_;
            return at_ > from;
        };
        Take('-');
        if (Take('0')) {
        } else if (!digits()) {
            return std::nullopt;
        }
        if (Take('.') && !digits())
            return std::nullopt;
        if (More() && (Next() == 'e' || Next() == 'E')) {
            ++at_;
            if (More() && (Next() == '+' || Next() == '-'))
                ++at_;
            if (!digits())
                return std::nullopt;
        }
        return text_.substr(start, at_ - start);
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }
    bool Serial(std::string_view number) {
        if (number.find_first_not_of("0123456789") != std::string_view::npos) {
            fault = {number.front() == '-' && number.find_first_of(".eE") == std::string_view::npos
                         ? texts::LogLineText::SerialNegative
                         : texts::LogLineText::SerialNotInteger,
                     std::string(number)};
            return false;
        }
        std::uint64_t value = 0;
        for (char digit : number) {
            const auto units = static_cast<std::uint64_t>(digit - '0');
            if (value > (~std::uint64_t(0) - units) / 10) {
                fault = {texts::LogLineText::SerialPast64Bits};
                return false;
            }
            value = value * 10 + units;
        }
        serial = value;
        return true;
    }
    bool Value(int depth, Key key) {
        Blanks();
        if (!More())
            return false;
        switch (Next()) {
        case '{':
        case '[':
            if (key != Key::None)
                return Mistyped(key);
            return Next() == '{' ? Object(depth) : Array(depth);
        case '"': {
            const auto content = String();
            if (!content)
                return false;
            switch (key) {
            case Key::Uid:
                uid = *content;
                break;
            case Key::Result:
                result = *content;
                break;
            case Key::Time:
                time = *content;
                break;
            case Key::Serial:
                return Mistyped(key);
            case Key::None:
                break;
            }
            return true;
        }
        case 't':
            return key == Key::None ? Word("true") : Mistyped(key);
        case 'f':
            return key == Key::None ? Word("false") : Mistyped(key);
        case 'n':
            return Word("null") && (key == Key::None || key == Key::Serial || Mistyped(key));
        default: {
            const auto number = Number();
            if (!number)
                return false;
            if (key == Key::Serial)
                return Serial(*number);
            return key == Key::None || Mistyped(key);
        }
        }
    }
    bool Mistyped(Key key) {
        if (key == Key::Serial)
            fault = {texts::LogLineText::SerialMistyped};
        return false;
    }
    bool Object(int depth) {
        if (!Take('{'))
            return false;
        Blanks();
        if (Take('}'))
            return true;
        do {
            Blanks();
            const auto name = String();
            if (!name)
                return false;
            Blanks();
            if (!Take(':'))
                return false;
            Key key = Key::None;
            if (depth == 0)
                key = *name == "uid"      ? Key::Uid
                      : *name == "result" ? Key::Result
                      : *name == "serial" ? Key::Serial
                      : *name == "time"   ? Key::Time
                                          : Key::None;
            if (!Value(depth + 1, key))
                return false;
            Blanks();
        } while (Take(','));
        return Take('}');
    }
    bool Array(int depth) {
        if (!Take('['))
            return false;
        Blanks();
        if (Take(']'))
            return true;
        do {
            if (!Value(depth + 1, Key::None))
                return false;
            Blanks();
        } while (Take(','));
        return Take(']');
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool HexUid(std::string_view uid) {
    return (uid.size() == 8 || uid.size() == 14 || uid.size() == 20) &&
           uid.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

std::string Excerpt(std::string_view text) {
    constexpr std::size_t kShown = 60;
    std::string shown = cards::Quoted(std::string(text.substr(0, kShown)));
    return text.size() > kShown ? shown + "…" : shown;
}

std::optional<LogError> WriteWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = posix::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return SystemFailure(LogError::Kind::Unwritable, texts::LogText::WriteFailed, {},
                                 written == 0 ? ENOSPC : errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

} // namespace

std::string_view CardResultName(CardResult result) {
    return kResultNames[static_cast<int>(result)];
}

std::string_view CardResultLabel(CardResult result) {
    constexpr std::string_view kLabels[] = {"已发卡", "跳过",     "拒绝",  "中断",
                                            "失败",   "开始写入", "已退回"};
    static_assert(std::size(kLabels) == kCardResults);
    return kLabels[static_cast<int>(result)];
}

std::optional<CardResult> CardResultNamed(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kResultNames); ++i) {
        if (kResultNames[i] == name)
            return static_cast<CardResult>(i);
    }
    return std::nullopt;
}

std::string LogLine(const LogEntry& entry) {
    Json sectors = Json::array();
    for (const SectorResult& sector : entry.sectors) {
        Json one = {{"sector", sector.sector}, {"outcome", sector.outcome}};
        if (!sector.written.empty())
            one["written"] = sector.written;
        sectors.push_back(std::move(one));
    }
    Json line = {{"time", entry.time},
                 {"uid", entry.uid},
                 {"card", entry.card},
                 {"reader", entry.reader},
                 {"profile", entry.profile},
                 {"profile_sha256", entry.profileSha256},
                 {"serial", entry.serial ? Json(*entry.serial) : Json(nullptr)},
                 {"result", CardResultName(entry.result)},
                 {"reason", entry.reason},
                 {"sectors", sectors}};
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<LogEntry> EntryOfLine(std::string_view line, texts::LogLineFault* why) {
    const auto fail = [&](texts::LogLineFault reason) -> std::optional<LogEntry> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object())
        return fail({});
    const auto text = [&](const char* key) {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    LogEntry entry;
    entry.time = text("time");
    entry.uid = text("uid");
    entry.card = text("card");
    entry.reader = text("reader");
    entry.profile = text("profile");
    entry.profileSha256 = text("profile_sha256");
    entry.reason = text("reason");
    const auto result = CardResultNamed(text("result"));
    if (!HexUid(entry.uid) || !result)
        return fail({});
    entry.result = *result;
    if (const auto serial = json.find("serial"); serial != json.end() && !serial->is_null()) {
        if (!serial->is_number_unsigned())
            return fail({texts::LogLineText::SerialNegative, serial->dump()});
        entry.serial = serial->get<std::uint64_t>();
    }
    if (const auto sectors = json.find("sectors"); sectors != json.end() && sectors->is_array()) {
        for (const Json& sector : *sectors) {
            if (!sector.is_object() || !sector.value("sector", Json()).is_number_integer())
                continue;
            SectorResult one{sector["sector"].get<int>(), sector.value("outcome", ""), {}};
            if (const auto written = sector.find("written"); written != sector.end())
                for (const Json& block : *written)
                    if (block.is_number_integer())
                        one.written.push_back(block.get<int>());
            entry.sectors.push_back(std::move(one));
        }
    }
    return entry;
}

std::string LocalTimeText() {
    return os::LocalTimeText(std::time(nullptr));
}

std::optional<LogError>
ReadLogLines(int fd, const std::string& shown, LogReading& reading,
             const std::function<std::optional<texts::LogLineFault>(std::string_view line)>& line) {
    std::string buffer;
    std::string piece(kReadPiece, '\0');
    std::uint64_t at = reading.end;
    reading.torn.reset();
    const auto bad = [&](const texts::LogLineFault& why) {
        return LogError::Of(LogError::Kind::BadLine, texts::LogText::BadLine,
                            {.name = shown, .line = static_cast<int>(reading.lines), .fault = why});
    };
    for (;;) {
        const ssize_t got = posix::pread(fd, piece.data(), piece.size(), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SystemFailure(LogError::Kind::Unreadable, texts::LogText::CannotRead, shown,
                                 errno);
        if (got == 0)
            break;
        reading.unbroken = false; // what follows it starts with its line break
        at += static_cast<std::uint64_t>(got);
        buffer.append(piece.data(), static_cast<std::size_t>(got));
        std::string_view rest = buffer;
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
            const std::string_view text = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            ++reading.lines;
            reading.end += end + 1;
            if (text.find_first_not_of(" \t\r") == std::string_view::npos)
                continue;
            if (auto why = line(text))
                return bad(*why);
        }
        buffer.erase(0, buffer.size() - rest.size());
    }
    if (buffer.find_first_not_of(" \t\r") == std::string::npos)
        return std::nullopt;
    // A last line with no line break: whole, or cut short by a crash or a full disk.
    if (!Json::accept(buffer)) {
        reading.torn = std::move(buffer);
        return std::nullopt;
    }
    ++reading.lines;
    if (auto why = line(buffer))
        return bad(*why);
    reading.end += buffer.size();
    reading.unbroken = true;
    return std::nullopt;
}

std::variant<IssueLog, LogError> IssueLog::Open(const std::string& path,
                                                const LogOptions& options) {
    IssueLog log(path, options);
    const std::string shown = log.Shown();
    const int flags =
        (options.appending ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    log.fd_ = posix::open(path.c_str(), flags);
    if (log.fd_ < 0) {
        if (errno == ENOENT)
            return log; // a new log, created by its first line
        const bool unwritable =
            options.appending && (errno == EACCES || errno == EROFS || errno == EPERM);
        return unwritable ? SystemFailure(LogError::Kind::Unwritable, texts::LogText::CannotWrite,
                                          shown, errno)
                          : SystemFailure(LogError::Kind::Unreadable, texts::LogText::CannotOpen,
                                          shown, errno);
    }
    struct stat status {};
    if (posix::fstat(log.fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return LogError::Of(LogError::Kind::Unreadable, texts::LogText::NotRegular,
                            {.name = shown});
    posix::fcntl(log.fd_, F_SETFL, flags & ~O_NONBLOCK);
    if (!options.appending) {
        // Read under a shared lock where it comes soon, so that a line being written is not
        // taken for a torn one; a run that keeps it does not stop the reading.
        for (int tries = 0; posix::flock(log.fd_, LOCK_SH | LOCK_NB) != 0 && tries < 50; ++tries)
            std::this_thread::sleep_for(kLockPause);
        auto failed = log.CatchUp();
        posix::flock(log.fd_, LOCK_UN);
        if (failed)
            return std::move(*failed);
        return log;
    }
    if (auto failed = log.Lock())
        return std::move(*failed);
    log.Unlock();
    return log;
}

IssueLog::IssueLog(IssueLog&& other) noexcept
    : path_(std::move(other.path_)), options_(other.options_), fd_(std::exchange(other.fd_, -1)),
      locked_(std::exchange(other.locked_, false)), read_(std::move(other.read_)),
      lines_(other.lines_), torn_(std::move(other.torn_)), cards_(std::move(other.cards_)),
      highest_(other.highest_) {}

IssueLog::~IssueLog() {
    if (fd_ >= 0)
        posix::close(fd_);
}

std::string IssueLog::Shown() const {
    return cards::EscapedName(path_);
}

std::optional<texts::LogLineFault> IssueLog::Noted(std::string_view line) {
    LineFields fields;
    if (!fields.Scan(line) || !HexUid(fields.uid))
        return fields.fault.value_or(texts::LogLineFault{});
    const auto result = CardResultNamed(fields.result);
    if (!result)
        return texts::LogLineFault{};
    if (fields.serial && options_.highestSerial && *fields.serial > *options_.highestSerial)
        return texts::LogLineFault{.text = texts::LogLineText::SerialPastProfile,
                                   .serial = *fields.serial,
                                   .highest = *options_.highestSerial};
    ++lines_;
    Note(std::string(fields.uid), *result, fields.serial, fields.time);
    return std::nullopt;
}

void IssueLog::Note(const std::string& uid, CardResult result, std::optional<std::uint64_t> serial,
                    std::string_view time) {
    CardRecord& card = cards_[uid];
    if (serial) {
        highest_ = std::max(highest_.value_or(0), *serial);
        card.given = serial;
    }
    switch (result) {
    case CardResult::Issued:
        card.issued = true;
        card.unfinished.reset();
        card.issuedAt = time;
        break;
    case CardResult::Started:
    case CardResult::Interrupted:
    case CardResult::Failed:
    case CardResult::Refused:
        // A number taken stays the card's until it is issued: laid on again, it gets it back.
        if (serial)
            card.unfinished = serial;
        break;
    case CardResult::Returned:
        card.issued = false;
        card.unfinished.reset();
        break;
    case CardResult::Skipped:
        break;
    }
}

std::optional<LogError> IssueLog::CatchUp() {
    if (fd_ < 0)
        return std::nullopt;
    const std::string shown = Shown();
    if (auto failed =
            ReadLogLines(fd_, shown, read_, [this](std::string_view line) { return Noted(line); }))
        return failed;
    if (!read_.torn)
        return std::nullopt;
    const std::string text = *read_.torn;
    // What the torn text still shows: the card it was for, and the number it was given.
    static const std::regex uidPattern("\"uid\"\\s*:\\s*\"([0-9A-F]{8,20})\"");
    static const std::regex serialPattern("\"serial\"\\s*:\\s*([0-9]{1,19})[,}\\s]");
    std::smatch uid, serial;
    const bool hasUid = std::regex_search(text, uid, uidPattern);
    const bool hasSerial = std::regex_search(text, serial, serialPattern);
    if (hasSerial) {
        const std::uint64_t number = std::stoull(serial[1].str());
        if (!options_.highestSerial || number <= *options_.highestSerial) {
            if (hasUid)
                Note(uid[1].str(), CardResult::Interrupted, number, {});
            else
                highest_ = std::max(highest_.value_or(0), number); // never given again
        }
    }
    texts::TornLine notice{.name = shown,
                           .line = static_cast<int>(read_.lines + 1),
                           .excerpt = Excerpt(text),
                           .uid = hasUid ? uid[1].str() : std::string()};
    if (options_.appending && locked_) {
        if (auto failed = SetTornAside(text))
            return failed;
        notice.text = texts::TornLineText::SetAside;
        notice.aside = cards::EscapedName(path_ + ".torn");
    }
    torn_ = std::move(notice);
    return std::nullopt;
}

// The torn text goes to a file beside the log, kept, and the log is cut back to its last whole
// line, so later lines follow a whole one.
std::optional<LogError> IssueLog::SetTornAside(const std::string& text) {
    const std::string aside = path_ + ".torn";
    const int fd =
        posix::open(aside.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    const auto unwritable = [&](const std::string& file, int error) {
        return SystemFailure(LogError::Kind::Unwritable, texts::LogText::TornNotSet,
                             cards::EscapedName(file), error);
    };
    if (fd < 0)
        return unwritable(aside, errno);
    auto written = WriteWhole(fd, text + "\n");
    const int syncError = written || posix::fsync(fd) == 0 ? 0 : errno;
    posix::close(fd);
    if (written || syncError)
        return unwritable(aside, syncError ? syncError : EIO);
    if (posix::ftruncate(fd_, static_cast<off_t>(read_.end)) != 0 || posix::fsync(fd_) != 0)
        return unwritable(path_, errno);
    read_.torn.reset();
    return std::nullopt;
}

std::optional<LogError> IssueLog::Create() {
    fd_ = posix::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        const int error = errno;
        return SystemFailure(LogError::Kind::Unwritable, texts::LogText::CannotWrite, Shown(),
                             error);
    }
    // The new file's name reaches the disk with its first line.
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    const std::string folderName = folder.empty() ? std::string(".") : folder.string();
    if (const int dir = posix::open(folderName.c_str(), O_RDONLY | O_CLOEXEC); dir >= 0) {
        posix::fsync(dir);
        posix::close(dir);
    }
    return std::nullopt;
}

std::optional<LogError> IssueLog::Lock(const std::function<void()>& waiting,
                                       const std::atomic<bool>* cancel) {
    if (locked_)
        return std::nullopt;
    if (fd_ < 0) {
        if (!options_.appending)
            return LogError::Of(LogError::Kind::Unwritable, texts::LogText::ReadOnly,
                                {.name = Shown()});
        if (auto failed = Create())
            return failed;
    }
    const auto since = std::chrono::steady_clock::now();
    bool told = false;
    while (posix::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (const int error = errno; error != EWOULDBLOCK && error != EINTR)
            return SystemFailure(LogError::Kind::Unwritable, texts::LogText::CannotLock, Shown(),
                                 error);
        if (cancel && cancel->load())
            return LogError::Of(LogError::Kind::Stopped, texts::LogText::Stopped,
                                {.name = Shown()});
        if (!told && waiting && std::chrono::steady_clock::now() - since >= kSayWaitingAfter) {
            waiting();
            told = true;
        }
        std::this_thread::sleep_for(kLockPause);
    }
    locked_ = true;
    if (auto failed = CatchUp()) {
        Unlock();
        return failed;
    }
    return std::nullopt;
}

void IssueLog::Unlock() {
    if (locked_ && fd_ >= 0)
        posix::flock(fd_, LOCK_UN);
    locked_ = false;
}

std::optional<std::uint64_t> IssueLog::UnfinishedSerial(const std::string& uid) const {
    const auto found = cards_.find(uid);
    return found != cards_.end() && !found->second.issued ? found->second.unfinished : std::nullopt;
}

std::optional<std::uint64_t> IssueLog::SerialOf(const std::string& uid) const {
    const auto found = cards_.find(uid);
    return found != cards_.end() ? found->second.given : std::nullopt;
}

std::optional<std::string> IssueLog::IssuedAt(const std::string& uid) const {
    const auto found = cards_.find(uid);
    if (found == cards_.end() || !found->second.issued)
        return std::nullopt;
    return found->second.issuedAt;
}

bool IssueLog::Issued(const std::string& uid) const {
    const auto found = cards_.find(uid);
    return found != cards_.end() && found->second.issued;
}

std::uint64_t IssueLog::NextSerial(std::uint64_t start) const {
    return highest_ ? std::max(start, *highest_ + 1) : start;
}

std::optional<LogError> IssueLog::Append(const LogEntry& entry) {
    const bool lockedHere = !locked_;
    if (auto failed = Lock())
        return failed;
    struct Unlocking {
        IssueLog& log;
        bool here;
        ~Unlocking() {
            if (here)
                log.Unlock();
        }
    } unlocking{*this, lockedHere};
    const std::string line = (read_.unbroken ? "\n" : "") + LogLine(entry) + "\n";
    const auto failedWith = [&](const LogError& error) {
        // Never half a line: the file is cut back to its last whole line.
        if (posix::ftruncate(fd_, static_cast<off_t>(read_.end)) == 0)
            posix::fsync(fd_);
        texts::LogTextParams params = error.params;
        params.name = Shown();
        return LogError::Of(LogError::Kind::Unwritable, texts::LogText::CannotWrite,
                            std::move(params));
    };
    if (auto failed = WriteWhole(fd_, line))
        return failedWith(*failed);
    if (posix::fsync(fd_) != 0)
        return failedWith(
            SystemFailure(LogError::Kind::Unwritable, texts::LogText::WriteFailed, {}, errno));
    read_.end += line.size();
    ++read_.lines;
    read_.unbroken = false;
    ++lines_;
    Note(entry.uid, entry.result, entry.serial, entry.time);
    return std::nullopt;
}

} // namespace vessaro::issuing
