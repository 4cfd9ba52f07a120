// SPDX-License-Identifier: GPL-3.0-or-later
// The next card of a batch: laid on a reader whose last card was taken away, so that a card
// left lying is issued once, and several readers serve one batch.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reader/pcsc.h"

namespace vessaro::issuing {

class CardWaiter {
public:
    CardWaiter(reader::Service& service, std::vector<std::string> readers)
        : service_(service), readers_(std::move(readers)) {}

    // The reader of the next card; nullopt once `stop` is set. `waiting` is told once, when
    // the wait starts with no card given out lying on a reader.
    std::optional<std::string> Next(const std::atomic<bool>& stop,
                                    const std::function<void()>& waiting);

private:
    reader::Service& service_;
    std::vector<std::string> readers_;
    std::set<std::string> handled_; // given out, and not taken away since
};

// The readers a batch serves: those whose name contains `part` (all without it). Throws
// NoReader when there is none.
std::vector<std::string> BatchReaders(reader::Service& service,
                                      const std::optional<std::string>& part);

} // namespace vessaro::issuing
