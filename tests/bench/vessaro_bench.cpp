// SPDX-License-Identifier: GPL-3.0-or-later
// Measures start-up, peak memory and interaction cost side by side with what a Qt program can
// reach at best, and prints the ratios. Run: build/bin/vessaro_bench [--runs N] [--platform P],
// or with --cli-only for the command line's rows alone.
#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <sstream>

#include "cards/dump_readers.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "cards/report_contents.h"
#include "cards/sector_report.h"
#include "cards/value_block.h"
#include "reader_bench.h"
#include "rules/access_text.h"
#include "tests/rules/sector_settings.h"
#include "ui/card_overview/card_overview.h"
#include "ui/main_window/form1.h"
#include "ui/platform/application.h"
#include "ui/platform/units.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- Child processes: show one window, report once it has been painted, leave. -------------

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // After this paint has been delivered: the window is on screen.
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                // Held open, the painted process can be looked at from outside (smaps).
                if (qEnvironmentVariableIsSet("VESSARO_BENCH_HOLD"))
                    QTimer::singleShot(3000, [] { QCoreApplication::quit(); });
                else
                    QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

QWidget* YardstickWindow() {
    // The least a window of this size with Chinese text in the main window's faces costs.
    auto* window = new QWidget;
    window->setFixedSize(vessaro::forms::TwipsSize(14010, 7065));
    auto* regular = new QLabel(QStringLiteral("数据块可用选项"), window);
    regular->setFont(vessaro::forms::FormFont(QStringLiteral("宋体"), 9, false));
    auto* bold = new QLabel(QStringLiteral("生成控制字"), window);
    bold->setFont(vessaro::forms::FormFont(QStringLiteral("宋体"), 9, true));
    bold->move(0, 40);
    return window;
}

// --- The floor for the main window: every text it shows at start, in its faces and sizes,
// painted by one widget of its size in one pass, with no controls. ---------------------------

struct ShownText {
    QRect box;
    QFont font;
    QString text;
    int flags;
};

QDataStream& operator<<(QDataStream& out, const ShownText& t) {
    return out << t.box << t.font << t.text << t.flags;
}
QDataStream& operator>>(QDataStream& in, ShownText& t) {
    return in >> t.box >> t.font >> t.text >> t.flags;
}

QString WithoutMnemonic(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}

// What the main window shows at start, read off a real one.
std::vector<ShownText> TextsOf(vessaro::Form1& form) {
    std::vector<ShownText> texts;
    const auto add = [&](QWidget* w, const QString& text, int flags) {
        if (!text.isEmpty() && w->isVisible())
            texts.push_back({QRect(w->mapTo(&form, QPoint()), w->size()), w->font(), text, flags});
    };
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            add(w, label->text(), Qt::TextWordWrap);
        else if (auto* button = qobject_cast<QPushButton*>(w))
            add(w, button->text(), Qt::AlignCenter);
        else if (auto* list = qobject_cast<QComboBox*>(w))
            add(w, list->currentText(), Qt::AlignVCenter);
        else if (auto* box = qobject_cast<QLineEdit*>(w))
            add(w, box->text(), Qt::AlignVCenter);
        else if (auto* frame = dynamic_cast<vessaro::forms::Frame*>(w))
            add(w, frame->Caption(), 0);
    }
    QMenuBar* bar = form.MenuBar();
    for (QAction* action : bar->actions())
        texts.push_back({bar->actionGeometry(action).translated(bar->mapTo(&form, QPoint())),
                         bar->font(), WithoutMnemonic(action->text()), Qt::AlignCenter});
    return texts;
}

class FloorWindow : public QWidget {
public:
    explicit FloorWindow(const QString& file) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            std::exit(1);
        QDataStream stream(&in);
        QSize size;
        stream >> size >> texts_;
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const ShownText& t : texts_) {
            painter.setFont(t.font);
            painter.drawText(t.box, t.flags, t.text);
        }
    }

private:
    QList<ShownText> texts_;
};

void WriteFloorTexts(const QString& file) {
    vessaro::Form1 form;
    form.Show();
    QCoreApplication::processEvents();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        std::exit(1);
    QDataStream stream(&out);
    const std::vector<ShownText> texts = TextsOf(form);
    stream << form.size() << QList<ShownText>(texts.begin(), texts.end());
}

int RunChild(const std::string& what) {
    int argc = 1;
    char name[] = "vessaro_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    FirstPaint watcher;
    if (what == "form1") {
        auto* form = new vessaro::Form1;
        form->installEventFilter(&watcher);
        form->Show();
    } else if (what.rfind("collect:", 0) == 0) {
        WriteFloorTexts(QString::fromStdString(what.substr(8)));
        std::fputs("painted\n", stdout);
        return 0;
    } else if (what.rfind("floor:", 0) == 0) {
        vessaro::forms::Initialise();
        auto* window = new FloorWindow(QString::fromStdString(what.substr(6)));
        window->installEventFilter(&watcher);
        window->show();
    } else {
        vessaro::forms::Initialise();
        QWidget* window = what == "yardstick" ? YardstickWindow() : new QWidget;
        if (what == "empty")
            window->setFixedSize(vessaro::forms::TwipsSize(14010, 7065));
        window->installEventFilter(&watcher);
        window->show();
    }
    return QApplication::exec();
}

struct ChildRun {
    double milliseconds;
    double peakMegabytes;
};

// From spawning the child until it says it has painted; peak memory from its resource usage.
ChildRun TimeChild(const char* self, const char* what, const std::string& platform) {
    int out[2];
    if (pipe(out) != 0)
        std::perror("pipe"), std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    std::string childArg = std::string("--child=") + what;
    char* argv[] = {const_cast<char*>(self), childArg.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0)
        std::perror("posix_spawn"), std::exit(1);
    close(out[1]);
    char line[64] = {};
    const ssize_t got = read(out[0], line, sizeof line - 1);
    const auto painted = Clock::now();
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    if (got <= 0 || std::strncmp(line, "painted", 7) != 0 || !WIFEXITED(status))
        std::fprintf(stderr, "child %s failed\n", what), std::exit(1);
    return {std::chrono::duration<double, std::milli>(painted - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The CPU time of every thread of a process so far, in nanoseconds.
long long CpuNanoseconds(pid_t pid) {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

struct OutsideRun {
    double cpuMilliseconds;
    double peakMegabytes;
};

// Starts the program (found on PATH where it names no folder) with its output going nowhere.
pid_t SpawnQuietly(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        std::perror("posix_spawn"), std::exit(1);
    return pid;
}

// A program as a user starts it, seen from outside: left until its CPU time has stopped growing
// (it has started and painted and now waits for the user), then ended; its CPU time and peak
// memory come from its resource usage.
OutsideRun RunUntilIdle(const std::vector<std::string>& args, bool hold) {
    if (hold)
        setenv("VESSARO_BENCH_HOLD", "1", 1);
    const pid_t pid = SpawnQuietly(args);
    unsetenv("VESSARO_BENCH_HOLD");
    usleep(150000);
    long long last = -1;
    for (int still = 0; still < 4;) {
        usleep(50000);
        const long long now = CpuNanoseconds(pid);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// --- In-process measurements. --------------------------------------------------------------

template <typename Work> double Microseconds(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Pair {
    double ours, limit;
};

// Alternates the two, repetition by repetition, so that both meet the same machine; `prepare`
// runs untimed before each measured call of `ours`.
template <typename Prepare, typename Ours, typename Limit>
Pair SideBySide(int repetitions, Prepare prepare, Ours ours, Limit limit) {
    std::vector<double> oursTimes, limitTimes;
    for (int i = 0; i < repetitions; ++i) {
        prepare(i);
        oursTimes.push_back(Microseconds([&] { ours(i); }));
        limitTimes.push_back(Microseconds([&] { limit(i); }));
    }
    return {Median(oursTimes), Median(limitTimes)};
}

// --- The command line: whole processes, from spawning until they have exited. ---------------

// Runs the program with its output going nowhere; the wall time in milliseconds.
double TimeProgram(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const pid_t pid = SpawnQuietly(args);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2)
        std::fprintf(stderr, "%s failed\n", args.front().c_str()), std::exit(1);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// A factory-fresh 4K card with a different UID in each file.
std::string FourKDump(int n) {
    std::string bytes(4096, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    bytes[4] = static_cast<char>(bytes[0] ^ bytes[1] ^ bytes[2] ^ bytes[3]);
    const char trailer[] = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x07\x80\x69\xFF\xFF\xFF\xFF\xFF\xFF";
    for (int sector = 0; sector < 40; ++sector) {
        const int block = sector < 32 ? sector * 4 + 3 : 128 + (sector - 32) * 16 + 15;
        bytes.replace(static_cast<std::size_t>(block) * 16, 16, trailer, 16);
    }
    return bytes;
}

// A 4K as an NFC Forum card with a purse: MAD1 and MAD2 give sectors 1 to 15 and 17 to 31 to
// NDEF, a message of URI and Text records fills them, and sectors 32 to 39 hold value blocks.
std::string ContentsDump() {
    using namespace vessaro::cards;
    std::string bytes = FourKDump(4242);
    const auto put = [&](int block, std::span<const std::uint8_t> data) {
        bytes.replace(static_cast<std::size_t>(block) * 16, data.size(),
                      reinterpret_cast<const char*>(data.data()), data.size());
    };
    std::map<int, std::uint16_t> applications;
    std::vector<int> ndefSectors;
    for (int sector = 1; sector < 32; ++sector) {
        if (sector == kMad2Sector)
            continue;
        applications[sector] = kNdefAid;
        ndefSectors.push_back(sector);
    }
    const MadImage mad = EncodeMad(CardKind::FourK, applications);
    put(1, mad.block1);
    put(2, mad.block2);
    for (int i = 0; i < 3; ++i)
        put(64 + i, (*mad.mad2)[static_cast<std::size_t>(i)]);
    const Key keyB{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    put(3, MadTrailer(mad.gpb, keyB).Block());
    put(67, MadTrailer(mad.gpb, keyB).Block());
    std::vector<NdefRecordInput> records;
    for (int i = 0; i < 12; ++i) {
        records.push_back(
            {NdefRecordInput::Kind::Uri, "https://example.com/门禁/" + std::to_string(i), "en"});
        records.push_back({NdefRecordInput::Kind::Text, std::string(60, 'x') + "食堂", "zh"});
    }
    const auto blocks = NdefBlocks(EncodeNdefTlv(records), ndefSectors);
    for (const auto& [block, data] : *blocks)
        put(block, data);
    for (int sector : ndefSectors)
        put(TrailerBlock(sector), NdefTrailer(keyB).Block());
    const std::array<std::uint8_t, 4> valueAccess = {0x08, 0x77, 0x8F, 0x69};
    for (int sector = 32; sector < 40; ++sector) {
        for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block)
            put(block, EncodeValueBlock({block * 100, static_cast<std::uint8_t>(block)}));
        bytes.replace(static_cast<std::size_t>(TrailerBlock(sector)) * 16 + 6, 4,
                      reinterpret_cast<const char*>(valueAccess.data()), 4);
    }
    return bytes;
}

// What check does beyond the trailers for that dump, in process: the directory, the NDEF
// records, the value blocks and the card numbers decoded and written out, in milliseconds.
double ContentsDecodingMs(const std::string& bytes) {
    using namespace vessaro::cards;
    const ReadResult read = ReadDump(bytes, DumpFormat::Bin);
    const Dump& dump = std::get<Dump>(read);
    const CardReport report = ReportDump(dump);
    constexpr int kRepetitions = 2000;
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        const auto start = Clock::now();
        std::size_t written = 0;
        for (int i = 0; i < kRepetitions; ++i) {
            CardReport decoded = report;
            decoded.mad = DecodeMad(dump, CardKind::FourK);
            decoded.ndef = DecodeNdef(dump, *decoded.mad, CardKind::FourK);
            decoded.cardNumbers = CardNumbers(std::vector<std::uint8_t>{0x92, 0x10, 0, 0});
            for (const ValueBlockEntry& entry : report.valueBlocks)
                written += CheckValueBlock(dump.Block(entry.block)).Valid();
            std::ostringstream out;
            PrintContents(out, decoded);
            written += out.str().size();
        }
        const auto end = Clock::now();
        if (written == 0)
            std::exit(1);
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count() /
                        kRepetitions);
    }
    return Median(times);
}

struct CliPairs {
    Pair one, many;
    std::vector<Pair> convert; // bin, eml, json, mct, nfc
    Pair contents;             // check of the contents dump, and that less its decoding
};

constexpr const char* kDumpFormats[] = {"bin", "eml", "json", "mct", "nfc"};

CliPairs MeasureCli(int runs) {
    QTemporaryDir dir;
    std::vector<std::string> files;
    for (int n = 0; n < 1000; ++n) {
        files.push_back(
            QDir(dir.path()).filePath(QStringLiteral("dump-%1.bin").arg(n)).toStdString());
        std::FILE* file = std::fopen(files.back().c_str(), "wb");
        const std::string bytes = FourKDump(n);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::vector<std::string> check = {VESSARO_CLI, "check", "--json"};
    std::vector<std::string> cat = {"cat"};
    check.insert(check.end(), files.begin(), files.end());
    cat.insert(cat.end(), files.begin(), files.end());
    std::vector<double> oneMs, floorMs, manyMs, catMs;
    // A single check lasts a few milliseconds, about what spawning a process varies by: it
    // takes more pairs than the long runs for a steady median.
    for (int i = 0; i < runs * 8; ++i) {
        oneMs.push_back(TimeProgram({VESSARO_CLI, "check", files.front()}));
        floorMs.push_back(TimeProgram({VESSARO_CLI_FLOOR, files.front()}));
    }
    for (int i = 0; i < runs; ++i) {
        manyMs.push_back(TimeProgram(check));
        catMs.push_back(TimeProgram(cat));
    }
    // Each conversion against a check of the same dump, both writing to standard output.
    std::vector<Pair> convert;
    for (const char* format : kDumpFormats) {
        std::vector<double> convertMs, checkMs;
        for (int i = 0; i < runs * 8; ++i) {
            convertMs.push_back(TimeProgram({VESSARO_CLI, "convert", "--to", format, files[1]}));
            checkMs.push_back(TimeProgram({VESSARO_CLI, "check", files[1]}));
        }
        convert.push_back({Median(convertMs), Median(checkMs)});
    }
    const std::string contents = ContentsDump();
    const std::string contentsFile = QDir(dir.path()).filePath("contents.bin").toStdString();
    std::FILE* file = std::fopen(contentsFile.c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
    std::vector<double> contentsMs;
    for (int i = 0; i < runs * 8; ++i)
        contentsMs.push_back(TimeProgram({VESSARO_CLI, "check", contentsFile}));
    const double checkMs = Median(contentsMs);
    return {{Median(oneMs), Median(floorMs)},
            {Median(manyMs), Median(catMs)},
            convert,
            {checkMs, checkMs - ContentsDecodingMs(contents)}};
}

Pair MeasureInteraction(int repetitions) {
    vessaro::Form1 form;
    form.Show();
    vessaro::forms::DoEvents();
    form.BitsDriveConditions = true; // as with the pointer last over the bit side

    QWidget bare;
    bare.setFixedSize(form.size());
    std::vector<QComboBox*> lists;
    for (int i = 0; i < 12; ++i) {
        auto* list = new QComboBox(&bare);
        list->addItems({QStringLiteral("0"), QStringLiteral("1")});
        list->setGeometry(10 + (i % 6) * 70, 10 + (i / 6) * 30, 57, 20);
        lists.push_back(list);
    }
    bare.show();
    QCoreApplication::processEvents();

    // Every bit flips between the two texts, and with the bits every condition list that can.
    // The text is typed, and shown, before the click that is timed.
    const QString texts[2] = {QStringLiteral("FF078069"), QStringLiteral("00F87F69")};
    const auto type = [&](int i) {
        form.Text1->SetText(texts[i % 2]);
        QCoreApplication::processEvents();
    };
    const auto click = [&](int) { form.Command4->click(); };
    // Twelve changes, then the one pass of the event loop that shows them.
    const auto change = [&](int i) {
        for (QComboBox* list : lists)
            list->setCurrentIndex(i % 2);
        QCoreApplication::processEvents();
    };
    SideBySide(50, type, click, change); // warm
    return SideBySide(repetitions, type, click, change);
}

Pair MeasureRules(int repetitions) {
    std::vector<vessaro::SectorBits> settings(4096);
    for (int n = 0; n < 4096; ++n)
        settings[n] = vessaro::testing::Setting(n);
    std::vector<std::string> texts(4096);
    std::vector<std::u16string> wide(4096);
    for (int n = 0; n < 4096; ++n) {
        texts[n] = vessaro::GenerateAccessText(settings[n]);
        wide[n] = std::u16string(texts[n].begin(), texts[n].end());
    }
    std::vector<std::string> outTexts(4096);
    std::vector<vessaro::SectorBits> outBits(4096);
    return SideBySide(
        repetitions, [](int) {},
        [&](int) {
            for (int n = 0; n < 4096; ++n) {
                outTexts[n] = vessaro::GenerateAccessText(settings[n]);
                outBits[n] = vessaro::InterpretAccessText(wide[n]);
            }
        },
        [&](int) {
            for (int n = 0; n < 4096; ++n) {
                outTexts[n] = texts[n];
                outBits[n] = settings[n];
            }
        });
}

// The overview's 保存 of an opened 4K dump, in its own file and format, against the same bytes
// written by a bare QSaveFile: what the window adds to writing a file safely.
Pair MeasureSave(int repetitions) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QDir(dir.path()).filePath("config").toUtf8());
    const QString dump = QDir(dir.path()).filePath("card.bin");
    const QString bare = QDir(dir.path()).filePath("bare.bin");
    const std::string bytes = FourKDump(1);
    {
        QFile file(dump);
        if (!file.open(QIODevice::WriteOnly))
            std::exit(1);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    auto read = vessaro::ReadCardFile(dump);
    if (!std::holds_alternative<vessaro::CardFile>(read))
        std::exit(1);
    vessaro::CardOverview overview;
    overview.ShowCard(std::get<vessaro::CardFile>(read));
    const auto save = [&](int) {
        if (!overview.Save())
            std::exit(1);
    };
    const auto saveBare = [&](int) {
        QSaveFile file(bare);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()) ||
            !file.commit())
            std::exit(1);
    };
    SideBySide(
        10, [](int) {}, save, saveBare); // warm
    return SideBySide(
        repetitions, [](int) {}, save, saveBare);
}

void Row(const char* what, double ours, double limit, const char* unit, double target,
         double pairedRatio = 0) {
    const double ratio = pairedRatio > 0 ? pairedRatio : ours / limit;
    const char* verdict = target <= 0 ? "" : ratio <= target ? "met" : "MISSED";
    std::printf("%-34s %10.2f %10.2f %-3s %7.2f  %s", what, ours, limit, unit, ratio,
                target > 0 ? "<= " : "");
    if (target > 0)
        std::printf("%.2f %s", target, verdict);
    std::printf("\n");
}

void CliRows(const CliPairs& cli) {
    Row("check of one 4K dump", cli.one.ours, cli.one.limit, "ms", 1.5);
    Row("check --json of 1000 4K dumps", cli.many.ours, cli.many.limit, "ms", 3.0);
    for (std::size_t i = 0; i < cli.convert.size(); ++i) {
        const std::string what = std::string("convert 4K to ") + kDumpFormats[i] + " vs check";
        Row(what.c_str(), cli.convert[i].ours, cli.convert[i].limit, "ms", 1.2);
    }
    // The limit is the same check less what decoding the directory, NDEF and values costs.
    Row("check 4K: MAD, NDEF, values decoded", cli.contents.ours, cli.contents.limit, "ms", 1.1);
}

void ReaderRows(const std::vector<vessaro::bench::ReaderRow>& rows) {
    for (const vessaro::bench::ReaderRow& row : rows)
        Row(row.what.c_str(), row.ours, row.limit, row.unit, row.target, row.ratio);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 15;
    std::string platform = "offscreen";
    bool windowOnly = false;
    bool withProgram = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--child=", 0) == 0)
            return RunChild(arg.substr(8));
        if (arg == "--interaction-only") { // for a profiler's eyes
            QApplication application(argc, argv);
            const Pair interaction = MeasureInteraction(400);
            std::printf("%.2f us against %.2f us\n", interaction.ours, interaction.limit);
            return 0;
        }
        if (arg == "--cli-only") { // no windows: quick to run after a change to cli/ or cards/
            CliRows(MeasureCli(runs));
            return 0;
        }
        if (arg == "--reader-only") { // the card reading on a virtual reader and over libnfc
            ReaderRows(vessaro::bench::MeasureReader(runs));
            ReaderRows(vessaro::bench::MeasureLibnfcReader(runs));
            ReaderRows(vessaro::bench::MeasureIssuing(runs));
            ReaderRows(vessaro::bench::MeasureLogOpening(runs));
            return 0;
        }
        if (arg == "--log-only") { // opening a large issuing log
            ReaderRows(vessaro::bench::MeasureLogOpening(runs));
            return 0;
        }
        if (arg == "--window-only") { // the start-up rows alone, after a change to the window
            windowOnly = true;
            continue;
        }
        if (arg == "--program") { // also the real program against the floor, from outside
            withProgram = true;
            continue;
        }
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--platform" && i + 1 < argc)
            platform = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--platform offscreen|xcb] [--cli-only]"
                         " [--reader-only] [--window-only] [--program]\n",
                         argv[0]);
            return 2;
        }
    }
    // The offscreen platform's own screen is 800 × 600, smaller than the main window, which
    // would then scroll as it does on no desktop; the windows are measured on a desktop's.
    if (platform == "offscreen")
        platform += ":configfile=" VESSARO_BENCH_SCREEN;
    if (platform == "xcb" && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "--platform xcb needs DISPLAY\n");
        return 2;
    }
    const char* self = "/proc/self/exe";
    char path[4096] = {};
    if (readlink(self, path, sizeof path - 1) <= 0)
        return 1;

    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // The texts are read off a main window in a process of their own, so that no run starts
    // from a parent that has grown.
    const std::string textsFile = "/tmp/vessaro_bench_texts_" + std::to_string(getpid());
    TimeChild(path, ("collect:" + textsFile).c_str(), platform);
    const std::string floor = "floor:" + textsFile;

    std::vector<double> form1Ms, yardMs, floorMs, emptyMs, form1Mb, yardMb, floorMb, emptyMb;
    for (int i = 0; i < runs; ++i) {
        for (const std::string& what :
             {std::string("form1"), std::string("yardstick"), floor, std::string("empty")}) {
            const ChildRun run = TimeChild(path, what.c_str(), platform);
            auto& ms = what[0] == 'f'   ? (what[1] == 'o' ? form1Ms : floorMs)
                       : what[0] == 'y' ? yardMs
                                        : emptyMs;
            auto& mb = what[0] == 'f'   ? (what[1] == 'o' ? form1Mb : floorMb)
                       : what[0] == 'y' ? yardMb
                                        : emptyMb;
            ms.push_back(run.milliseconds);
            mb.push_back(run.peakMegabytes);
        }
    }

    // The real program against the floor, each as a user starts it and seen from outside.
    std::vector<double> programCpu, programMb, floorCpu, floorMb2;
    if (withProgram) {
        for (int i = 0; i < runs; ++i) {
            const OutsideRun program = RunUntilIdle({VESSARO_PROGRAM}, false);
            const OutsideRun bare = RunUntilIdle({path, "--child=" + floor}, true);
            programCpu.push_back(program.cpuMilliseconds);
            programMb.push_back(program.peakMegabytes);
            floorCpu.push_back(bare.cpuMilliseconds);
            floorMb2.push_back(bare.peakMegabytes);
        }
    }
    const auto programRows = [&] {
        if (!withProgram)
            return;
        Row("the program's CPU against the floor", Median(programCpu), Median(floorCpu), "ms",
            1.10);
        Row("the program's memory against the floor", Median(programMb), Median(floorMb2), "MB",
            1.05);
    };

    std::remove(textsFile.c_str());
    if (windowOnly) {
        std::printf("vessaro_bench: medians of %d alternating runs, platform %s\n", runs,
                    platform.c_str());
        Row("start-up to first paint", Median(form1Ms), Median(yardMs), "ms", 1.15);
        Row("peak memory", Median(form1Mb), Median(yardMb), "MB", 1.15);
        Row("start-up against the text floor", Median(form1Ms), Median(floorMs), "ms", 1.25);
        Row("peak memory against the text floor", Median(form1Mb), Median(floorMb), "MB", 1.05);
        programRows();
        return 0;
    }
    QApplication application(argc, argv);
    const Pair interaction = MeasureInteraction(400);
    const Pair rules = MeasureRules(25);
    const CliPairs cli = MeasureCli(runs);
    const Pair save = MeasureSave(runs * 8);
    const auto reader = vessaro::bench::MeasureReader(runs);
    const auto libnfc = vessaro::bench::MeasureLibnfcReader(runs);
    const auto issuing = vessaro::bench::MeasureIssuing(runs);
    const auto logOpening = vessaro::bench::MeasureLogOpening(runs);

    std::printf("vessaro_bench: medians of %d alternating runs, platform %s\n", runs,
                platform.c_str());
    std::printf("%-34s %10s %10s %-3s %7s  %s\n", "measure", "vessaro", "limit", "", "ratio",
                "target");
    Row("start-up to first paint", Median(form1Ms), Median(yardMs), "ms", 1.15);
    Row("peak memory", Median(form1Mb), Median(yardMb), "MB", 1.15);
    Row("start-up against the text floor", Median(form1Ms), Median(floorMs), "ms", 1.25);
    Row("peak memory against the text floor", Median(form1Mb), Median(floorMb), "MB", 1.05);
    programRows();
    Row("interpret click, all lists change", interaction.ours, interaction.limit, "us", 2.5);
    Row("codec, 4096 settings both ways", rules.ours, rules.limit, "us", 0);
    std::printf("%-34s %10.2f ms, %.2f MB (empty window, for reference)\n", "", Median(emptyMs),
                Median(emptyMb));
    CliRows(cli);
    Row("window's save of a 4K dump", save.ours, save.limit, "us", 1.5);
    ReaderRows(reader);
    ReaderRows(libnfc);
    ReaderRows(issuing);
    ReaderRows(logOpening);
    return 0;
}
