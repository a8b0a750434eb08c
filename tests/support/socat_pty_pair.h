#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two linked pseudo-terminals made by socat, for serial links without hardware. start() runs socat and waits until
// both ends exist; kill() ends socat abruptly (the far end of an open port then sees the line vanish) and removes the
// links it leaves, so that a later start() waits for the new ones; the destructor stops socat if it still runs.
class SocatPtyPair
{
public:
    SocatPtyPair();
    ~SocatPtyPair();
    SocatPtyPair(const SocatPtyPair &) = delete;
    SocatPtyPair &operator=(const SocatPtyPair &) = delete;

    bool start(int timeout_ms = 5000);
    void kill();
    bool running() const { return process.state() != QProcess::NotRunning; }
    // Paths of the two ends (symbolic links to the pseudo-terminals), which QSerialPort opens by path.
    QString end_a() const { return dir.path() + QStringLiteral("/a"); }
    QString end_b() const { return dir.path() + QStringLiteral("/b"); }

private:
    void remove_links();

    QTemporaryDir dir;
    QProcess process;
};
