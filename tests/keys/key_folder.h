#pragma once

// A device-key folder of a test: key files with v3 documents of the test's own key pair.

#include "support/key_documents/key_documents.h"

#include <QDir>
#include <QTemporaryDir>

struct KeyFolder
{
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    // One key file; each meter gets a document of its own holding its key.
    bool add(const KeyDocuments &docs, const QString &name, const QMap<quint32, QByteArray> &keys) const
    {
        QMap<quint32, QByteArray> documents;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            documents.insert(it.key(), docs.v3_document({{it.key(), it.value()}}));
        return KeyDocuments::write_key_file(file(name), documents);
    }
};
