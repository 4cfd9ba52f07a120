// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro-cli driven through its real binary, as a script or a person in a terminal uses it.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dump_builders.h"

using namespace vessaro;
using namespace vessaro::testing;
using Json = nlohmann::ordered_json;

namespace {

// Runs the built command-line binary as a child process and judges it by its exit code, standard
// output and standard error. Cli() serves the ordinary cases through QProcess, while Spawn() sets
// up raw byte arguments and broken standard outputs that QProcess would not allow. Table tests
// pair a _data slot, which lists rows and writes the files they name, with a slot of the same name
// that runs once per row. The test files live in one temporary directory shared by the slots, so a
// name used twice would overwrite or collide. JSON output is parsed in an order-keeping type,
// which makes the order of the fields part of what is checked.
struct Run {
    int code;
    QString out, err;
};

// Closing the write channel gives the child end of file on standard input once the queued input
// has been sent, so a command reading "-" can finish. With the default empty input the child sees
// end of file at once. Bytes that are not UTF-8 turn into replacement characters here, which
// commands() looks for.
Run Cli(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(VESSARO_CLI), args);
    process.write(input);
    process.closeWriteChannel();
    // waitForFinished() also returns false when the program could not be started, so a wrong path
    // ends here too. qFatal aborts the whole test program rather than failing one row.
    if (!process.waitForFinished(20000))
        qFatal("vessaro-cli did not finish");
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Where the child's standard output goes.
enum class Output { Captured, DevFull, Closed, BrokenPipe };

// Takes over the descriptor and closes it. The child wrote through a duplicate that shares this
// descriptor's file offset, so the offset stands at the end of the output and must go back to 0
// before reading. Lengths are passed along, so zero bytes in the output survive.
std::string ReadWhole(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// A file is used instead of a pipe because Spawn() reads only after the child has ended, and a
// full pipe would block the child before that.
int TemporaryFile() {
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/vessaro-cli-test-XXXXXX";
    const int fd = mkstemp(name);
    // The file loses its name at once but lives on until its last descriptor is closed, so nothing
    // is left behind even when a test aborts.
    unlink(name);
    return fd;
}

// Runs vessaro-cli with arguments as raw bytes (file names need not be UTF-8) and standard
// output as a hostile environment sets it up; SIGPIPE is ignored, as a shell with `trap '' PIPE`
// leaves it.
struct RawRun {
    int code;
    std::string out, err;
};
RawRun Spawn(const std::vector<std::string>& args, Output output = Output::Captured) {
    // posix_spawn wants pointers to non-const characters but does not write through them, hence
    // the casts. The pointers lead into args, which outlives the call, and the list must end with
    // a null pointer.
    std::vector<char*> argv{const_cast<char*>(VESSARO_CLI)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int out = TemporaryFile(), err = TemporaryFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child in the order they are added here. Standard input is
    // /dev/null, so a command that reads it gets end of file instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard error is captured whatever the output mode is, since that is where a failure to
    // write must be reported. In modes other than Captured, out remains an empty file.
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    int pipeEnds[2] = {-1, -1};
    switch (output) {
    case Output::Captured:
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        break;
    case Output::DevFull:
        // On Linux /dev/full opens normally and fails each write with "no space left", so the
        // error shows up only when output is really written or flushed.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Output::Closed:
        // Descriptor 1 is then free in the child, and since the system hands out the lowest free
        // number, the next file the program opens may become descriptor 1.
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    case Output::BrokenPipe:
        if (pipe(pipeEnds) != 0)
            qFatal("no pipe");
        close(pipeEnds[0]); // the reader has gone before the first write
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        break;
    }
    // An ignored signal stays ignored across exec, so the child gets a write error from the broken
    // pipe. With the default action it would be killed by the signal before it could report
    // anything.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, not -1, so anything but 0 is a failure.
    if (posix_spawn(&pid, VESSARO_CLI, &actions, nullptr, argv.data(), environ) != 0)
        qFatal("vessaro-cli did not start");
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the write end by now; the parent's copy is no longer needed.
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    int status = 0;
    QElapsedTimer timer;
    timer.start();
    // WNOHANG makes waitpid return 0 while the child still runs, which allows a time limit that a
    // blocking wait would not. The loop looks again about every 2 ms and kills the child after 20
    // seconds.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (timer.elapsed() > 20000) {
            kill(pid, SIGKILL);
            qFatal("vessaro-cli did not finish");
        }
        usleep(2000);
    }
    // A child ended by a signal is reported as a shell would do it, 128 plus the signal number:
    // SIGPIPE, number 13, would give 141 and so never pass for one of the expected codes.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadWhole(out),
            ReadWhole(err)};
}

// Decoding replaces each invalid sequence with U+FFFD, which encodes to other bytes than the
// original. A lone byte FF comes back as EF BF BD, so the comparison fails.
bool ValidUtf8(const std::string& text) {
    return QString::fromUtf8(text).toUtf8().toStdString() == text;
}

// The stream is a temporary, destroyed at the end of its statement, so the content is flushed and
// closed before the path is handed to a child. Binary mode and the string's own length keep zero
// bytes and line ends as they are. An existing file of that name is replaced.
QString Write(const QTemporaryDir& dir, const QString& name, const std::string& content) {
    const QString path = dir.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << content;
    return path;
}

// Gives the keys in the order the program printed them, because ordered_json does not sort.
// Comparing with a list therefore fails on a missing, extra or moved field.
QStringList Keys(const Json& object) {
    QStringList keys;
    for (const auto& item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

// A null or a number yields a placeholder text, so a comparison fails with a readable message
// where get<std::string>() would throw.
QString Text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString("<not a string>");
}

// Lower-case digits and a wrong length fail, and so does null, which the JSON uses for a key that
// is not known.
bool IsUpperHex(const Json& value, std::size_t digits) {
    if (!value.is_string())
        return false;
    const std::string text = value.get<std::string>();
    return text.size() == digits && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

} // namespace

class TestVessaroCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void commands_data() {
        QTest::addColumn<QStringList>("args");
        // Codes from 64 up follow the sysexits convention: 64 for wrong usage, 65 for bad data, 66
        // for input that cannot be read, 74 for a failed write. Below that, 0 is clean, 1 a
        // warning and 2 a danger.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // exact, or "~text" for a part of it
        QTest::addColumn<QString>("err"); // a part of it, or empty for nothing at all
        // Each triple is C1C2C3 of one block, and the bytes hold each bit both plain and inverted.
        // Only C3 of block 3 is set here, so C1 = 0, C2 = 0, C3 = 8. Byte one is inverted C2 and
        // C1, FF; byte two is C1 and inverted C3, 07; byte three is C3 and C2, 80. The closing 69
        // is the default general purpose byte.
        QTest::newRow("encode transport")
            << QStringList{"encode", "000", "000", "000", "001"} << 0 << "FF078069\n"
            << "";
        // Three times 100 and then 011 give C1 = 7, C2 = 8, C3 = 8, hence 78, 77, 88. The 00 from
        // --gpb replaces the default last byte.
        QTest::newRow("encode with a GPB")
            << QStringList{"encode", "--gpb", "00", "100", "100", "100", "011"} << 0 << "78778800\n"
            << "";
        // Read back, 08 77 8F holds C1 = 7, C2 = F and C3 = 8, which is 110 for the three data
        // blocks and 011 for the trailer.
        QTest::newRow("encode a preset")
            << QStringList{"encode", "--preset", "value-blocks"} << 0 << "08778F69\n"
            << "";
        // The same access bits as in the --gpb row above, but the preset brings its own last byte,
        // C1, instead of the default 69.
        QTest::newRow("encode MAD")
            << QStringList{"encode", "--preset", "mad-sector0"} << 0 << "787788C1\n"
            << "";
        QTest::newRow("encode: a 2 in a triple")
            << QStringList{"encode", "000", "000", "002", "001"} << 64 << ""
            << "C1C2C3";
        QTest::newRow("encode: three triples")
            << QStringList{"encode", "000", "000", "000"} << 64 << ""
            << "vessaro-cli";
        QTest::newRow("encode: one-digit GPB")
            << QStringList{"encode", "--gpb", "6", "000", "000", "000", "001"} << 64 << ""
            << "2 位十六进制";
        QTest::newRow("encode: unknown preset")
            << QStringList{"encode", "--preset", "nope"} << 64 << ""
            << "transport";
        QTest::newRow("unknown option")
            << QStringList{"decode", "--frobnicate", "FF078069"} << 64 << ""
            << "--frobnicate";
        QTest::newRow("no command") << QStringList{} << 64 << ""
                                    << "应给出命令";
        // A trailer is 32 digits: key A (12), access bytes (8), key B (12). Keys that are not
        // given are filled with F.
        QTest::newRow("trailer") << QStringList{"trailer", "FF078069"} << 0
                                 << "FFFFFFFFFFFFFF078069FFFFFFFFFFFF\n"
                                 << "";
        // Key A is given in lower case and printed in upper case; key B was not given and keeps
        // its default.
        QTest::newRow("trailer with keys and preset")
            << QStringList{"trailer", "--key-a", "a0a1a2a3a4a5", "--preset", "mad-sector0"} << 0
            << "A0A1A2A3A4A5787788C1FFFFFFFFFFFF\n"
            << "";
        // A full trailer as input keeps its own keys instead of the F defaults, and the colons
        // between the parts are dropped.
        QTest::newRow("trailer from a trailer")
            << QStringList{"trailer", "A0A1A2A3A4A5:FF:07:80:69:B0B1B2B3B4B5"} << 0
            << "A0A1A2A3A4A5FF078069B0B1B2B3B4B5\n"
            << "";
        // All-zero access bytes contradict themselves, since a bit and its inverted copy are both
        // 0. The command prints no trailer at all, so a script that takes standard output gets
        // nothing to write.
        QTest::newRow("trailer refuses blocking") << QStringList{"trailer", "00000000"} << 2 << ""
                                                  << "永久锁死";
        // --force turns the refusal into success with the trailer on standard output, yet the
        // warning still goes to standard error.
        QTest::newRow("trailer forced") << QStringList{"trailer", "--force", "00000000"} << 0
                                        << "FFFFFFFFFFFF00000000FFFFFFFFFFFF\n"
                                        << "永久锁死";
        QTest::newRow("trailer: short key")
            << QStringList{"trailer", "--key-a", "12345", "FF078069"} << 64 << ""
            << "12 位十六进制";
        // Malformed TEXT counts as bad data, 65, whereas a malformed option value such as the
        // short key above counts as wrong usage, 64.
        QTest::newRow("trailer: bad text") << QStringList{"trailer", "FF07"} << 65 << ""
                                           << "应为 8 位十六进制控制字";
        QTest::newRow("decode") << QStringList{"decode", "FF078069"} << 0
                                << "~控制字 FF078069  有效"
                                << "";
        // Several arguments are joined into one text, so bytes typed with spaces need no quotes.
        QTest::newRow("decode spaced")
            << QStringList{"decode", "FF", "07", "80", "69"} << 0 << "~控制字 FF078069  有效"
            << "";
        QTest::newRow("decode blocked")
            << QStringList{"decode", "00000000"} << 2 << "~[危险] 控制字无效"
            << "";
        // 07 88 7F is consistent, with C1 = 8, C2 = F, C3 = 7, so it is no danger. The trailer
        // triple is 110, under which neither the keys nor the access bytes can be written again,
        // hence the warning and code 1.
        QTest::newRow("decode frozen") << QStringList{"decode", "07887F69"} << 1
                                       << "~[警告] 写入后密码和控制字节都将无法再更改。"
                                       << "";
        QTest::newRow("decode: not hex") << QStringList{"decode", "FF07806G"} << 65 << ""
                                         << "实为 “FF07806G”";
        QTest::newRow("a mistyped command") << QStringList{"chek", "x.bin"} << 64 << ""
                                            << "未知命令 “chek”，是不是 “check”？";
        QTest::newRow("a command no one meant") << QStringList{"frobnicate"} << 64 << ""
                                                << "可用的命令有 decode、encode";
        QTest::newRow("an option before the command") << QStringList{"--json", "check"} << 64 << ""
                                                      << "未知选项 “--json”：命令之前只能用";
        QTest::newRow("a mistyped option") << QStringList{"check", "--jsn", "x.bin"} << 64 << ""
                                           << "是不是 “--json”？";
        // The message must offer the "--" form, because a name starting with a dash is otherwise
        // taken for an option.
        QTest::newRow("a file name with a dash")
            << QStringList{"check", "-dump.bin"} << 64 << ""
            << "请写在 -- 之后，例如 vessaro-cli check -- -dump.bin";
        QTest::newRow("a missing value") << QStringList{"encode", "--gpb"} << 64 << ""
                                         << "--gpb 缺少值（应为 HH）";
        QTest::newRow("a missing argument") << QStringList{"decode"} << 64 << ""
                                            << "缺少 TEXT";
        QTest::newRow("an argument too many") << QStringList{"presets", "extra"} << 64 << ""
                                              << "多余的参数：“extra”";
        QTest::newRow("text and preset")
            << QStringList{"trailer", "--preset", "transport", "FF078069"} << 64 << ""
            << "TEXT 与 --preset 不能同时使用";
        // Every command's refusals in Chinese, none of CLI11's English left in them.
        QTest::newRow("trailer: no text") << QStringList{"trailer"} << 64 << ""
                                          << "vessaro-cli: 应给出控制字 TEXT，或 --preset NAME\n";
        QTest::newRow("encode: nothing") << QStringList{"encode"} << 64 << ""
                                         << "应给出四组控制位 B0 B1 B2 B3，或 --preset NAME\n";
        QTest::newRow("encode: five triples")
            << QStringList{"encode", "000", "000", "000", "000", "000"} << 64 << ""
            << "B0 B1 B2 B3 最多 4 个值，给了 5 个";
        QTest::newRow("an extra argument not in ASCII")
            << QStringList{"presets", "扇区"} << 64 << ""
            << "多余的参数：“扇区”";
        // The middle argument contains a space, so the row also shows that each argument is quoted
        // on its own and not split again.
        QTest::newRow("extra arguments in the order typed")
            << QStringList{"read", "one", "two words", "three"} << 64 << ""
            << "多余的参数：“one”、“two words”、“three”\n";
        QTest::newRow("convert: no IN") << QStringList{"convert"} << 64 << ""
                                        << "缺少 IN";
        QTest::newRow("convert: two INs") << QStringList{"convert", "a.bin", "b.bin"} << 64 << ""
                                          << "多余的参数：“b.bin”";
        QTest::newRow("convert: unknown format")
            << QStringList{"convert", "--to", "xx", "a.bin"} << 64 << ""
            << "--to: 格式应为 bin、eml、json、mct 或 nfc，实为 “xx”";
        QTest::newRow("an option twice")
            << QStringList{"convert", "a.bin", "--to", "eml", "--to", "bin"} << 64 << ""
            << "--to 只能给一次（给了 2 次）";
        QTest::newRow("help as a command") << QStringList{"help"} << 64 << ""
                                           << "帮助见 vessaro-cli --help";
        // An empty value still counts as given: it has to be refused and must not fall back to the
        // default output.
        QTest::newRow("an empty output name")
            << QStringList{"convert", "a.bin", "--to", "eml", "-o", ""} << 64 << ""
            << "-o: 文件名为空";
        QTest::newRow("edit: -o standard output")
            << QStringList{"edit", "a.bin", "--sector", "1", "--access", "FF078069", "-o", "-"}
            << 64 << ""
            << "-o: 不能为 -：标准输出用来输出报告";
        QTest::newRow("read: -o standard output") << QStringList{"read", "-o", "-"} << 64 << ""
                                                  << "-o: 不能为 -：标准输出用来输出报告";
        QTest::newRow("an empty file name") << QStringList{"check", ""} << 64 << ""
                                            << "FILE: 文件名为空";
        QTest::newRow("edit: no FILE") << QStringList{"edit"} << 64 << ""
                                       << "缺少 FILE";
        QTest::newRow("edit: no sector")
            << QStringList{"edit", "a.bin", "--access", "FF078069"} << 64 << ""
            << "缺少 --sector";
        QTest::newRow("edit: no trailer")
            << QStringList{"edit", "a.bin", "--sector", "1"} << 64 << ""
            << "应给出 --access TEXT、--preset NAME 或 TRAILER32";
        QTest::newRow("edit: a sector not a number")
            << QStringList{"edit", "a.bin", "--sector", "abc", "--access", "FF078069"} << 64 << ""
            << "--sector: 应为 0 到 39 的整数，实为 “abc”";
        // "-3" has to be read as the value of --sector and fail on its range, not be reported as
        // an unknown option.
        QTest::newRow("edit: a negative sector")
            << QStringList{"edit", "a.bin", "--sector", "-3", "--access", "FF078069"} << 64 << ""
            << "--sector: 应为 0 到 39 的整数，实为 “-3”";
        QTest::newRow("edit: access and preset")
            << QStringList{"edit",     "a.bin",    "--sector", "1",
                           "--access", "FF078069", "--preset", "transport"}
            << 64 << ""
            << "--access 与 --preset 不能同时使用";
        QTest::newRow("readers: an argument") << QStringList{"readers", "extra"} << 64 << ""
                                              << "多余的参数：“extra”";
        QTest::newRow("read: --to without -o") << QStringList{"read", "--to", "json"} << 64 << ""
                                               << "--to 须与 -o 一起使用";
        QTest::newRow("read: a negative wait") << QStringList{"read", "--wait", "-1"} << 64 << ""
                                               << "--wait: 应为 0 到 3600 的整数，实为 “-1”";
        QTest::newRow("write-trailer: nothing") << QStringList{"write-trailer"} << 64 << ""
                                                << "缺少 --sector";
        QTest::newRow("write-trailer: no trailer")
            << QStringList{"write-trailer", "--sector", "1"} << 64 << ""
            << "应给出 TRAILER32、--access TEXT 或 --preset NAME\n";
        // 40 is the first number out of range, as the sectors run from 0 to 39.
        QTest::newRow("write-trailer: sector 40")
            << QStringList{"write-trailer", "--sector", "40", "FF078069"} << 64 << ""
            << "--sector: 应为 0 到 39 的整数，实为 “40”";
        QTest::newRow("write: no DUMP") << QStringList{"write"} << 64 << ""
                                        << "缺少 DUMP";
        QTest::newRow("write: --sectors without a value")
            << QStringList{"write", "a.bin", "--sectors"} << 64 << ""
            << "--sectors 缺少值（应为 LIST）";
        // A space and a tab count as blank, so the message speaks of an empty list and not of a
        // bad number.
        QTest::newRow("write: a blank --sectors")
            << QStringList{"write", "a.bin", "--sectors", " \t"} << 64 << ""
            << "--sectors: 扇区列表为空";
        QTest::newRow("write: --sectors ending in a comma")
            << QStringList{"write", "a.bin", "--sectors", "1,"} << 64 << ""
            << "--sectors: 应为 0 到 39 的扇区号或范围，以逗号分隔，如 0,3-5，实为 “1,”";
        // Only the end of the shortened quote is checked here; the length limit in commands()
        // makes sure that the rest of the token is not echoed.
        QTest::newRow("a 100 kB token, quoted short")
            << QStringList{"decode", QString(100000, 'Z')} << 65 << ""
            << "ZZZZ…”";
        QTest::newRow("a 100 kB preset name, quoted short")
            << QStringList{"encode", "--preset", QString(100000, 'Z')} << 64 << ""
            << "ZZZZ…”";
        // Each of the 50 characters takes three bytes in UTF-8. The quote must hold 40 whole ones
        // before the ellipsis; a cut inside a character would leave a replacement character, which
        // commands() rejects.
        QTest::newRow("a quote cut at a character")
            << QStringList{"decode", QString(50, QChar(0x6247))} << 65 << ""
            << QString(40, QChar(0x6247)) + "…”";
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = Cli(args);
        QCOMPARE(run.code, code);
        // The "~" is only a marker of the table and is cut off with mid(1) before the search.
        if (out.startsWith('~'))
            QVERIFY2(run.out.contains(out.mid(1)), qPrintable(run.out));
        else
            QCOMPARE(run.out, out);
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err.left(400)));
        QVERIFY2(run.err.size() < 1000, "a message is never longer than what it is about");
        QVERIFY(!run.err.contains(QChar::ReplacementCharacter));
        // The pattern is matched against the whole of standard error, including text quoted from
        // the arguments, so a new row whose arguments contain one of these words would fail here.
        static const QRegularExpression english(
            "is required|not expected|excludes|requires|Needs|missing|received|Could not|"
            "arguments|too many|命令行有误");
        QVERIFY2(!run.err.contains(english), qPrintable(run.err));
    }

    // Whatever stands in the way of standard output, the command says so and does not succeed.
    void failedWritesAreErrors_data() {
        QTest::addColumn<QStringList>("args");
        // The enum travels through the table as an int, which Qt's meta-type system knows without
        // registration, and is cast back for Spawn().
        QTest::addColumn<int>("output");
        const QString good = Write(dir, "written.bin", Bin(FactoryCard(cards::CardKind::OneK)));
        const QList<QStringList> commands = {
            {"trailer", "FF078069"},
            {"decode", "FF078069"},
            {"presets", "--json"},
            {"check", good},
            {"check", "--json", good, good},
            {"--help"},
            {"convert", "--to", "eml", good},
            {"edit", good, "--sector", "1", "--preset", "transport", "-o", dir.filePath("e.bin")}};
        const std::pair<const char*, Output> outputs[] = {{"/dev/full", Output::DevFull},
                                                          {"closed", Output::Closed},
                                                          {"broken pipe", Output::BrokenPipe}};
        // Each of the three outputs meets each of the eight commands, 24 rows in all. The edit
        // command is among them because its report still goes to standard output although its data
        // goes to a file.
        for (const auto& [name, output] : outputs) {
            for (const QStringList& command : commands)
                QTest::addRow("%s: %s", name, qPrintable(command.first()))
                    << command << static_cast<int>(output);
        }
    }
    void failedWritesAreErrors() {
        QFETCH(QStringList, args);
        QFETCH(int, output);
        std::vector<std::string> raw;
        for (const QString& arg : args)
            raw.push_back(arg.toStdString());
        const RawRun run = Spawn(raw, static_cast<Output>(output));
        QCOMPARE(run.code, 74);
        // The system's reason after the colon differs between a full device, a closed descriptor
        // and a broken pipe, so only the common beginning is compared.
        QVERIFY2(QString::fromStdString(run.err).contains("vessaro-cli: 无法写入标准输出："),
                 run.err.c_str());
    }

    // An empty file is no data of any kind, whichever command is given it (65), and a key file
    // is called a key file; none of these gets as far as a reader.
    void anEmptyFileIsBadDataForEveryCommand_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        const QString empty = Write(dir, "empty.bin", "");
        const QString dump = "不是卡片数据", keys = "不是密码文件";
        QTest::newRow("check") << QStringList{"check", empty} << dump;
        QTest::newRow("convert") << QStringList{"convert", "--to", "eml", empty} << dump;
        QTest::newRow("edit") << QStringList{"edit", empty, "--sector", "1", "--access", "FF078069"}
                              << dump;
        QTest::newRow("write") << QStringList{"write", empty} << dump;
        QTest::newRow("read --keys-from") << QStringList{"read", "--keys-from", empty} << dump;
        QTest::newRow("read --keys") << QStringList{"read", "--keys", empty} << keys;
        QTest::newRow("write-trailer --keys")
            << QStringList{"write-trailer", "--sector", "1",  "--access",
                           "FF078069",      "--keys",   empty}
            << keys;
        QTest::newRow("issue") << QStringList{"issue", empty} << "配置文件为空";
        QTest::newRow("read --profile")
            << QStringList{"read", "--profile", empty} << "配置文件为空";
    }
    void anEmptyFileIsBadDataForEveryCommand() {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const Run run = Cli(args);
        QCOMPARE(run.code, 65);
        QVERIFY2(run.err.contains("empty.bin") && run.err.contains(said), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }

    void aRefusedTrailerWithStdoutClosedIsStillRefused() {
        // Nothing was to be written, so nothing failed: the refusal's own code stands.
        QCOMPARE(Spawn({"trailer", "00000000"}, Output::Closed).code, 2);
    }

    void silentPipesEndInSeconds() {
        const QString fifo = dir.filePath("silent.fifo");
        // No process ever opens the writing end. A plain blocking open for reading would wait for
        // a writer without limit, so the program's own limit has to cover the open as well as the
        // reads.
        QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        QElapsedTimer timer;
        timer.start();
        const Run run = Cli({"check", fifo});
        QVERIFY2(timer.elapsed() < 10000, "no writer: given up on within seconds");
        QCOMPARE(run.code, 66);
        QVERIFY2(run.err.contains("silent.fifo: 无法读取：这是管道，5 秒内没有收到数据"),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }

    // A writer that stops half-way: the report of the file before it is out whole while the
    // command still waits, and the stalled file ends in an error of its own.
    void eachReportIsOutWholeAsItIsDone() {
        const QString good = Write(dir, "first.bin", Bin(FactoryCard(cards::CardKind::OneK)));
        const QString fifo = dir.filePath("stalled.fifo");
        QVERIFY(mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        // Opening for reading and writing succeeds on Linux without a reader at the other end. It
        // also keeps a writer present, so the child sees a stalled pipe and not end of file.
        const int writer = open(fifo.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(writer >= 0);
        // 500 bytes fit into the pipe's buffer, so the write completes although nothing is reading
        // yet.
        const std::string half = Eml(FactoryCard(cards::CardKind::OneK)).substr(0, 500);
        QVERIFY(write(writer, half.data(), half.size()) == static_cast<ssize_t>(half.size()));
        QProcess process;
        process.start(QStringLiteral(VESSARO_CLI), {"check", "--json", good, fifo});
        QVERIFY(process.waitForReadyRead(3000));
        QByteArray first = process.readAllStandardOutput();
        // One ready signal may bring only part of the report, so output is collected until the
        // line is complete.
        while (!first.endsWith('\n') && process.waitForReadyRead(1000))
            first += process.readAllStandardOutput();
        QCOMPARE(process.state(), QProcess::Running); // still waiting on the pipe
        QCOMPARE(Text(Json::parse(first.toStdString())["file"]), good);
        QVERIFY(process.waitForFinished(15000));
        // Closed only after the child has ended; closing it earlier would give the child end of
        // file and a truncated dump in place of the stall.
        close(writer);
        QCOMPARE(process.exitCode(), 66);
        const Json stalled = Json::parse(process.readAllStandardOutput().toStdString());
        QVERIFY(stalled["error"]["message"].get<std::string>().find("秒内没有收到数据") !=
                std::string::npos);
    }

    void processSubstitutionIsRead() {
        const QString good = Write(dir, "substituted.bin", Bin(FactoryCard(cards::CardKind::Mini)));
        QProcess shell;
        // After -c, bash takes the next arguments as $0 and $1, so the two paths need no escaping
        // inside the script. <( ) is a bash feature, which is why plain sh is not used, and it
        // hands the program a pipe that cannot be sought in.
        shell.start("bash", {"-c", "\"$0\" check --json <(cat \"$1\")", VESSARO_CLI, good});
        QVERIFY(shell.waitForFinished(20000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(Text(Json::parse(shell.readAllStandardOutput().toStdString())["card"]),
                 QString("Mini"));
    }

    // A line break or a byte that is no UTF-8 in a name is escaped, so that two names never
    // look the same, in text and in JSON.
    void fileNamesAreShownUnmistakably() {
        const std::string folder = dir.path().toStdString() + "/";
        const std::string content = Bin(FactoryCard(cards::CardKind::Mini));
        // The first name holds a real line break, the second the four characters \x0A, the third a
        // byte that is not UTF-8.
        const std::string names[] = {"x\n.bin", "x\\x0A.bin", "\xFF.bin"};
        for (const std::string& name : names)
            std::ofstream(folder + name, std::ios::binary) << content;
        const RawRun json =
            Spawn({"check", "--json", folder + names[0], folder + names[1], folder + names[2]});
        QCOMPARE(json.code, 0);
        QVERIFY(ValidUtf8(json.out));
        QStringList shown;
        for (const QString& line : QString::fromStdString(json.out).split('\n', Qt::SkipEmptyParts))
            shown << Text(Json::parse(line.toStdString())["file"]).mid(dir.path().size() + 1);
        // The line break becomes \x0A, so a backslash in a name must be doubled or the first two
        // names would look alike. The parentheses around the list keep its commas from being taken
        // as separate macro arguments.
        QCOMPARE(shown, (QStringList{"x\\x0A.bin", "x\\\\x0A.bin", "\\xFF.bin"}));
        // One good file and one missing: the good report is still printed, and the code is that of
        // the failure.
        const RawRun text = Spawn({"check", folder + names[0], folder + "missing\x01"});
        QCOMPARE(text.code, 66);
        QVERIFY(ValidUtf8(text.out) && ValidUtf8(text.err));
        QVERIFY(text.out.starts_with(folder + "x\\x0A.bin：Mini 卡"));
        QVERIFY2(text.err.find("missing\\x01: 无法打开：文件不存在") != std::string::npos,
                 text.err.c_str());
        // A failed file adds nothing to standard output, not even the blank line between reports.
        QVERIFY(!text.out.ends_with("\n\n"));
        for (const std::string& name : names) // Qt cannot name the one that is no UTF-8
            unlink((folder + name).c_str());
    }

    void helpTeachesEveryCommand() {
        const Run run = Cli({"--help"});
        QCOMPARE(run.code, 0);
        for (const char* command : {"decode", "encode", "trailer", "presets", "check", "退出码"})
            QVERIFY2(run.out.contains(command), command);
        for (const char* command : {"decode", "encode", "trailer", "presets", "check", "convert",
                                    "edit", "readers", "read", "write-trailer", "write"}) {
            const Run help = Cli({command, "--help"});
            QCOMPARE(help.code, 0);
            QVERIFY2(help.out.contains(QString("示例：\n  vessaro-cli %1").arg(command)), command);
            // The descriptions stand in one column however wide the names' characters are.
            for (const QString& line : help.out.split('\n')) {
                // Finds the option or argument column up to the spaces after the last 必填 mark on
                // the line. When nothing follows these spaces, the description is not on this line
                // and there is no column to check.
                const auto match = QRegularExpression("^  \\S.*必填 +").match(line);
                if (!match.hasMatch() || match.capturedEnd() == line.size())
                    continue;
                int columns = 0;
                // Characters from U+2E80 up count as two terminal columns and the rest as one, so
                // 必填 alone takes four. Counting characters instead would give differing results
                // for lines that stand aligned on screen.
                for (const QChar c : match.captured())
                    columns += c.unicode() >= 0x2E80 ? 2 : 1;
                QVERIFY2(columns == 34, qPrintable(line));
            }
        }
        QVERIFY(Cli({"--version"}).out.startsWith("vessaro-cli "));
    }

    void decodeJsonHasTheSectorFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("access");
        QTest::newRow("eight digits")
            << "ff078069" << QStringList{"access", "verdict", "flaws", "groups", "findings"}
            << "FF078069";
        // Three access bytes are enough: the missing fourth is filled with the default 69. The row
        // before also shows lower case turned into upper case.
        QTest::newRow("six digits")
            << "FF0780" << QStringList{"access", "verdict", "flaws", "groups", "findings"}
            << "FF078069";
        // Only a whole trailer has keys to show, so key_a and key_b appear here and are left out
        // of the other rows.
        QTest::newRow("a whole trailer")
            << "a0a1a2a3a4a5 78 77 88 c1 ffffffffffff"
            << QStringList{"access", "verdict", "flaws", "groups", "key_a", "key_b", "findings"}
            << "787788C1";
        // When the plain and inverted bits disagree there are no permissions to name, so "groups"
        // is absent and not empty.
        QTest::newRow("blocked") << "00000000"
                                 << QStringList{"access", "verdict", "flaws", "findings"}
                                 << "00000000";
    }
    void decodeJsonHasTheSectorFields() {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(QString, access);
        const Run run = Cli({"decode", "--json", text});
        const Json json = Json::parse(run.out.toStdString());
        QCOMPARE(Keys(json), keys);
        QCOMPARE(QString::fromStdString(json["access"].get<std::string>()), access);
        if (json.contains("key_a"))
            QVERIFY(IsUpperHex(json["key_a"], 12));
    }

    void presetsAreListedWithTheirTexts() {
        const Json json = Json::parse(Cli({"presets", "--json"}).out.toStdString());
        std::map<std::string, std::string> access;
        for (const Json& preset : json["presets"]) {
            QCOMPARE(Keys(preset), (QStringList{"name", "access", "description"}));
            // Collected by name, so the order of the presets is not fixed by this test. A preset
            // that is gone reads as an empty string below and fails its comparison.
            access[preset["name"]] = preset["access"];
        }
        QCOMPARE(access["transport"], std::string("FF078069"));
        QCOMPARE(access["keyb-managed"], std::string("7F078869"));
        QCOMPARE(access["read-ab-write-b"], std::string("78778869"));
        QCOMPARE(access["value-blocks"], std::string("08778F69"));
        QCOMPARE(access["mad-sector0"], std::string("787788C1"));
        QVERIFY(Cli({"presets"}).out.contains("出厂默认"));
    }

    void checkExitCodes_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        const auto factory = FactoryCard(cards::CardKind::OneK);
        auto blocked = factory;
        SetAccess(blocked, 5, "00000000");
        auto frozen = factory;
        SetAccess(frozen, 5, "07887F69");
        std::string badEml = Eml(factory);
        badEml[40] = 'x';
        const QString good = Write(dir, "good.bin", Bin(factory));
        QTest::newRow("clean") << QStringList{good} << 0 << "";
        QTest::newRow("warning") << QStringList{Write(dir, "frozen.json", ReaderJson(frozen))} << 1
                                 << "";
        QTest::newRow("danger") << QStringList{Write(dir, "blocked.eml", Eml(blocked))} << 2 << "";
        QTest::newRow("bad content names the line")
            << QStringList{Write(dir, "bad.eml", badEml)} << 65
            << "bad.eml:2: 应为一个块的 32 位十六进制数字";
        // One byte over the limit of 1 MiB.
        QTest::newRow("too large")
            << QStringList{Write(dir, "big.bin", std::string(1024 * 1024 + 1, '\0'))} << 65
            << "超过 1 MiB";
        QTest::newRow("missing") << QStringList{dir.filePath("nothing.mct")} << 66
                                 << "nothing.mct: 无法打开";
        QTest::newRow("a folder") << QStringList{dir.path()} << 66 << "无法打开";
        // The file from the "danger" row can be used again because all rows are built before the
        // first one runs. Among codes 0, 66 and 2 the highest wins, wherever it stands in the
        // list.
        QTest::newRow("highest code decides")
            << QStringList{good, dir.filePath("nothing.mct"), dir.filePath("blocked.eml")} << 66
            << "无法打开";
        QTest::newRow("danger over warning")
            << QStringList{dir.filePath("frozen.json"), dir.filePath("blocked.eml")} << 2 << "";
    }
    void checkExitCodes() {
        QFETCH(QStringList, files);
        QFETCH(int, code);
        QFETCH(QString, err);
        const Run run = Cli(QStringList{"check"} + files);
        QCOMPARE(run.code, code);
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
        // The same files again as JSON: the code must not depend on the output form, and each file
        // gives exactly one line, failed files included.
        const Run json = Cli(QStringList{"check", "--json"} + files);
        QCOMPARE(json.code, code);
        QCOMPARE(json.out.count('\n'), files.size());
    }

    void checkJsonContract() {
        auto bytes = FactoryCard(cards::CardKind::FourK);
        SetAccess(bytes, 35, "00078069");
        const QString blocked = Write(dir, "four-k.bin", Bin(bytes));
        const QString partial =
            Write(dir, "partial.mct", Mct(FactoryCard(cards::CardKind::OneK), {2}, {}, {7}));
        const QString broken = Write(dir, "broken.mct", "+Sector: 0\nnope\n");
        const Run run = Cli({"check", "--json", blocked, partial, broken});
        QCOMPARE(run.code, 65);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const Json four = Json::parse(lines[0].toStdString());
        QCOMPARE(Keys(four),
                 (QStringList{"file", "format", "card", "uid", "sectors", "findings", "mad",
                              "ndef_sectors", "ndef", "value_blocks", "card_numbers"}));
        QVERIFY(four["mad"].is_null() && four["ndef"].empty() && four["value_blocks"].empty());
        QCOMPARE(Text(four["card_numbers"][2]["value"]), QString("0439041101"));
        QCOMPARE(Text(four["format"]), QString("bin"));
        QCOMPARE(Text(four["card"]), QString("4K"));
        QCOMPARE(Text(four["uid"]), QString("1A2B3C4D"));
        QCOMPARE(four["sectors"].size(), std::size_t{40});
        for (const Json& sector : four["sectors"]) {
            const bool valid = sector["verdict"] == "valid";
            QCOMPARE(Keys(sector),
                     valid ? (QStringList{"sector", "trailer_block", "access", "verdict", "flaws",
                                          "groups", "key_a", "key_b"})
                           : (QStringList{"sector", "trailer_block", "access", "verdict", "flaws",
                                          "key_a", "key_b"}));
            QVERIFY(IsUpperHex(sector["access"], 8) && IsUpperHex(sector["key_a"], 12));
        }
        const Json& large = four["sectors"][35];
        QCOMPARE(large["trailer_block"].get<int>(), 191);
        QCOMPARE(Text(large["verdict"]), QString("blocked"));
        QVERIFY(large["flaws"][0] == (Json{{"block", 0}, {"bit", 1}}));
        const Json& groups = four["sectors"][39]["groups"];
        QVERIFY(groups[1]["blocks"] == (Json{245, 246, 247, 248, 249}));
        QCOMPARE(Keys(groups[0]),
                 (QStringList{"blocks", "bits", "read", "write", "increment", "decrement"}));
        QCOMPARE(Keys(groups[3]),
                 (QStringList{"blocks", "bits", "key_a_read", "key_a_write", "access_read",
                              "access_write", "key_b_read", "key_b_write"}));
        QCOMPARE(Text(groups[3]["key_a_write"]), QString("KeyA|KeyB"));
        bool sawBlocked = false;
        for (const Json& finding : four["findings"]) {
            QCOMPARE(Keys(finding), (QStringList{"level", "code", "sector", "message"}));
            if (finding["code"] == "blocked") {
                sawBlocked = true;
                QCOMPARE(Text(finding["level"]), QString("danger"));
                QCOMPARE(finding["sector"].get<int>(), 35);
            }
        }
        QVERIFY(sawBlocked);
        const Json mct = Json::parse(lines[1].toStdString());
        QCOMPARE(Text(mct["sectors"][2]["verdict"]), QString("unknown"));
        QVERIFY(mct["sectors"][2]["access"].is_null());
        QVERIFY(mct["sectors"][1]["key_a"].is_null() && mct["sectors"][1]["key_b"].is_null());
        QCOMPARE(Text(mct["sectors"][1]["access"]), QString("FF078069"));
        const Json error = Json::parse(lines[2].toStdString());
        QCOMPARE(error["error"]["line"].get<int>(), 2);
        QVERIFY(run.err.contains("broken.mct:2:"));
    }

    void checkReadsStandardInputAndForcedFormats() {
        const auto bytes = FactoryCard(cards::CardKind::Mini);
        // Standard input has no file name to go by, so the format has to be recognised from the
        // content.
        const Run piped = Cli({"check", "--json", "-"}, QByteArray::fromStdString(Mct(bytes)));
        QCOMPARE(piped.code, 0);
        QCOMPARE(Text(Json::parse(piped.out.toStdString())["format"]), QString("mct"));
        QCOMPARE(Text(Json::parse(piped.out.toStdString())["file"]), QString("-"));
        // A forced format is final: content in another format is an error and is not tried as
        // anything else.
        const Run forced =
            Cli({"check", "--format", "json", "-"}, QByteArray::fromStdString(Eml(bytes)));
        QCOMPARE(forced.code, 65);
        QVERIFY2(forced.err.contains("-:1: 不是有效的 JSON"), qPrintable(forced.err));
    }

    void humanReportIsAlignedForChineseText() {
        const QString path = Write(dir, "large.nfc", Nfc(FactoryCard(cards::CardKind::FourK)));
        const Run run = Cli({"check", path});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.startsWith(path + "：4K 卡，格式 nfc，UID 1A2B3C4D\n"));
        const QStringList lines = run.out.split('\n');
        const qsizetype sector35 = lines.indexOf("扇区 35（块 176-191）  控制字 FF078069  有效  "
                                                 "A密码 FFFFFFFFFFFF  B密码 FFFFFFFFFFFF");
        // Searched from sector 35 on, since the same heading occurs in earlier sectors. If that
        // sector was not found, the search starts at -1, the last piece, which is empty, and fails
        // as well. The heading shows the alignment: 数据块 takes six columns plus three spaces,
        // 176-180 below it seven plus two, nine each.
        const qsizetype header = lines.indexOf(
            "  数据块   C1C2C3  读         写         加值       减值、值转移", sector35);
        QVERIFY2(header > 0, qPrintable(run.out.left(600)));
        QCOMPARE(lines[header + 1],
                 QString("  176-180  000     KeyA|KeyB  KeyA|KeyB  KeyA|KeyB  KeyA|KeyB"));
        // The trailer table's C1C2C3 stands in the data table's column.
        QVERIFY2(lines[header + 4].startsWith("  密码块   C1C2C3  A密码读"),
                 qPrintable(lines[header + 4]));
        QVERIFY2(lines[header + 5].startsWith("  191      001     Never"),
                 qPrintable(lines[header + 5]));
        QVERIFY(run.out.endsWith(
            "\n共 40 个扇区：40 个有效，0 个锁死，0 个未知；0 项危险，0 项警告，0 项提示。\n"));
        // An unknown sector says 未知 once for its access bytes.
        const QString partial =
            Write(dir, "unknown.mct", Mct(FactoryCard(cards::CardKind::Mini), {}, {7}, {7}));
        QVERIFY(Cli({"check", partial})
                    .out.contains("\n扇区 1（块 4-7）  控制字 未知  A密码 未知  B密码 未知\n"));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVessaroCli)
#include "test_vessaro_cli.moc"
