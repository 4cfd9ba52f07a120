// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/issuing_run.h"

#include <filesystem>

#include "issuing/card_waiter.h"
#include "os/path.h"
#include "reader/card_session.h"

namespace vessaro::issuing {

std::string LogPathFor(const std::string& profileFile, const Profile& profile,
                       const std::optional<std::string>& given) {
    if (given)
        return *given;
    if (profile.log)
        return *profile.log;
    std::filesystem::path path = os::PathFromUtf8(profileFile);
    path.replace_extension(".issued.jsonl");
    return os::Utf8FromPath(path);
}

void RunTally::Count(const CardIssue& issue) {
    if (issue.couldIssue) {
        ++couldIssue;
        return;
    }
    switch (issue.entry.result) {
    case CardResult::Issued:
        if (issue.failure) {
            ++failed; // written, but its line could not be
            return;
        }
        ++issued;
        if (issue.entry.serial) {
            firstSerial = std::min(firstSerial.value_or(*issue.entry.serial), *issue.entry.serial);
            lastSerial = std::max(lastSerial.value_or(*issue.entry.serial), *issue.entry.serial);
        }
        return;
    case CardResult::Skipped:
        ++skipped;
        return;
    default:
        ++failed;
        return;
    }
}

RunEnd RunIssuing(reader::Service& service, const Profile& profile, IssueLog& log,
                  const RunSettings& settings, const RunObserver& observer) {
    static const std::atomic<bool> never{false};
    const std::atomic<bool>& stop = settings.request.cancel ? *settings.request.cancel : never;
    CardWaiter cards(service, BatchReaders(service, settings.readers));
    IssueRequest request = settings.request;
    request.writing = observer.writing;
    request.logWaiting = observer.logWaiting;
    RunEnd end;
    const auto tell = [](const auto& callback, const auto&... args) {
        if (callback)
            callback(args...);
    };
    bool cardOut = false; // a card's result is shown, and the card not yet taken away
    // A dry run's count is of the cards that could be issued.
    while (settings.count == 0 || end.tally.issued + end.tally.couldIssue < settings.count) {
        if (observer.nextNumber)
            observer.nextNumber(profile.serial
                                    ? std::optional(log.NextSerial(profile.serial->start))
                                    : std::nullopt);
        const std::optional<std::string> name = cards.Next(stop, [&] {
            cardOut = false;
            tell(observer.waiting);
        });
        if (!name) {
            end.why = RunEnd::Why::Stopped;
            return end;
        }
        (void)cardOut;
        tell(observer.checking, *name);
        try {
            // A stop asked for ends the wait for another program, and a lost answer's wait.
            reader::CardSession session(service, *name, {reader::kHoldWait, &stop, {}});
            if (observer.identified)
                observer.identified(reader::IdentifyMagic(session));
            const CardIssue issue = IssueCard(session.Card(), profile, log, request);
            end.tally.Count(issue);
            tell(observer.done, issue);
            if (issue.logError) {
                end.why = RunEnd::Why::LogFailed;
                return end;
            }
            if (issue.numbersExhausted) {
                end.why = RunEnd::Why::NumbersExhausted;
                if (profile.serial && !log.Empty())
                    end.lastGiven = log.NextSerial(profile.serial->start) - 1;
                return end;
            }
            if (issue.failure == reader::Failure::Cancelled && stop.load()) {
                end.why = RunEnd::Why::Stopped;
                return end;
            }
        } catch (const reader::ReaderError& error) {
            if (error.failure() == reader::Failure::NoService)
                throw;
            if (error.failure() == reader::Failure::Cancelled && stop.load()) {
                end.why = RunEnd::Why::Stopped;
                return end;
            }
            ++end.tally.unreadable;
            tell(observer.unreadable, *name, error);
        }
        tell(observer.takeAway);
    }
    end.why = RunEnd::Why::Count;
    return end;
}

} // namespace vessaro::issuing
