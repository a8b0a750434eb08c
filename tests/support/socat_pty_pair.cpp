#include "socat_pty_pair.h"

#include <QElapsedTimer>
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
    process.start(QStringLiteral("socat"),
                  {QStringLiteral("pty,raw,echo=0,link=") + end_a(), QStringLiteral("pty,raw,echo=0,link=") + end_b()});
    if (!process.waitForStarted(timeout_ms))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout_ms) {
        if (QFileInfo::exists(end_a()) && QFileInfo::exists(end_b()))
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
}
