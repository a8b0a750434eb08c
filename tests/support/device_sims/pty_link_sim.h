#pragma once

// Two linked pseudo-terminals made by socat: the transport under test opens one end, a device simulator the other.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class PtyLinkSim
{
public:
    PtyLinkSim() = default;
    ~PtyLinkSim();
    PtyLinkSim(const PtyLinkSim &) = delete;
    PtyLinkSim &operator=(const PtyLinkSim &) = delete;

    // Starts socat and waits (at most timeout_ms) until both ends exist.
    bool start(int timeout_ms = 5000);
    // Stops socat (the ends vanish; an open port sees an error).
    void stop();
    bool running() const;

    QString host_end() const;   // the end the transport opens
    QString device_end() const; // the end the simulator opens

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> socat;
};
