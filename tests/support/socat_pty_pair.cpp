#include "socat_pty_pair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

SocatPtyPair::SocatPtyPair()
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SocatPtyPair::~SocatPtyPair()
{
    if (running()) {
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
}

bool SocatPtyPair::start(int timeout_ms)
{
    if (!dir.isValid())
        return false;
    // socat replaces the links one after the other, each once its own terminal is made. A link left by a killed socat
    // may already point at the terminal the new socat made for the other end, and both would be taken as ready.
    remove_links();
    process.start(QStringLiteral("socat"),
                  {QStringLiteral("pty,raw,echo=0,link=") + end_a(), QStringLiteral("pty,raw,echo=0,link=") + end_b()});
    if (!process.waitForStarted(timeout_ms))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout_ms) {
        const QFileInfo a(end_a()), b(end_b());
        if (a.exists() && b.exists() && a.symLinkTarget() != b.symLinkTarget())
            return true;
        if (!running())
            return false;
        QThread::msleep(10);
    }
    return false;
}

void SocatPtyPair::kill()
{
    if (!running())
        return;
    process.kill();
    process.waitForFinished(2000);
    // A killed socat leaves its links behind, pointing at terminals whose numbers the next pair may be given.
    remove_links();
}

void SocatPtyPair::remove_links()
{
    QFile::remove(end_a());
    QFile::remove(end_b());
}
