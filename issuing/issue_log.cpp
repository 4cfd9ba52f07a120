// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/issue_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "cards/display_text.h"
#include "cards/system_error.h"

namespace vessaro::issuing {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kResultNames[] = {"issued", "skipped",  "refused", "interrupted",
                                             "failed", "started", "returned"};
constexpr std::size_t kReadPiece = 1 << 20;
constexpr auto kLockPause = std::chrono::milliseconds(20);
constexpr auto kSayWaitingAfter = std::chrono::seconds(1);
constexpr std::string_view kExpectedLine = "应为发卡记录的一行 JSON（含 uid、result，serial 可缺）";

// The few fields of a line the log keeps, taken as the parser goes, without building the whole
// object: a log of a hundred thousand cards is read in the time a few copies of it take.
class LineFields : public nlohmann::json_sax<Json> {
public:
    std::string uid, result, time;
    std::optional<std::uint64_t> serial;
    std::string fault; // what was wrong beyond the syntax

    bool null() override { return Value(Kind::Null); }
    bool boolean(bool) override { return Value(Kind::Other); }
    bool number_integer(number_integer_t value) override {
        if (depth_ == 1 && key_ == Key::Serial) {
            fault = "卡号 serial 应为不小于 0 的整数，实为 " + std::to_string(value);
            return false;
        }
        return Value(Kind::Other);
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (depth_ == 1 && key_ == Key::Serial) {
            serial = value;
            key_ = Key::None;
            return true;
        }
        return Value(Kind::Other);
    }
    bool number_float(number_float_t, const string_t& text) override {
        if (depth_ == 1 && key_ == Key::Serial) {
            fault = "卡号 serial 应为整数，实为 " + text;
            return false;
        }
        return Value(Kind::Other);
    }
    bool string(string_t& value) override {
        if (depth_ == 1) {
            switch (key_) {
            case Key::Uid:
                uid = std::move(value);
                break;
            case Key::Result:
                result = std::move(value);
                break;
            case Key::Time:
                time = std::move(value);
                break;
            case Key::Serial:
                return Value(Kind::Other);
            case Key::None:
                break;
            }
            key_ = Key::None;
        }
        return depth_ > 0;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(); }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1)
            key_ = name == "uid"      ? Key::Uid
                   : name == "result" ? Key::Result
                   : name == "serial" ? Key::Serial
                   : name == "time"   ? Key::Time
                                      : Key::None;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Key { None, Uid, Result, Serial, Time };
    enum class Kind { Null, Other };
    bool Open() {
        if (depth_ == 0 && objects_++ > 0)
            return false; // a second value on the line
        if (depth_ == 1 && key_ != Key::None)
            return Value(Kind::Other);
        ++depth_;
        return true;
    }
    bool Value(Kind kind) {
        if (depth_ == 0)
            return false; // the line is no object
        if (depth_ == 1 && key_ != Key::None) {
            // Only a serial may be null; any other field of these must be a string.
            if (!(key_ == Key::Serial && kind == Kind::Null)) {
                fault = key_ == Key::Serial ? "卡号 serial 应为不小于 0 的整数" : "";
                return false;
            }
            key_ = Key::None;
        }
        return true;
    }
    int depth_ = 0;
    int objects_ = 0;
    Key key_ = Key::None;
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
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return LogError{LogError::Kind::Unwritable,
                            cards::SystemErrorText(written == 0 ? ENOSPC : errno)};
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

std::optional<LogEntry> EntryOfLine(std::string_view line, std::string* why) {
    const auto fail = [&](std::string reason) -> std::optional<LogEntry> {
        if (why)
            *why = reason.empty() ? std::string(kExpectedLine) : std::move(reason);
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
            return fail("卡号 serial 应为不小于 0 的整数，实为 " + serial->dump());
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
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    const std::string result(text);
    // strftime's offset has no colon: +0800 becomes +08:00, as the date's extended form asks.
    // Built from its two parts, as GCC 12 at -O3 takes an insert here for an overlapping copy.
    if (result.size() < 5)
        return result;
    const std::size_t minutes = result.size() - 2;
    return result.substr(0, minutes) + ":" + result.substr(minutes);
}

std::optional<LogError> ReadLogLines(
    int fd, const std::string& shown, LogReading& reading,
    const std::function<std::optional<std::string>(std::string_view line)>& line) {
    std::string buffer;
    std::string piece(kReadPiece, '\0');
    std::uint64_t at = reading.end;
    reading.torn.reset();
    const auto bad = [&](const std::string& why) {
        return LogError{LogError::Kind::BadLine,
                        shown + ":" + std::to_string(reading.lines) + ": " + why};
    };
    for (;;) {
        const ssize_t got = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LogError{LogError::Kind::Unreadable,
                            shown + ": 无法读取发卡记录：" + cards::SystemErrorText(errno)};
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
    const int flags = (options.appending ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NOCTTY |
                      O_NONBLOCK;
    log.fd_ = ::open(path.c_str(), flags);
    if (log.fd_ < 0) {
        if (errno == ENOENT)
            return log; // a new log, created by its first line
        const bool unwritable =
            options.appending && (errno == EACCES || errno == EROFS || errno == EPERM);
        return LogError{unwritable ? LogError::Kind::Unwritable : LogError::Kind::Unreadable,
                        shown + (unwritable ? ": 无法写入发卡记录：" : ": 无法打开发卡记录：") +
                            cards::SystemErrorText(errno)};
    }
    struct stat status {};
    if (::fstat(log.fd_, &status) != 0 || !S_ISREG(status.st_mode))
        return LogError{LogError::Kind::Unreadable, shown + ": 发卡记录应为普通文件"};
    ::fcntl(log.fd_, F_SETFL, flags & ~O_NONBLOCK);
    if (!options.appending) {
        // Read under a shared lock where it comes soon, so that a line being written is not
        // taken for a torn one; a run that keeps it does not stop the reading.
        for (int tries = 0; ::flock(log.fd_, LOCK_SH | LOCK_NB) != 0 && tries < 50; ++tries)
            std::this_thread::sleep_for(kLockPause);
        auto failed = log.CatchUp();
        ::flock(log.fd_, LOCK_UN);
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
        ::close(fd_);
}

std::string IssueLog::Shown() const {
    return cards::EscapedName(path_);
}

std::optional<std::string> IssueLog::Noted(std::string_view line) {
    LineFields fields;
    if (!Json::sax_parse(line, &fields) || !HexUid(fields.uid))
        return fields.fault.empty() ? std::string(kExpectedLine) : fields.fault;
    const auto result = CardResultNamed(fields.result);
    if (!result)
        return std::string(kExpectedLine);
    if (fields.serial && options_.highestSerial && *fields.serial > *options_.highestSerial)
        return "卡号 " + std::to_string(*fields.serial) + " 超出配置的卡号字节能存的范围（最大 " +
               std::to_string(*options_.highestSerial) + "）";
    ++lines_;
    Note(fields.uid, *result, fields.serial, fields.time);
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
    if (auto failed = ReadLogLines(fd_, shown, read_,
                                   [this](std::string_view line) { return Noted(line); }))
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
    std::string notice = shown + ":" + std::to_string(read_.lines + 1) +
                         ": 最后一行不完整（" + Excerpt(text) + "，可能是程序中断或磁盘已满）";
    if (options_.appending && locked_) {
        if (auto failed = SetTornAside(text))
            return failed;
        notice += "，已移到 " + cards::EscapedName(path_ + ".torn");
    } else {
        notice += "，不计入";
    }
    if (hasUid)
        notice += "；UID " + uid[1].str() + " 的卡按中断处理";
    torn_ = notice;
    return std::nullopt;
}

// The torn text goes to a file beside the log, kept, and the log is cut back to its last whole
// line, so later lines follow a whole one.
std::optional<LogError> IssueLog::SetTornAside(const std::string& text) {
    const std::string aside = path_ + ".torn";
    const int fd =
        ::open(aside.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    const auto unwritable = [&](const std::string& file, int error) {
        return LogError{LogError::Kind::Unwritable, cards::EscapedName(file) +
                                                        ": 无法移开发卡记录中不完整的最后一行：" +
                                                        cards::SystemErrorText(error)};
    };
    if (fd < 0)
        return unwritable(aside, errno);
    auto written = WriteWhole(fd, text + "\n");
    const int syncError = written || ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (written || syncError)
        return unwritable(aside, syncError ? syncError : EIO);
    if (::ftruncate(fd_, static_cast<off_t>(read_.end)) != 0 || ::fsync(fd_) != 0)
        return unwritable(path_, errno);
    read_.torn.reset();
    return std::nullopt;
}

std::optional<LogError> IssueLog::Create() {
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0)
        return LogError{LogError::Kind::Unwritable,
                        Shown() + ": 无法写入发卡记录：" + cards::SystemErrorText(errno)};
    // The new file's name reaches the disk with its first line.
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<LogError> IssueLog::Lock(const std::function<void()>& waiting,
                                       const std::atomic<bool>* cancel) {
    if (locked_)
        return std::nullopt;
    if (fd_ < 0) {
        if (!options_.appending)
            return LogError{LogError::Kind::Unwritable, Shown() + ": 发卡记录只读打开，不写入"};
        if (auto failed = Create())
            return failed;
    }
    const auto since = std::chrono::steady_clock::now();
    bool told = false;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LogError{LogError::Kind::Unwritable,
                            Shown() + ": 无法锁定发卡记录：" + cards::SystemErrorText(errno)};
        if (cancel && cancel->load())
            return LogError{LogError::Kind::Stopped, Shown() + ": 已按要求停止"};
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
        ::flock(fd_, LOCK_UN);
    locked_ = false;
}

std::optional<std::uint64_t> IssueLog::UnfinishedSerial(const std::string& uid) const {
    const auto found = cards_.find(uid);
    return found != cards_.end() && !found->second.issued ? found->second.unfinished
                                                           : std::nullopt;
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
        if (::ftruncate(fd_, static_cast<off_t>(read_.end)) == 0)
            ::fsync(fd_);
        return LogError{LogError::Kind::Unwritable,
                        Shown() + ": 无法写入发卡记录：" + error.message};
    };
    if (auto failed = WriteWhole(fd_, line))
        return failedWith(*failed);
    if (::fsync(fd_) != 0)
        return failedWith({LogError::Kind::Unwritable, cards::SystemErrorText(errno)});
    read_.end += line.size();
    ++read_.lines;
    read_.unbroken = false;
    ++lines_;
    Note(entry.uid, entry.result, entry.serial, entry.time);
    return std::nullopt;
}

} // namespace vessaro::issuing
