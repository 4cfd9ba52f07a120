// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_on_signals.h"

#include "os/stop_requests.h"

namespace vessaro::cli {

StopOnSignals::StopOnSignals() {
    os::TakeStopRequests();
}

StopOnSignals::~StopOnSignals() {
    os::ReleaseStopRequests();
}

const std::atomic<bool>& StopOnSignals::Asked() {
    return os::StopAsked();
}

void StopOnSignals::EndIfAsked(std::string_view command, std::ostream& out,
                               std::ostream& err) const {
    if (!os::StopAsked().load())
        return;
    err << "vessaro-cli " << command << ": 收到 " << os::StopAskedBy() << "，已停止\n";
    out.flush();
    err.flush();
    os::EndAsAsked();
}

} // namespace vessaro::cli
