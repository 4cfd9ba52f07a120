// SPDX-License-Identifier: GPL-3.0-or-later
// Running vessaro-cli as a child of a test: a child that cannot start or does not finish fails
// its own case with the reason, and root can run it without its permission override, so that
// the mode bits hold for it wherever the tree is.
#pragma once

#include <QProcess>
#include <cerrno>
#include <initializer_list>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vessaro::testing {

struct Run {
    int code; // -1 when the program did not start or did not finish
    QByteArray out;
    QString err; // standard error, or why the program did not run
};

// Starts the program set up in `process` with `args` and waits for it.
inline Run RunCli(QProcess& process, const QStringList& args) {
    process.start(QStringLiteral(VESSARO_CLI), args);
    process.closeWriteChannel();
    if (!process.waitForStarted(10000))
        return {-1, {}, "vessaro-cli did not start: " + process.errorString()};
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
        return {-1, process.readAllStandardOutput(),
                "vessaro-cli did not finish in 20 s\n" +
                    QString::fromUtf8(process.readAllStandardError())};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAllStandardOutput(),
                "vessaro-cli crashed\n" + QString::fromUtf8(process.readAllStandardError())};
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

inline Run RunCli(const QStringList& args) {
    QProcess process;
    return RunCli(process, args);
}

// For a child between fork and exec (no allocation): root loses `capabilities` for itself and
// for the program it then starts, as `setpriv --inh-caps=-all --bounding-set=-CAP…` does; exec
// gives root only what the bounding set still holds. Another user has none of them anyway.
// nullptr once done, else the step that failed.
inline const char* WithoutCapabilities(std::initializer_list<int> capabilities) {
    if (::geteuid() != 0)
        return nullptr;
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return "prctl(PR_CAP_AMBIENT_CLEAR_ALL)";
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return "capget";
    for (const int capability : capabilities) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            return "prctl(PR_CAPBSET_DROP)";
        const unsigned bit = 1u << (capability % 32);
        __user_cap_data_struct& set = sets[capability / 32];
        set.inheritable &= ~bit;
        set.permitted &= ~bit;
        set.effective &= ~bit;
    }
    if (::syscall(SYS_capset, &header, sets) != 0)
        return "capset";
    return nullptr;
}

// Root as the mode bits see it: the owner of what it owns, nobody's reader or writer else.
inline const char* WithoutPermissionOverride() {
    return WithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
}

// In a child between fork and exec: says why it cannot go on on standard error, which the
// test reads, and ends it.
[[noreturn]] inline void ChildFailed(const char* step) {
    constexpr char prefix[] = "the test could not set up the child: ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, step, __builtin_strlen(step));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(99);
}

} // namespace vessaro::testing
