#include "core/save_file.h"

#include <QSaveFile>

namespace save_file {

bool write(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // Unbuffered: a short write is seen here, and the next write gives the system's reason ("No space left on
    // device"); a buffered write would be completed only by commit(), which does not notice a failed flush.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && write_all(file, data.constData(), data.size());
    ok = ok && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

bool write_all(QFileDevice &file, const char *data, qint64 size)
{
    // A short write is followed by another for the rest, which fails with the reason.
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace save_file
