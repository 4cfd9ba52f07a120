// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/card_reader/card_job.h"

#include "reader/libnfc.h"
#include "reader/readers.h"

namespace vessaro {

void CardJob::Context::Post(std::function<void()> call) const {
    QMetaObject::invokeMethod(&job, std::move(call), Qt::QueuedConnection);
}

std::unique_ptr<reader::Service> OpenEveryReader() {
    return reader::OpenReaders();
}

// libnfc's log level is set in the environment, which no other thread may read meanwhile: here
// on the window's thread, before the job's thread opens libnfc and would set it there.
CardJob::CardJob(QObject* parent, ServiceOpener open) : QObject(parent), open_(std::move(open)) {
    reader::QuietLibnfc();
}

CardJob::~CardJob() {
    Cancel();
    if (thread_)
        thread_->wait();
}

void CardJob::Start(Work work, Failed failed) {
    if (thread_)
        thread_->wait();
    cancel_ = false;
    thread_.reset(QThread::create(
        [this, work = std::move(work), failed = std::move(failed)] { Run(work, failed); }));
    thread_->start();
}

void CardJob::Run(const Work& work, const Failed& failed) {
    const auto fail = [&](const reader::ReaderError& error) {
        QMetaObject::invokeMethod(
            this, [failed, error] { failed(error); }, Qt::QueuedConnection);
    };
    try {
        const std::unique_ptr<reader::Service> service = open_();
        Context context{*service, cancel_, *this};
        work(context);
    } catch (const reader::ReaderError& error) {
        fail(error);
    } catch (const std::exception& error) {
        // Nothing the reader library says it throws; still said, never taken for success.
        fail(reader::ReaderError(reader::Failure::Transfer, reader::ReaderText::Unexpected,
                                 {.detail = error.what()}));
    }
}

} // namespace vessaro
