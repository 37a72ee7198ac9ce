// SPDX-License-Identifier: MIT
// Start, the message loop and exit processing.
#include "fileio/file_size_limit.h"
#include "runtime/file_dialog.h"
#include "runtime/program_image.h"
#include "runtime/runtime.h"
#include "runtime/runtime_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kelmora {
namespace {

// Reads every design of the program; false when any is missing, unreadable or invalid, with the
// reason on stderr (the fatal error's box keeps its fixed text).
bool readDesigns(RuntimeState& state) {
    const QDir folder(QString::fromUtf8(state.program.designFolder.data(),
                                        static_cast<qsizetype>(state.program.designFolder.size())));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "kelmora: no window design in %s\n", qPrintable(folder.path()));
        return false;
    }
    std::vector<WindowDesign> designs;
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kelmora: window design %s: unreadable\n", qPrintable(name));
            return false;
        }
        imaging::Outcome<WindowDesign> design =
            parseWindowDesign(file.readAll(), state.program.handlers);
        if (!design) {
            std::fprintf(stderr, "kelmora: window design %s: %s\n", qPrintable(name),
                         design.reason());
            return false;
        }
        for (const WindowDesign& other : designs) {
            if (other.identity == design->identity) {
                std::fprintf(stderr, "kelmora: window design %s: an identity used twice\n",
                             qPrintable(name));
                return false;
            }
        }
        designs.push_back(std::move(*design));
    }
    state.designs = std::move(designs);
    return true;
}

// Qt's own texts (its file dialogs, message boxes) in the user's language, when installed.
void loadQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

// What Qt says while it opens the display: kept until the display is open, then passed on as Qt
// would print it. Qt ends a program whose display cannot be opened with an abort and the advice
// to reinstall it; this one prints one line naming the display and ends with the fatal status.
struct HeldMessage {
    QString category;
    QString text;
};
std::vector<HeldMessage>& heldMessages() {
    static std::vector<HeldMessage> held;
    return held;
}

QString displayAskedFor() {
    if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
        return QStringLiteral("WAYLAND_DISPLAY=") + QString::fromLocal8Bit(wayland);
    }
    if (const QByteArray x = qgetenv("DISPLAY"); !x.isEmpty()) {
        return QStringLiteral("DISPLAY=") + QString::fromLocal8Bit(x);
    }
    return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
}

void holdWhileTheDisplayOpens(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "kelmora: no display could be opened (%s)\n",
                     qPrintable(displayAskedFor()));
        std::fflush(stderr);
        std::_Exit(255);
    }
    heldMessages().push_back(
        {context.category != nullptr ? QString::fromLatin1(context.category) : QString(), text});
}

void passOnHeldMessages() {
    for (const HeldMessage& message : std::exchange(heldMessages(), {})) {
        const bool named = !message.category.isEmpty() && message.category != "default";
        std::fprintf(stderr, "%s%s\n", named ? qPrintable(message.category + ": ") : "",
                     qPrintable(message.text));
    }
}

} // namespace

void InitializeRuntime() {
    RuntimeState& state = runtimeState();
    program_image::record();
    state.guiThread = QThread::currentThread();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    loadQtTranslations();
    keepNoDialogStateBetweenRuns();
    if (!readDesigns(state)) {
        RaiseFatalError("载入窗口模板数据段出错!");
    }
}

void RegisterExitRoutine(Routine routine) {
    runtimeState().exitRoutine = routine;
}

void RunMessageLoop() {
    RuntimeState& state = runtimeState();
    state.loopRunning = true;
    if (state.windows.empty()) {
        return;
    }
    state.quitCode = QApplication::exec();
}

int RunProgram(int (*programStart)(), const ProgramDefinition& program) {
    RuntimeState& state = runtimeState();
    state.program = program;
    // Only the run time's own quit rule ends the loop (the last window destroyed).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    programStart();

    // Exit processing: designs first, then the exit routine once, after every window is gone.
    state.designs.clear();
    if (Routine routine = std::exchange(state.exitRoutine, nullptr)) {
        routine();
    }
    state.loopRunning = false;
    return state.quitCode;
}

int RunProcess(int argc, char** argv, int (*programStart)(), const ProgramDefinition& program) {
    // A save past `ulimit -f` fails like a full disk instead of ending the program.
    fileio::failWritesPastTheFileSizeLimit();
    // The program reads no command line: the framework sees only the program's own name.
    int frameworkArgc = argc > 0 ? 1 : 0;
    const QtMessageHandler previous = qInstallMessageHandler(holdWhileTheDisplayOpens);
    QApplication application(frameworkArgc, argv);
    qInstallMessageHandler(previous);
    passOnHeldMessages();
    QCoreApplication::setApplicationVersion(QStringLiteral(KELMORA_VERSION));
    const int exitCode = RunProgram(programStart, program);
    return exitCode;
}

} // namespace kelmora
