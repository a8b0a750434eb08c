#pragma once
// Saving an exported file (XLSX, PDF) so that a failure never leaves a half-written file under the chosen name: the
// content is made in a temporary file and then put in place by a rename in the same folder. A target that is no
// regular file (a device such as /dev/full) is written straight, with every write checked. A failure is told to
// the user in a box with the file name and the reason.

#include <QString>

#include <functional>

class QWidget;

namespace export_file {

// Writes the content into the file at path; true on success, else false with a reason.
using Producer = std::function<bool(const QString &path, QString &reason)>;

// Makes the file target through produce. True when it is in place; false, with the reason, when it could not be
// written; a file that was there before stays as it was.
bool save(const QString &target, const Producer &produce, QString &reason);

// save(), and on failure the box "Ошибка" with the file name and the reason.
bool save_or_tell(QWidget *parent, const QString &target, const Producer &produce);

// The box of save_or_tell() for a file that was not saved.
void tell(QWidget *parent, const QString &target, const QString &reason);

} // namespace export_file
