// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/limited_read.h"

#include <algorithm>

#include "os/limited_read_system.h"

namespace vessaro::os::detail {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

// A pipe may stay silent for the silence limit at a time and take the total limit in all, so
// that a writer that trickles cannot hold the reader either.
void ReadUpToLimit(ByteSource& source, std::size_t limit, const PipeLimits* pipeLimits,
                   LimitedRead& read) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + (pipeLimits ? pipeLimits->total : std::chrono::milliseconds(0));
    std::string& content = read.content;
    while (content.size() <= limit) {
        if (pipeLimits) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                read.end = ReadEnd::TooSlow;
                return;
            }
            const auto wait = std::min(left, pipeLimits->silence);
            int error = 0;
            const ByteSource::Waited waited = source.WaitForBytes(wait, error);
            if (waited == ByteSource::Waited::Again)
                continue;
            if (waited == ByteSource::Waited::Failed) {
                read.end = ReadEnd::Failed;
                read.error = error;
                return;
            }
            if (waited == ByteSource::Waited::Quiet) {
                read.end = wait < pipeLimits->silence ? ReadEnd::TooSlow : ReadEnd::Silent;
                return;
            }
        }
        const std::size_t had = content.size();
        content.resize(had + kChunk);
        const ByteSource::Got got = source.Read(content.data() + had, kChunk);
        content.resize(had + got.count);
        if (got.error != 0) {
            read.end = ReadEnd::Failed;
            read.error = got.error;
            return;
        }
        if (got.end) {
            read.end = ReadEnd::Whole;
            return;
        }
    }
    read.end = ReadEnd::TooLarge;
}

} // namespace vessaro::os::detail
