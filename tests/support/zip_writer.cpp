/*
 * Builds an archive from entries in memory; an entry that cannot be added discards the whole
 * archive.
 */
#include "zip_writer.h"

#include <QFile>

#include <zip.h>

bool write_zip(const QString &path, const QList<ZipEntry> &entries)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const ZipEntry &e : entries) {
        // The data is not copied: `entries` must stay alive until zip_close() writes it.
        zip_source_t *src = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        if (!src) {
            zip_discard(za);
            return false;
        }
        const zip_flags_t flags = ZIP_FL_OVERWRITE | (e.utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
        if (zip_file_add(za, e.name.constData(), src, flags) < 0) {
            // The archive owns the source only after a successful add.
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}
