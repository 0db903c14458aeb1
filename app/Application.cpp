/*
 * Process-wide setup for the Qt application. The application class turns exceptions that escape
 * event handlers into an error box. Other helpers map Song-style font names onto installed serif
 * families and load Qt's own Chinese translations. The last helper turns SIGTERM and SIGINT into
 * an ordinary close of a given window: the signal handler writes a byte into a socket pair, and a
 * notifier on the GUI thread reads that byte and closes the window.
 */
#include "Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWidget>
#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Every event dispatch passes through here, so an exception thrown by any handler is caught before
// it leaves Qt's event loop.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        QMessageBox::critical(activeWindow(), QString(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), QString(), QStringLiteral("发生未知错误。"));
    }
    // Reached only after an exception; the event is reported as not handled.
    return false;
}

void InstallSongSubstitutes() {
    const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                              QStringLiteral("AR PL UMing HK"), QStringLiteral("AR PL SungtiL GB"),
                              QStringLiteral("Noto Serif CJK SC")};
    // When a requested family such as these names is not installed, Qt tries the listed families
    // in order instead.
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont::insertSubstitutions(QStringLiteral("新宋体"), song);
}

void InstallChineseTranslations(QCoreApplication& app) {
    auto* qt = new QTranslator(&app);
    // The translator is parented to the application; if the catalogue cannot be loaded, it is
    // deleted at once rather than kept unused until exit.
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
    else
        delete qt;
}

namespace {
// Socket pair: the handler writes end 1 and the GUI thread reads end 0. Both stay -1 until
// CloseWindowOnTerminationSignals succeeds.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // Only async-signal-safe work here; the GUI thread does the closing.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
}  // namespace

void CloseWindowOnTerminationSignals(QWidget* window) {
    // If the pair cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    // The QPointer becomes null if the window is deleted, so the lambda never closes a dead
    // widget.
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
        char c;
        // Draining the byte stops the notifier from firing again for the same signal.
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        if (target) target->close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
