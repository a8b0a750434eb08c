#include "reading/export_file.h"

#include "core/message_boxes.h"
#include "reading/reading_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace export_file {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("export_file", text);
}

// Copies the made file into a target that is no regular file, checking every write and the final flush.
bool copy_into(const QString &source, const QString &target, QString &reason)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = in.errorString();
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        reason = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(64 * 1024);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            reason = in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            reason = out.errorString();
            return false;
        }
    }
    if (!out.flush()) {
        reason = out.errorString();
        return false;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        reason = out.errorString();
        return false;
    }
    return true;
}

} // namespace

bool save(const QString &target, const Producer &produce, QString &reason)
{
    reason.clear();
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    if (info.fileName().isEmpty() || info.isDir()) {
        reason = tr("Указано не имя файла");
        return false;
    }
    if (!folder.exists()) {
        reason = tr("Папка %1 не существует").arg(QDir::toNativeSeparators(folder.absolutePath()));
        return false;
    }
    // A device or pipe cannot be replaced by a rename: the content is made aside and written into it.
    const bool regular = !info.exists() || info.isFile();
    QTemporaryFile made(regular ? folder.filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName()))
                                : QDir(QDir::tempPath()).filePath(QStringLiteral("kestor_export.XXXXXX")));
    if (!made.open()) {
        reason = made.errorString();
        return false;
    }
    made.close();
    if (!produce(made.fileName(), reason)) {
        if (reason.isEmpty())
            reason = tr("Ошибка записи");
        return false;
    }
    if (!regular)
        return copy_into(made.fileName(), target, reason);
    // The temporary file is private; the saved file gets the rights an older one had, or the usual ones.
    QFile::setPermissions(made.fileName(), info.exists() ? info.permissions()
                                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                               QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    // The rename replaces an older file of that name in one step.
    if (std::rename(QFile::encodeName(made.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    made.setAutoRemove(false);
    return true;
}

bool save_or_tell(QWidget *parent, const QString &target, const Producer &produce)
{
    QString reason;
    if (save(target, produce, reason))
        return true;
    tell(parent, target, reason);
    return false;
}

void tell(QWidget *parent, const QString &target, const QString &reason)
{
    qCWarning(lcReading) << "Export not written:" << target << reason;
    MessageBoxes::critical(parent, tr("Ошибка"),
                           tr("Не удалось сохранить файл:\n%1\n%2").arg(QDir::toNativeSeparators(target), reason));
}

} // namespace export_file
