/*
 * Runs socat as a child process that links two pseudo-terminals under fixed names in a temporary
 * directory. start() clears any earlier run, launches socat and polls until both names exist;
 * stop() ends the process before the directory is removed. After a failed start() the objects
 * remain until the next stop(), start() or destruction.
 */
#include "pty_link_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

PtyLinkSim::~PtyLinkSim()
{
    stop();
}

bool PtyLinkSim::start(int timeout_ms)
{
    stop();
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return false;
    socat = std::make_unique<QProcess>();
    socat->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat->start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=%1").arg(host_end()),
                                           QStringLiteral("pty,raw,echo=0,link=%1").arg(device_end())});
    if (!socat->waitForStarted(timeout_ms))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        // A started process has not necessarily made its links yet, so both are awaited before
        // anyone opens them.
        if (QFileInfo::exists(host_end()) && QFileInfo::exists(device_end()))
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return false;
}

void PtyLinkSim::stop()
{
    if (socat) {
        if (socat->state() != QProcess::NotRunning) {
            socat->terminate();
            // Asks politely first and kills the process only if it is still there after three
            // seconds.
            if (!socat->waitForFinished(3000)) {
                socat->kill();
                socat->waitForFinished(3000);
            }
        }
        socat.reset();
    }
    dir.reset();
}

bool PtyLinkSim::running() const
{
    return socat && socat->state() == QProcess::Running;
}

QString PtyLinkSim::host_end() const
{
    return dir ? dir->filePath(QStringLiteral("host")) : QString();
}

QString PtyLinkSim::device_end() const
{
    return dir ? dir->filePath(QStringLiteral("device")) : QString();
}
