#pragma once
// Writing a file over an earlier one without ever destroying it: the bytes go to a temporary file beside it, which
// replaces the old file only when complete. A full disk or any other write failure leaves the old file as it was.

#include <QByteArray>
#include <QString>

namespace save_file {

// Writes `data` to `path` through a temporary file; on failure returns false and puts the reason into `error`.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace save_file
