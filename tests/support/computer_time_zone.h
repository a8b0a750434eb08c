#pragma once
// Puts the computer in another time zone (the TZ variable) for the life of the object and restores the one it had.
//
//   ComputerTimeZone zone("Europe/Berlin");

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class ComputerTimeZone
{
public:
    explicit ComputerTimeZone(const char *zone) : had(qEnvironmentVariableIsSet("TZ")), old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ComputerTimeZone()
    {
        if (had)
            qputenv("TZ", old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ComputerTimeZone(const ComputerTimeZone &) = delete;
    ComputerTimeZone &operator=(const ComputerTimeZone &) = delete;

private:
    bool had;
    QByteArray old;
};
