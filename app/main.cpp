// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <optional>

#include "os/console.h"
#include "reader/libnfc.h"
#include "ui/main_window/form1.h"
#include "ui/platform/application.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitSoftware = 70; // a fault of the program's own, as sysexits.h has it

// Qt's event loop lets no exception through it: one that a handler did not expect (a fault of
// the program's own, memory running out) ends the program here, said on standard error and by
// its exit status, rather than in an abort halfway through a Qt call.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Fail(error);
        }
        return false;
    }

    static void Fail(const std::exception& error) {
        std::fprintf(stderr, "vessaro: 内部错误：%s\n", error.what());
        QCoreApplication::exit(kExitSoftware);
    }
};

struct CommandLine {
    std::optional<int> exitCode; // set: leave without a window
    QString file;
};

// Qt's parser wants an application object for its texts; a plain one needs no display, so
// --help and a mistyped option work where no window can open.
// The options QApplication takes for itself (-platform xcb, -style Fusion, …) are known here
// too, so that they are not refused; QApplication acts on them.
void AddQtsOwnOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "geometry",
          "style", "stylesheet", "session", "qwindowgeometry", "qwindowicon", "qwindowtitle"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// What the program says goes out as UTF-8, on Windows too, where the local code page would turn
// the Chinese into question marks.
void Say(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
}

CommandLine ParseCommandLine(int argc, char** argv) {
    vessaro::os::PrepareStandardStreams();
    QCoreApplication application(argc, argv);
    vessaro::forms::InstallQtTranslations();
    QCoreApplication::setApplicationName(QStringLiteral("vessaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESSARO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Vessaro：M1 卡控制字工具。给出卡片数据文件时，打开它的扇区一览。"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    AddQtsOwnOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("卡片数据文件（.bin .eml .json .mct .nfc）"),
                                 QStringLiteral("[FILE]"));
    if (!parser.parse(QCoreApplication::arguments()) || parser.positionalArguments().size() > 1) {
        const QString why =
            parser.errorText().isEmpty() ? QStringLiteral("只能给出一个文件") : parser.errorText();
        Say(stderr, QStringLiteral("vessaro: ") + why + QStringLiteral("\n\n") + parser.helpText());
        return {kExitUsage, {}};
    }
    if (parser.isSet(help)) {
        Say(stdout, parser.helpText());
        return {0, {}};
    }
    if (parser.isSet(version)) {
        std::printf("vessaro %s\n", VESSARO_VERSION);
        return {0, {}};
    }
    return {std::nullopt, parser.positionalArguments().value(0)};
}

} // namespace

int main(int argc, char** argv) {
    vessaro::reader::QuietLibnfc(); // before any thread
    QString file;
    if (argc > 1) { // the plain start needs no parsing, and pays nothing for it
        const CommandLine line = ParseCommandLine(argc, argv);
        if (line.exitCode)
            return *line.exitCode;
        file = line.file;
    }
    GuardedApplication application(argc, argv);
    try {
        vessaro::forms::Initialise();
        vessaro::Form1 form;
        form.Show();
        if (!file.isEmpty())
            form.OpenCardFile(file);
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vessaro: 内部错误：%s\n", error.what());
        return kExitSoftware;
    }
}
