#pragma once

// The one entry to the device-key store: lists the modem ids of a key file, finds the key of one meter in a key
// file, and decodes a downloaded key document. Keeps no state, so one object serves any thread.

#include <QByteArray>
#include <QException>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class MessageException : public QException
{
public:
    explicit MessageException(const QByteArray &message) : message(message) {}
    MessageException(const MessageException &other) = default;
    ~MessageException() override;

    const char *what() const noexcept override { return message.constData(); }
    void raise() const override { throw *this; }
    MessageException *clone() const override { return new MessageException(*this); }

private:
    QByteArray message;
};

// A device-key document that cannot serve a lookup: bad signature, bad JSON, no "devices", unusable data key.
class lic_read_error : public MessageException
{
public:
    lic_read_error() : MessageException(QByteArrayLiteral("licence read err")) {}
    ~lic_read_error() override;

    void raise() const override { throw lic_read_error(); }
    lic_read_error *clone() const override { return new lic_read_error(); }
};

class LIC_Worker : public QObject
{
    Q_OBJECT
public:
    explicit LIC_Worker(QObject *parent = nullptr);

    // Decimal texts of every modem id stored in the key file, without duplicates; empty when it cannot be read.
    QStringList get_meter_numbers_list(const QFile &file) const;
    // Key of the meter (decimal number text) as lower-case hex; empty when the file holds none. Throws
    // lic_read_error when the stored document is rejected.
    QString get_key(const QString &meter_number, const QFile &file) const;
    // Decoded downloaded document; throws lic_read_error when it is rejected or has no "devices".
    QMap<QString, QVariant> get_data_from_byte_array(const QByteArray &document) const;
};
