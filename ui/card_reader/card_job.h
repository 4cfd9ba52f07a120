// SPDX-License-Identifier: GPL-3.0-or-later
// Reader work on a thread of its own, so that waiting for a card or reading one never freezes
// a window. The work gets a reader service opened on that thread (a service is used by the
// thread that opened it) and hands its results back through Post(), which runs them on the
// window's thread. Failures come back as the ReaderError the reader library threw.
#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "reader/pcsc.h"

namespace vessaro {

// The PC/SC readers and the libnfc devices together.
std::unique_ptr<reader::Service> OpenEveryReader();

class CardJob : public QObject {
    Q_OBJECT

public:
    using ServiceOpener = std::function<std::unique_ptr<reader::Service>()>;

    // What the work runs with: its service, the flag Cancel() sets, and the way back.
    struct Context {
        reader::Service& service;
        const std::atomic<bool>& cancel;
        CardJob& job;
        // Runs `call` on the job's thread, the window's, after what was posted before.
        void Post(std::function<void()> call) const;
    };
    using Work = std::function<void(Context&)>;
    using Failed = std::function<void(const reader::ReaderError&)>;

    explicit CardJob(QObject* parent, ServiceOpener open = OpenEveryReader);
    // Cancels the work and waits for it: it looks at the flag at least every 100 ms while it
    // waits, and between sectors while it reads.
    ~CardJob() override;

    // Starts `work` once the previous work has ended; `failed` gets what it threw.
    void Start(Work work, Failed failed);
    void Cancel() { cancel_ = true; }
    bool Running() const { return thread_ && thread_->isRunning(); }

private:
    void Run(const Work& work, const Failed& failed);

    ServiceOpener open_;
    std::atomic<bool> cancel_ = false;
    std::unique_ptr<QThread> thread_;
};

} // namespace vessaro
