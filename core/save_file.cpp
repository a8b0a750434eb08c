#include "core/save_file.h"

#include <QSaveFile>

namespace save_file {

bool write(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // Unbuffered: a short write is seen here, and the next write gives the system's reason ("No space left on
    // device"); a buffered write would be completed only by commit(), which does not notice a failed flush.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    qint64 done = 0;
    while (ok && done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

} // namespace save_file
