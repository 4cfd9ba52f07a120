// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/issue_log.h"

#include <cerrno>
#include <ctime>
#include <nlohmann/json.hpp>

#include "cards/display_text.h"
#include "cards/dump_file.h"
#include "cards/system_error.h"
#include "os/append_file.h"
#include "os/local_time.h"

namespace vessaro::issuing {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kResultNames[] = {"issued", "skipped", "refused", "interrupted",
                                             "failed"};

LogEntry EntryOf(const Json& json) {
    LogEntry entry;
    entry.uid = json.at("uid").get<std::string>();
    entry.result = CardResultNamed(json.at("result").get<std::string>()).value();
    if (json.contains("serial") && !json.at("serial").is_null())
        entry.serial = json.at("serial").get<std::uint64_t>();
    return entry;
}

} // namespace

std::string_view CardResultName(CardResult result) {
    return kResultNames[static_cast<int>(result)];
}

std::string_view CardResultLabel(CardResult result) {
    constexpr std::string_view kLabels[] = {"已发卡", "跳过", "拒绝", "中断", "失败"};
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
    for (const SectorResult& sector : entry.sectors)
        sectors.push_back({{"sector", sector.sector}, {"outcome", sector.outcome}});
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

std::string LocalTimeText() {
    return os::LocalTimeText(std::time(nullptr));
}

std::variant<IssueLog, LogError> IssueLog::Open(const std::string& path, bool appending) {
    IssueLog log(path);
    const std::string shown = cards::EscapedName(path);
    if (os::Exists(path)) {
        const cards::FileContent content = cards::ReadDumpFile(path);
        if (const auto* failure = std::get_if<cards::FileError>(&content)) {
            if (failure->failure != cards::FileFailure::Empty)
                return LogError{failure->message};
        } else {
            std::string_view text = std::get<std::string>(content);
            std::size_t number = 0;
            while (!text.empty()) {
                ++number;
                const std::size_t end = text.find('\n');
                const std::string_view line = text.substr(0, end);
                text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
                if (line.find_first_not_of(" \t\r") == std::string_view::npos)
                    continue;
                try {
                    log.Note(EntryOf(Json::parse(line)));
                } catch (const std::exception&) {
                    return LogError{shown + ":" + std::to_string(number) +
                                    ": 应为发卡记录的一行 JSON（含 uid、result，serial 可缺）"};
                }
            }
        }
    }
    if (!appending)
        return log;
    int error = 0;
    log.fd_ = os::OpenForAppending(path, error);
    if (log.fd_ < 0)
        return LogError{shown + ": 无法写入发卡记录：" + cards::SystemErrorText(error)};
    return log;
}

IssueLog::IssueLog(IssueLog&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), issued_(std::move(other.issued_)),
      unfinished_(std::move(other.unfinished_)), given_(std::move(other.given_)),
      highest_(other.highest_) {
    other.fd_ = -1;
}

IssueLog::~IssueLog() {
    if (fd_ >= 0)
        os::CloseAppended(fd_);
}

void IssueLog::Note(const LogEntry& entry) {
    if (entry.serial) {
        highest_ = std::max(highest_.value_or(0), *entry.serial);
        given_[entry.uid] = *entry.serial;
    }
    switch (entry.result) {
    case CardResult::Issued:
        issued_.insert(entry.uid);
        unfinished_.erase(entry.uid);
        break;
    case CardResult::Interrupted:
    case CardResult::Failed:
        if (entry.serial)
            unfinished_[entry.uid] = *entry.serial;
        break;
    case CardResult::Skipped:
    case CardResult::Refused:
        break;
    }
}

std::optional<std::uint64_t> IssueLog::UnfinishedSerial(const std::string& uid) const {
    if (const auto found = unfinished_.find(uid); found != unfinished_.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::uint64_t> IssueLog::SerialOf(const std::string& uid) const {
    if (const auto found = given_.find(uid); found != given_.end())
        return found->second;
    return std::nullopt;
}

std::uint64_t IssueLog::NextSerial(std::uint64_t start) const {
    return highest_ ? std::max(start, *highest_ + 1) : start;
}

std::optional<LogError> IssueLog::Append(const LogEntry& entry) {
    if (fd_ < 0)
        return LogError{cards::EscapedName(path_) + ": 发卡记录只读打开，不写入"};
    const std::string line = LogLine(entry) + "\n";
    if (const int error = os::AppendDurably(fd_, line); error != 0)
        return LogError{cards::EscapedName(path_) + ": 无法写入发卡记录：" +
                        cards::SystemErrorText(error)};
    Note(entry);
    return std::nullopt;
}

} // namespace vessaro::issuing
