// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "os/limited_read.h"

using namespace vessaro::os;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(vessaro::os::ReadEnd)
Q_DECLARE_METATYPE(vessaro::os::FileType)

namespace {

// Short limits, so that a pipe's silence and its whole time are both seen within a second.
constexpr PipeLimits kLimits{300ms, 900ms};

// A writer on the pipe: `parts` written one after another, `pause` apart, then the pipe closed,
// or held open (silent) until the reader is done. It opens the pipe once the reader has.
class PipeWriter {
public:
    PipeWriter(const std::string& pipe, std::vector<std::string> parts,
               std::chrono::milliseconds pause, bool closes)
        : thread_([=, this] {
              fd_ = ::open(pipe.c_str(), O_WRONLY);
              for (const std::string& part : parts) {
                  std::this_thread::sleep_for(pause);
                  if (::write(fd_, part.data(), part.size()) < 0)
                      break; // the reader has given up
              }
              if (closes)
                  ::close(std::exchange(fd_, -1));
          }) {}
    ~PipeWriter() {
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    int fd_ = -1;
    std::thread thread_;
};

} // namespace

class TestLimitedRead : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

private slots:
    void initTestCase() {
        // A writer left behind by a reader that gave up gets EPIPE, not the end.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void pipeIsReadWhileDataComes_data() {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<ReadEnd>("end");
        QTest::addColumn<int>("bytes");
        QTest::newRow("written and closed") << 3 << 50 << true << ReadEnd::Whole << 3;
        QTest::newRow("never written to") << 0 << 0 << false << ReadEnd::Silent << 0;
        QTest::newRow("falls silent") << 2 << 50 << false << ReadEnd::Silent << 2;
        // A byte every 200 ms is never silent for long, but not done in time either: what came
        // by then is kept (-1: some, not all).
        QTest::newRow("trickles") << 8 << 200 << true << ReadEnd::TooSlow << -1;
    }
    void pipeIsReadWhileDataComes() {
        QFETCH(int, parts);
        QFETCH(int, pauseMs);
        QFETCH(bool, closes);
        QFETCH(ReadEnd, end);
        QFETCH(int, bytes);
        const std::string pipe = Path("pipe");
        ::unlink(pipe.c_str());
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        LimitedRead read;
        {
            PipeWriter writer(pipe, std::vector<std::string>(static_cast<std::size_t>(parts), "x"),
                              std::chrono::milliseconds(pauseMs), closes);
            read = ReadFileWithLimit(pipe, 1000, true, kLimits);
        }
        QCOMPARE(read.end, end);
        QCOMPARE(read.type, FileType::Pipe);
        const int got = static_cast<int>(read.content.size());
        QVERIFY2(bytes < 0 ? got > 0 && got < parts : got == bytes, read.content.c_str());
    }

    void limitIsKept_data() {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<ReadEnd>("end");
        QTest::addColumn<bool>("sizeKnown");
        QTest::newRow("file at the limit") << false << 100 << ReadEnd::Whole << true;
        QTest::newRow("file past the limit") << false << 101 << ReadEnd::TooLarge << true;
        QTest::newRow("pipe at the limit") << true << 100 << ReadEnd::Whole << false;
        QTest::newRow("pipe past the limit") << true << 5000 << ReadEnd::TooLarge << false;
    }
    void limitIsKept() {
        QFETCH(bool, pipe);
        QFETCH(int, bytes);
        QFETCH(ReadEnd, end);
        QFETCH(bool, sizeKnown);
        const std::string path = Path("input");
        ::unlink(path.c_str());
        const std::string content(static_cast<std::size_t>(bytes), 'a');
        LimitedRead read;
        if (pipe) {
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
            // Past the limit the writer keeps the pipe open: the reading ends all the same.
            PipeWriter writer(path, {content}, 0ms, end == ReadEnd::Whole);
            read = ReadFileWithLimit(path, 100, true, kLimits);
        } else {
            std::ofstream(path, std::ios::binary) << content;
            read = ReadFileWithLimit(path, 100, true, kLimits);
        }
        QCOMPARE(read.end, end);
        QCOMPARE(read.size.has_value(), sizeKnown);
        if (sizeKnown)
            QCOMPARE(*read.size, static_cast<std::size_t>(bytes));
    }

    void whatIsNoFileIsNotRead_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("readPipes");
        QTest::addColumn<FileType>("type");
        QTest::newRow("a folder") << dir.path() << true << FileType::Folder;
        QTest::newRow("a device") << "/dev/null" << true << FileType::CharacterDevice;
        QTest::newRow("a pipe, where pipes are not read")
            << dir.filePath("refused") << false << FileType::Pipe;
    }
    void whatIsNoFileIsNotRead() {
        QFETCH(QString, path);
        QFETCH(bool, readPipes);
        QFETCH(FileType, type);
        const std::string name = path.toStdString();
        if (type == FileType::Pipe)
            QCOMPARE(::mkfifo(name.c_str(), 0600), 0);
        const LimitedRead read = ReadFileWithLimit(name, 100, readPipes, kLimits);
        QCOMPARE(read.end, ReadEnd::Refused);
        QCOMPARE(read.type, type);
        if (type == FileType::Pipe) {
            // Never opened: a writer finds no reader there.
            QCOMPARE(::open(name.c_str(), O_WRONLY | O_NONBLOCK), -1);
            QCOMPARE(errno, ENXIO);
        }
    }

    void missingFileSaysWhy() {
        const LimitedRead read = ReadFileWithLimit(Path("missing"), 100, true, kLimits);
        QCOMPARE(read.end, ReadEnd::Failed);
        QCOMPARE(read.error, ENOENT);
    }
};

QTEST_GUILESS_MAIN(TestLimitedRead)
#include "test_limited_read.moc"
