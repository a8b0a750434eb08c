#pragma once
// Writing a file over an earlier one without ever destroying it: the bytes go to a temporary file beside it, which
// replaces the old file only when complete. A full disk or any other write failure leaves the old file as it was.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace save_file {

// Writes `data` to `path` through a temporary file; on failure returns false and puts the reason into `error`.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);

// Writes all `size` bytes to `file`, which is open QIODevice::Unbuffered (a file written piece by piece, e.g. a
// QSaveFile fed from a stream); false when a write fails, with the system's reason in file.errorString().
bool write_all(QFileDevice &file, const char *data, qint64 size);

} // namespace save_file
