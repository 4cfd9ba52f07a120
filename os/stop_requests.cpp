// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/stop_requests.h"

#include "os/stop_requests_system.h"

namespace vessaro::os {
namespace {

// Lock-free, so that the handler may set them.
std::atomic<bool> asked{false};
std::atomic<int> askedBy{0};

} // namespace

void detail::NoteStopRequest(int request) {
    askedBy.store(request);
    asked.store(true);
}

void TakeStopRequests() {
    asked.store(false);
    askedBy.store(0);
    detail::TakeSystemStopRequests();
}

void ReleaseStopRequests() {
    detail::ReleaseSystemStopRequests();
}

const std::atomic<bool>& StopAsked() {
    return asked;
}

std::string_view StopAskedBy() {
    if (!asked.load())
        return {};
    return detail::NameOfStopRequest(askedBy.load());
}

void EndAsAsked() {
    if (asked.load())
        detail::EndAsRequested(askedBy.load());
}

} // namespace vessaro::os
