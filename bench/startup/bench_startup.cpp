// Measures the time from the start of main to the first exposed main window, offscreen, with an empty settings
// store in a temporary folder, then the same for further windows built in the same process.
//
//   bench_startup [runs]      (default 10)

#include "core/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Quits the event loop at the first expose event of the watched window.
class ExposeWatcher : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !exposed) {
            exposed = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
    bool exposed = false;
};

double show_window_ms(QElapsedTimer &timer)
{
    MainWindow window(MainWindow::make_app_file_name(QCoreApplication::applicationFilePath()));
    window.winId(); // creates the native window, so the watcher is in place before the first expose
    ExposeWatcher watcher;
    window.windowHandle()->installEventFilter(&watcher);
    window.showMaximized();
    if (!watcher.exposed && !window.windowHandle()->isExposed())
        QApplication::exec();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer timer;
    timer.start();

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "kestor.*.debug=false");

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));

    const double first = show_window_ms(timer);
    std::vector<double> again;
    for (int i = 1; i < runs; ++i) {
        timer.restart();
        again.push_back(show_window_ms(timer));
    }
    std::printf("start of main to first shown main window: %.1f ms\n", first);
    if (!again.empty()) {
        std::sort(again.begin(), again.end());
        std::printf("further windows in the same process (%zu): median %.1f ms, max %.1f ms\n", again.size(),
                    again[again.size() / 2], again.back());
    }
    return 0;
}
