// The update lists: the names of the self-update server's file list as a run takes them (each once, never the
// program file; only plain names inside the program folder are fetched), and the versions and prefixes read from the
// names of firmware images and archive entries.
#include "firmware/firmware_update_decision.h"
#include "fuzz_support.h"
#include "server/update_http.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString app = QStringLiteral("Kestor");
    QStringList names = update_http::list_names(text, app);
    if (names.contains(app) || names.removeDuplicates() != 0)
        std::abort();
    for (const QString &name : qAsConst(names)) {
        if (update_http::is_plain_file_name(name) &&
            (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")))
            std::abort();
        fw_decision::entry_version(name);
        fw_decision::db_image_version(name);
        fw_decision::db_archive_prefix(name);
    }
    return 0;
}
