// SPDX-License-Identifier: GPL-3.0-or-later
#include "issuing/card_waiter.h"

#include <thread>

namespace vessaro::issuing {

std::optional<std::string> CardWaiter::Next(const std::atomic<bool>& stop,
                                            const std::function<void()>& waiting) {
    bool announced = false;
    while (!stop.load()) {
        const std::vector<bool> present = service_.CardsPresent(readers_);
        std::vector<std::string> free;
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            if (!present[i])
                handled_.erase(readers_[i]);
            if (!handled_.contains(readers_[i]))
                free.push_back(readers_[i]);
        }
        if (free.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Said once no card given out lies on a reader, so a result stays in view until its
        // card is taken away.
        if (!announced && handled_.empty() && waiting) {
            waiting();
            announced = true;
        }
        try {
            if (auto name = service_.WaitForCard(free, std::chrono::milliseconds(500), &stop)) {
                handled_.insert(*name);
                return name;
            }
        } catch (const reader::ReaderError& error) {
            if (error.failure() != reader::Failure::Cancelled)
                throw;
        }
    }
    return std::nullopt;
}

std::vector<std::string> BatchReaders(reader::Service& service,
                                      const std::optional<std::string>& part) {
    std::vector<std::string> readers;
    for (const std::string& name : service.Readers()) {
        if (!part || name.find(*part) != std::string::npos)
            readers.push_back(name);
    }
    if (readers.empty())
        throw reader::ReaderError(reader::Failure::NoReader,
                                  part ? reader::ReaderText::NoReaderNamedAlone
                                       : reader::ReaderText::ReadersNone,
                                  {.part = part.value_or("")});
    return readers;
}

} // namespace vessaro::issuing
