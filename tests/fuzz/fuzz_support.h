#pragma once
// Shared pieces of the fuzz targets that run the program's Qt code.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// One application object for the code that needs Qt's event machinery, with every log category off, so that the
// fuzzer's time goes into the parsers rather than into diagnostics.
inline void fuzz_init_qt()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

// The same for code that builds widgets (pages and their forms): an offscreen application. Message boxes and file
// questions answer at once (MessageBoxes' automatic mode follows the offscreen platform).
inline void fuzz_init_widgets()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

// One temporary folder for the whole run, for parsers that read files.
inline QString fuzz_folder()
{
    static QTemporaryDir *dir = new QTemporaryDir();
    return dir->path();
}

// Reads fuzz input as a series of chunks: one length byte, then that many bytes (or what is left).
class FuzzChunks
{
public:
    FuzzChunks(const uint8_t *data, size_t size) : data(data), size(size) {}

    bool next(QByteArray &chunk)
    {
        if (pos >= size)
            return false;
        const size_t length = std::min<size_t>(data[pos], size - pos - 1);
        ++pos;
        chunk = QByteArray(reinterpret_cast<const char *>(data + pos), int(length));
        pos += length;
        return true;
    }
    // One byte of the input as a choice, 0 when none is left.
    uint8_t choice() { return pos < size ? data[pos++] : 0; }

private:
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
};
