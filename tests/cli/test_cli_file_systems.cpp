// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli replacing files where the file system has its say, through the real binary on real
// file systems: ACLs and extended attributes, a read-only bind mount, chattr flags, a full
// tmpfs, a pipe whose reader comes late, and a signal in the middle of the write. As root the
// test gives itself a private mount namespace for the tmpfs and the bind mount, so that nothing
// it mounts is seen outside or outlives it; elsewhere those cases are skipped with the reason.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <utility>
#include <vector>

#include "cli_process.h"
#include "dump_builders.h"

using namespace vessaro;
using namespace vessaro::testing;

namespace {

QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

using Attributes = std::map<std::string, std::string>;

// Every extended attribute of the file, ACLs among them, name by name.
Attributes AttributesOf(const QString& path) {
    const std::string file = path.toStdString();
    std::string names(65536, '\0');
    const ssize_t length = ::listxattr(file.c_str(), names.data(), names.size());
    Attributes attributes;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        std::string value(65536, '\0');
        const ssize_t size = ::getxattr(file.c_str(), &names[at], value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        attributes[&names[at]] = size < 0 ? "<unreadable>" : value;
    }
    return attributes;
}

QString Shown(const Attributes& attributes) {
    QStringList shown;
    for (const auto& [name, value] : attributes)
        shown << QString::fromStdString(name) + "=" + QByteArray::fromStdString(value).toHex();
    return shown.join(", ");
}

mode_t Mode(const QString& path) {
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 07777;
}

// Empty once `program` did it; else what it said.
QString Tool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000))
        return "no " + program + " (packages acl and attr; scripts/bootstrap.sh installs them)";
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return program + ": " + QString::fromUtf8(process.readAllStandardError()).trimmed();
}

// chattr's flags, set with the call chattr makes; empty once set.
QString SetFlags(const QString& path, int flags) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString("open: ") + std::strerror(errno);
    int current = 0;
    QString why;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &current) != 0)
        why = QString("the file system keeps no chattr flags: ") + std::strerror(errno);
    current = (current & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
    if (why.isEmpty() && ::ioctl(fd, FS_IOC_SETFLAGS, &current) != 0)
        why = QString("chattr: ") + std::strerror(errno);
    ::close(fd);
    return why;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct Interrupted {
    int status = 0; // as waitpid gives it
    QString failed; // why the signal was never sent
};

// The temporary file sits beside the target under a name of its own.
bool IsTemporaryFile(pid_t child, std::uint64_t fd) {
    const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
    char target[4096] = {};
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 && std::strstr(target, ".vessaro-") != nullptr;
}

// Runs vessaro-cli under ptrace up to its first write into its temporary file, sends it `signal`
// there and lets it go on: the signal lands while the bytes go out, however fast the disk is.
// `ignored` is a signal the program starts with ignored, as nohup starts it with SIGHUP.
Interrupted SignalMidWrite(const QStringList& args, int signal, int ignored) {
    std::vector<std::string> words{VESSARO_CLI};
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {0, QString("fork: ") + std::strerror(errno)};
    if (child == 0) {
        // The signals as a shell starts a program, whatever this test process does with them.
        for (const int ending : {SIGINT, SIGTERM, SIGHUP})
            ::signal(ending, ending == ignored ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ChildFailed("ptrace(PTRACE_TRACEME)");
        ::execv(argv[0], argv.data());
        ChildFailed("execv");
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return {status, "vessaro-cli did not stop at its start under ptrace"};
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    for (long passOn = 0;; passOn = 0) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, passOn) != 0)
            return {status, QString("ptrace(PTRACE_SYSCALL): ") + std::strerror(errno)};
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            return {status, "vessaro-cli ended before it wrote a temporary file"};
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            passOn = WSTOPSIG(status); // a signal of its own, delivered as it would be
            continue;
        }
        __ptrace_syscall_info call{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
            return {status, QString("ptrace(PTRACE_GET_SYSCALL_INFO): ") + std::strerror(errno)};
        if (call.op != PTRACE_SYSCALL_INFO_ENTRY || call.entry.nr != SYS_write ||
            !IsTemporaryFile(child, call.entry.args[0]))
            continue;
        ::kill(child, signal);
        ::ptrace(PTRACE_DETACH, child, nullptr, 0);
        ::waitpid(child, &status, 0);
        return {status, {}};
    }
}

} // namespace

class TestCliFileSystems : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString mountsMissing_; // why there is no tmpfs and no read-only mount, or empty
    QStringList folders_;   // made by the current case
    QStringList flagged_;   // given chattr flags by the current case

    QString Tmpfs() const { return work_.filePath("tmpfs"); }
    QString ReadOnlyView() const { return work_.filePath("read-only"); }
    QString Writable() const { return work_.filePath("writable"); }

    QString MountPrivately() {
        if (::geteuid() != 0)
            return "a tmpfs and a bind mount need root, in a private mount namespace";
        if (::unshare(CLONE_NEWNS) != 0)
            return QString("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QString("mount --make-rprivate /: ") + std::strerror(errno);
        for (const QString& folder : {Tmpfs(), ReadOnlyView(), Writable()})
            QDir().mkpath(folder);
        if (::mount("tmpfs", Tmpfs().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=256k,mode=0755") != 0)
            return QString("mount -t tmpfs: ") + std::strerror(errno);
        const QByteArray view = ReadOnlyView().toLocal8Bit();
        if (::mount(Writable().toLocal8Bit().constData(), view.constData(), nullptr, MS_BIND,
                    nullptr) != 0 ||
            ::mount(nullptr, view.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return QString("mount --bind -o ro: ") + std::strerror(errno);
        return {};
    }

    // A fresh folder on the machine's own disk or on the small tmpfs.
    QString Folder(const QString& where) {
        const QString base = where == "tmpfs" ? Tmpfs() : work_.path();
        const QString folder = base + "/case-" + QString::number(folders_.size());
        QDir().mkpath(folder);
        folders_ << folder;
        return folder;
    }

    // A 1K dump as it leaves the factory, card.bin in the folder.
    QString Dump(const QString& folder) {
        const QString path = folder + "/card.bin";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::fromStdString(Bin(FactoryCard(cards::CardKind::OneK)))) < 0)
            qWarning("could not write %s", qPrintable(path));
        return path;
    }

    QString Flag(const QString& path, int flags) {
        flagged_ << path;
        return SetFlags(path, flags);
    }

    static QStringList EditArgs(const QString& file) {
        return {"edit", file, "--sector", "1", "--access", "7F078869"};
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        mountsMissing_ = MountPrivately();
        if (!mountsMissing_.isEmpty())
            qInfo("no tmpfs and no read-only mount: %s", qPrintable(mountsMissing_));
    }

    void cleanup() {
        for (const QString& path : flagged_)
            SetFlags(path, 0);
        flagged_.clear();
        for (const QString& folder : folders_)
            QDir(folder).removeRecursively();
        folders_.clear();
        for (const QString& name : Entries(Writable()))
            QFile::remove(Writable() + "/" + name);
    }

    void cleanupTestCase() {
        ::umount2(ReadOnlyView().toLocal8Bit().constData(), MNT_DETACH);
        ::umount2(Tmpfs().toLocal8Bit().constData(), MNT_DETACH);
    }

    void aclAndAttributesAreCarriedOver_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("acl");       // setfacl -m for the file, or none
        QTest::addColumn<QString>("attribute"); // a user. attribute the file has, or none
        QTest::addColumn<QString>("folderAcl"); // setfacl -d -m for the folder, or none
        // With mask rw- the mode shows the group rw-: a copy without the ACL gave the group that.
        QTest::newRow("an ACL and an attribute, on the disk") << "disk"
                                                              << "u:nobody:rw,g::r"
                                                              << "user.origin"
                                                              << "";
        QTest::newRow("an ACL and an attribute, on a tmpfs") << "tmpfs"
                                                             << "u:nobody:rw,g::r"
                                                             << "user.origin"
                                                             << "";
        QTest::newRow("no ACL, in a folder that gives new files one") << "disk"
                                                                      << ""
                                                                      << ""
                                                                      << "u:nobody:rwx";
    }
    void aclAndAttributesAreCarriedOver() {
        QFETCH(QString, where);
        QFETCH(QString, acl);
        QFETCH(QString, attribute);
        QFETCH(QString, folderAcl);
        if (where == "tmpfs" && !mountsMissing_.isEmpty())
            QSKIP(qPrintable(mountsMissing_));
        const QString folder = Folder(where);
        const QString file = Dump(folder);
        ::chmod(file.toLocal8Bit().constData(), 0640);
        QString refused;
        if (!folderAcl.isEmpty())
            refused = Tool("setfacl", {"-d", "-m", folderAcl, folder});
        if (refused.isEmpty() && !acl.isEmpty())
            refused = Tool("setfacl", {"-m", acl, file});
        if (refused.isEmpty() && !attribute.isEmpty())
            refused = Tool("setfattr", {"-n", attribute, "-v", "phone app", file});
        if (!refused.isEmpty())
            QSKIP(qPrintable("the file system takes no ACL or attribute here: " + refused));
        const Attributes before = AttributesOf(file);
        const mode_t mode = Mode(file);
        const QByteArray old = Content(file);

        const Run run = RunCli(EditArgs(file));
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(Content(file) != old);
        QVERIFY2(AttributesOf(file) == before,
                 qPrintable(Shown(AttributesOf(file)) + "\nwas\n" + Shown(before)));
        QCOMPARE(Mode(file), mode);
        QCOMPARE(Entries(folder), QStringList{"card.bin"});
    }

    void anAttributeThatCannotBeCarriedStopsTheWrite() {
        // A file capability may only be set with CAP_SETFCAP: without it, the copy cannot have
        // what the file has.
        const QString file = Dump(Folder("disk"));
        vfs_cap_data capability{};
        capability.magic_etc = VFS_CAP_REVISION_2;
        capability.data[0].permitted = 1u << CAP_NET_RAW;
        if (::setxattr(file.toLocal8Bit().constData(), "security.capability", &capability,
                       sizeof capability, 0) != 0)
            QSKIP(
                qPrintable(QString("cannot give the file a capability: ") + std::strerror(errno)));
        const Attributes before = AttributesOf(file);
        const QByteArray old = Content(file);
        QProcess process;
        process.setChildProcessModifier([] {
            if (const char* failed = WithoutCapabilities({CAP_SETFCAP}))
                ChildFailed(failed);
        });
        const Run run = RunCli(process, EditArgs(file));
        QVERIFY2(run.code == 73, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.contains(file + ": 无法写入：无法把原文件的扩展属性 “security.capability”"
                                         "带到新文件（没有权限）；原文件未改动"),
                 qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(Content(file), old);
        QVERIFY(AttributesOf(file) == before);
        QCOMPARE(Entries(QFileInfo(file).path()), QStringList{"card.bin"});
    }

    void refusalsNameWhatIsInTheWay_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("says");
        QTest::newRow("a read-only bind mount")
            << "read-only mount"
            << "文件所在的文件系统以只读方式挂载（mount 的 ro）";
        QTest::newRow("an immutable file")
            << "immutable"
            << "文件设为了不可更改（chattr +i），须先由 root 用 chattr -i 解除";
        QTest::newRow("an append-only file") << "append-only"
                                             << "文件设为了只可追加（chattr +a），不能整个替换";
        QTest::newRow("an immutable folder")
            << "immutable folder"
            << "设为了不可更改或只可追加（chattr +i 或 +a），其中不能新建文件";
        QTest::newRow("a full tmpfs") << "full"
                                      << "磁盘已满";
        QTest::newRow("another's file in a sticky folder")
            << "sticky"
            << "设有粘滞位（如 /tmp），其中别人的文件只有它的所有者能替换";
    }
    void refusalsNameWhatIsInTheWay() {
        QFETCH(QString, setup);
        QFETCH(QString, says);
        const bool mounted = setup == "read-only mount" || setup == "full";
        if (mounted && !mountsMissing_.isEmpty())
            QSKIP(qPrintable(mountsMissing_));
        const QString folder = setup == "read-only mount" ? Writable()
                               : setup == "full"          ? Folder("tmpfs")
                                                          : Folder("disk");
        QString file = Dump(folder);
        QStringList left{"card.bin"};
        QString refused;
        if (setup == "read-only mount") {
            file = ReadOnlyView() + "/card.bin";
        } else if (setup == "immutable") {
            refused = Flag(file, FS_IMMUTABLE_FL);
        } else if (setup == "append-only") {
            refused = Flag(file, FS_APPEND_FL);
        } else if (setup == "immutable folder") {
            refused = Flag(folder, FS_IMMUTABLE_FL);
        } else if (setup == "full") {
            QFile filler(folder + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
            }
            left << "filler";
        } else if (setup == "sticky") {
            // As in /tmp: a folder all may write in, and a file all may write to, both another
            // user's; root is then that user, without its overrides and without chown.
            if (::geteuid() != 0)
                QSKIP("giving a folder and a file to another user needs root");
            ::chmod(folder.toLocal8Bit().constData(), 01777);
            ::chmod(file.toLocal8Bit().constData(), 0666);
            if (::chown(folder.toLocal8Bit().constData(), 65534, 65534) != 0 ||
                ::chown(file.toLocal8Bit().constData(), 65534, 65534) != 0)
                refused = QString("chown: ") + std::strerror(errno);
        }
        if (!refused.isEmpty())
            QSKIP(qPrintable(refused));
        const QByteArray old = Content(file);

        QProcess process;
        if (setup == "sticky")
            process.setChildProcessModifier([] {
                if (const char* failed = WithoutCapabilities(
                        {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN}))
                    ChildFailed(failed);
            });
        const Run run = RunCli(process, EditArgs(file));
        QVERIFY2(run.code == 73, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.contains(file + ": 无法写入：") && run.err.contains(says) &&
                     run.err.contains("原文件未改动"),
                 qPrintable(run.err));
        QVERIFY2(!run.err.contains("文件只读"), qPrintable(run.err));
        QCOMPARE(Content(file), old);
        QCOMPARE(Entries(folder), left);
    }

    void pipeWaitsForAReaderThatComesLate() {
        const QString folder = Folder("disk");
        const QString pipe = folder + "/card.nfc";
        QCOMPARE(::mkfifo(pipe.toLocal8Bit().constData(), 0644), 0);
        QByteArray received;
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            QFile in(pipe);
            if (in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                received = in.readAll();
        });
        const Run run =
            RunCli(*std::make_unique<QProcess>(), {"convert", Dump(folder), "-o", pipe});
        // A reader still waiting for a writer is let go.
        const int release = ::open(pipe.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            ::close(release);
        reader.join();
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(received.startsWith("Filetype: Flipper NFC device\n"), received.left(200));
    }

    void pipeReaderThatGivesUp_data() {
        QTest::addColumn<bool>("closes"); // or keeps the pipe open and reads no more
        QTest::addColumn<QString>("says");
        QTest::newRow("the reader closes the pipe early")
            << true << "无法写入：这是管道，读取方在数据写完之前关闭了它";
        QTest::newRow("the reader stops reading")
            << false << "无法写入：这是管道，读取方 5 秒没有再读取（停住了？），数据没有写完";
    }
    void pipeReaderThatGivesUp() {
        QFETCH(bool, closes);
        QFETCH(QString, says);
        const QString folder = Folder("disk");
        const QString input = folder + "/card.bin";
        QFile card(input);
        QVERIFY(card.open(QIODevice::WriteOnly));
        card.write(QByteArray::fromStdString(Bin(FactoryCard(cards::CardKind::FourK))));
        card.close();
        const QString pipe = folder + "/card.json";
        QCOMPARE(::mkfifo(pipe.toLocal8Bit().constData(), 0644), 0);
        int reader = ::open(pipe.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        // One page, well short of a 4K card's JSON: the writer has to wait for the reader.
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) > 0);
        std::thread leaving([&] {
            pollfd data{reader, POLLIN, 0};
            char some[100];
            if (closes && ::poll(&data, 1, 10000) == 1 && ::read(reader, some, sizeof some) > 0)
                ::close(std::exchange(reader, -1));
        });
        const Run run = RunCli({"convert", input, "-o", pipe});
        leaving.join();
        if (reader >= 0)
            ::close(reader);
        QVERIFY2(run.code == 73, qPrintable(QString("exit %1\n%2").arg(run.code).arg(run.err)));
        QVERIFY2(run.err.contains(pipe + ": " + says), qPrintable(run.err));
    }

    void signalMidWrite_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("ignored"); // as the program was started, or 0
        QTest::newRow("SIGINT") << SIGINT << 0;
        QTest::newRow("SIGTERM") << SIGTERM << 0;
        QTest::newRow("SIGHUP") << SIGHUP << 0;
        QTest::newRow("SIGHUP under nohup: written whole") << SIGHUP << SIGHUP;
    }
    void signalMidWrite() {
        QFETCH(int, signal);
        QFETCH(int, ignored);
        const QString folder = Folder("disk");
        const QString file = Dump(folder);
        const QByteArray old = Content(file);
        const Interrupted run = SignalMidWrite(EditArgs(file), signal, ignored);
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        const QString status = QString("wait status %1").arg(run.status, 0, 16);
        if (ignored == signal) {
            QVERIFY2(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0, qPrintable(status));
            QVERIFY(Content(file) != old);
        } else {
            // Ended as by the signal, with the original as it was and nothing beside it.
            QVERIFY2(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal, qPrintable(status));
            QCOMPARE(Content(file), old);
        }
        QCOMPARE(Entries(folder), QStringList{"card.bin"});
    }
};

QTEST_APPLESS_MAIN(TestCliFileSystems)
#include "test_cli_file_systems.moc"
