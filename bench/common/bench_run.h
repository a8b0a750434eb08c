// What the benchmarks that time a few sizes by hand share: the offscreen platform unless one is asked for, the sizes
// from the command line, and the line that tells a time against the first one.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextStream>

namespace bench {

// Runs without a display unless QT_QPA_PLATFORM names a platform. Call before the application is made.
inline void use_offscreen_by_default()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The sizes named on the command line; without any, `smoke` for the short run of the test command (which passes
// google benchmark's options) and `full` otherwise.
inline QList<int> sizes_from_args(int argc, char **argv, const QList<int> &smoke, const QList<int> &full)
{
    QList<int> sizes;
    bool smoke_run = false;
    for (int i = 1; i < argc; ++i) {
        smoke_run = smoke_run || QByteArray(argv[i]).startsWith("--benchmark");
        bool ok = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (ok && n > 0)
            sizes << n;
    }
    if (sizes.isEmpty())
        return smoke_run ? smoke : full;
    return sizes;
}

// Times of one size after another: each one after the first is also told as a multiple of the first.
class Ratios
{
public:
    // Writes " (N times the first)" for every time but the first one measured.
    void tell(QTextStream &out, qint64 ms)
    {
        if (first_ms_ < 0) {
            first_ms_ = ms;
            return;
        }
        if (first_ms_ > 0)
            out << " (" << double(ms) / double(first_ms_) << " times the first)";
    }

private:
    qint64 first_ms_ = -1;
};

} // namespace bench
