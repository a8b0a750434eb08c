/*
 * Turns Qt values into DLMS values and back, looks up request names and archive requests, and
 * picks the writable data folder. A value to be written passes two steps: pack_value_to_gurux
 * gives it a particular Qt type, and Convert_QVariant_to_DLMSVariant then chooses the DLMS type
 * from that Qt type alone, so the type choices in both must be changed together. Values read from
 * a device take the single step DLMSVariant_to_QVariant. The functions are static and keep nothing
 * between calls.
 */
#include "dlms/uspd_helper.h"

#include "core/common_functions.h"
#include "dlms/dlms_log.h"
#include "dlms/request_table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

QString USPD_Helper::request_to_str(Info_Requesting_Data id)
{
    return mapRequestsToStr.value(id);
}

Info_Requesting_Data USPD_Helper::DLMS_Arch_to_Info_Request(DLMS_ARCH_index index)
{
    // A miss is logged with the number of the index and answered with no_request, so the caller
    // gets a value it can compare against.
    const auto it = mProfileRequests.find(index);
    if (it == mProfileRequests.end()) {
        qCWarning(lcDlms) << "No request reads archive index" << static_cast<int>(index);
        return no_request;
    }
    return it->second;
}

// ---------------------------------------------------------------------------------------------- typed maps

QVariant USPD_Helper::pack_value_to_gurux(const QMap<QString, QVariant> &typed)
{
    // Each element of an array or structure is itself a typed map, so nested data is packed by
    // recursion: the list [{"unsigned": 1}, {"long": 2}] becomes a uchar 1 followed by a short 2.
    // An element that is not a map packs to an invalid QVariant but keeps its place, so the
    // positions of the others do not shift.
    const auto packList = [](const QVariant &list) {
        QList<QVariant> out;
        for (const QVariant &item : list.toList())
            out.append(pack_value_to_gurux(item.toMap()));
        return out;
    };

    QVariant result;
    // Examined in this order; a later key found replaces the result of an earlier one.
    if (typed.contains("octet-string"))
        result = QByteArray::fromHex(typed.value("octet-string").toString().toLatin1());
    if (typed.contains("array"))
        result = QVariant(packList(typed.value("array")));
    // A structure is wrapped in a map with the one key "structure", because a bare list is what
    // marks an array. Convert_QVariant_to_DLMSVariant tells the two apart by this and reads the
    // same key.
    if (typed.contains("structure")) {
        QMap<QString, QVariant> structure;
        structure.insert("structure", QVariant(packList(typed.value("structure"))));
        result = QVariant(structure);
    }
    // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
    if (typed.contains("unsigned"))
        result = QVariant::fromValue(static_cast<uchar>(typed.value("unsigned").toInt() & 0xFF));
    // Plain char stands for the 8-bit integer here and signed char for the enum below. They are
    // different Qt types, and swapping them would change the DLMS type that is written.
    if (typed.contains("integer"))
        result = QVariant::fromValue(static_cast<char>(typed.value("integer").toInt()));
    // fromValue keeps the 16-bit type. A ushort handed to the QVariant constructor would be stored
    // as an int and then written as a 32-bit value.
    if (typed.contains("long-unsigned"))
        result = QVariant::fromValue(static_cast<ushort>(typed.value("long-unsigned").toInt()));
    if (typed.contains("long"))
        result = QVariant::fromValue(static_cast<short>(typed.value("long").toInt()));
    if (typed.contains("boolean"))
        result = QVariant(typed.value("boolean").toBool());
    if (typed.contains("double-long"))
        result = QVariant(typed.value("double-long").toInt());
    // Read as unsigned, so that values above 2147483647, such as 4000000000, are kept.
    if (typed.contains("double-long-unsigned"))
        result = QVariant(typed.value("double-long-unsigned").toUInt());
    // A code above 127 survives the signed type: 200 is held as -56 here and is cast back to 200
    // when the enumeration is written.
    if (typed.contains("enum"))
        result = QVariant::fromValue(static_cast<signed char>(typed.value("enum").toInt()));
    if (typed.contains("date-time")) {
        // A date-time travels as the 12 bytes of its DLMS form, given as hexadecimal text like the reading side.
        result = QByteArray::fromHex(typed.value("date-time").toString().toLatin1());
    }
    return result;
}

// ---------------------------------------------------------------------------------------------- Qt -> DLMS

cosem::Value USPD_Helper::Convert_QVariant_to_DLMSVariant(const QVariant &value)
{
    if (!value.isValid())
        return cosem::Value();
    const int type = value.userType();
    switch (type) {
    case QMetaType::Bool:
        return cosem::Value::boolean(value.toBool());
    case QMetaType::Int:
        return cosem::Value::int32(value.toInt());
    case QMetaType::UInt:
        return cosem::Value::uint32(value.toUInt());
    case QMetaType::ULongLong:
        // The whole 64-bit value is written.
        return cosem::Value::uint64(value.toULongLong());
    case QMetaType::Double:
        return cosem::Value::float64(value.toDouble());
    case QMetaType::Float:
        return cosem::Value::float32(value.value<float>());
    case QMetaType::Short:
        return cosem::Value::int16(value.value<short>());
    case QMetaType::UShort:
        return cosem::Value::uint16(value.value<ushort>());
    case QMetaType::Char:
        // Whether plain char is signed depends on the platform; the cast gives -1 for the byte
        // 0xFF on all of them.
        return cosem::Value::int8(static_cast<int8_t>(value.value<char>()));
    case QMetaType::UChar:
        return cosem::Value::uint8(value.value<uchar>());
    case QMetaType::SChar:
        return cosem::Value::enumeration(static_cast<uint8_t>(value.value<signed char>()));
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return cosem::Value::octetString(cosem::Bytes(b.begin(), b.end()));
    }
    // A QVariant can be valid while the date in it is not. Such a date is still written with the
    // length of a date-time, as twelve 0xFF bytes, and not as the empty value.
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            return QVariant_to_DLMSVariant(value, cosem::DataType::DateTime);
        return cosem::Value::octetString(cosem::Bytes(12, 0xFF));
    // Only the list under "structure" is read, and its order is the order of the members. A map
    // without that key gives a structure with no members.
    case QMetaType::QVariantMap: {
        std::vector<cosem::Value> items;
        for (const QVariant &item : value.toMap().value("structure").toList())
            items.push_back(Convert_QVariant_to_DLMSVariant(item));
        return cosem::Value::structure(std::move(items));
    }
    case QMetaType::QVariantList: {
        std::vector<cosem::Value> items;
        for (const QVariant &item : value.toList())
            items.push_back(Convert_QVariant_to_DLMSVariant(item));
        return cosem::Value::array(std::move(items));
    }
    // Inside an array or structure an element of an unknown type still takes up its position, as
    // an empty value.
    default:
        qCDebug(lcDlms) << "Unknown data type!" << type;
        return cosem::Value();
    }
}

cosem::Value USPD_Helper::QVariant_to_DLMSVariant(const QVariant &value, cosem::DataType type)
{
    if (value.isNull() || !value.isValid())
        return cosem::Value();
    // The two converters call each other but cannot loop: other types go to
    // Convert_QVariant_to_DLMSVariant, which comes back here only with a valid date and the type
    // DateTime.
    if (type != cosem::DataType::DateTime)
        return Convert_QVariant_to_DLMSVariant(value);
    const QDateTime dt = value.toDateTime();
    if (!dt.isValid())
        return cosem::Value();
    const QByteArray bytes = get_byte_array_from_date_time(dt, false);
    return cosem::Value::octetString(cosem::Bytes(bytes.begin(), bytes.end()));
}

// ---------------------------------------------------------------------------------------------- DLMS -> Qt

QVariant USPD_Helper::DLMSVariant_to_QVariant(const cosem::Value &value)
{
    using cosem::DataType;
    switch (value.type()) {
    case DataType::Boolean:
        // Any nonzero number counts as true.
        return QVariant(value.toInt64() != 0);
    // All five types fit into an int, the largest being 65535 for the 16-bit unsigned one. Their
    // width is lost, however: a value read here and passed straight to
    // Convert_QVariant_to_DLMSVariant is written as a 32-bit integer.
    case DataType::DoubleLong:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Unsigned:
    case DataType::LongUnsigned:
        return QVariant(value.toInt32());
    // Wider values stay whole; toInt() still reads them while they are in range.
    case DataType::DoubleLongUnsigned:
        return QVariant(uint(value.toUInt64()));
    case DataType::Long64:
        return QVariant(qlonglong(value.toInt64()));
    case DataType::Long64Unsigned:
        return QVariant(qulonglong(value.toUInt64()));
    case DataType::OctetString:
    case DataType::VisibleString:
    case DataType::Utf8String:
        return QVariant(QString::fromStdString(value.toText()));
    case DataType::Float32:
    case DataType::Float64:
        return QVariant(value.toDouble());
    case DataType::DateTime: {
        const cosem::DateTime d = value.toDateTime();
        // A date or time of day not complete: the pages get twelve 0xFF bytes. Without a day of week, a deviation or a
        // status the wall time is handed on; a deviation not specified stays 0x8000.
        if (d.partlyUnspecified())
            return QVariant(QByteArray(12, char(0xFF)));
        // The year goes high byte first: 2024 is 0x07E8 and gives the bytes 07 E8.
        QByteArray out(12, '\0');
        out[0] = char(d.year >> 8);
        out[1] = char(d.year & 0xFF);
        out[2] = char(d.month);
        out[3] = char(d.day);
        // The day of week, like the hundredths in byte 8, is marked as not specified whatever the
        // value carried.
        out[4] = char(0xFF);
        out[5] = char(d.hour);
        out[6] = char(d.minute);
        out[7] = char(d.second);
        out[8] = char(0xFF);
        // The cast to an unsigned 16-bit number comes before the shift, so a negative deviation is
        // split as two's complement: -180 gives FF 4C.
        out[9] = char(uint16_t(d.deviation) >> 8);
        out[10] = char(uint16_t(d.deviation) & 0xFF);
        out[11] = 0x00;
        return QVariant(out);
    }
    default:
        qCDebug(lcDlms) << "Can't convert to QVariant. Unknown type" << int(value.type());
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------- data folder

QString USPD_Helper::get_path_for_updates()
{
    QString path = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    if (!path.endsWith(QDir::separator()) && !path.endsWith('/'))
        path += QDir::separator();

    // The name is cut at its first dot, so "program.exe" is looked up below as "program".
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const int dot = name.indexOf('.');
    if (dot >= 0)
        name = name.left(dot);
    QString owner;
    QString group;
    // The file is looked up in the current working directory. When it is not there, owner and
    // group stay empty, and that leads to the home folder below.
    const QFileInfo program(QDir::current().filePath(name));
    if (!name.isEmpty() && program.exists()) {
        owner = program.owner();
        group = program.group();
    }

    // The program's own folder is used only when an owner or group is known and neither is root.
    // Where the system reports no file owners, both are empty and the home folder is taken.
    if (owner == QLatin1String("root") || group == QLatin1String("root") || (owner.isEmpty() && group.isEmpty())) {
        // The user's own data folder, taken from the home folder rather than built from the user's name.
        QString home = QDir::homePath();
        if (!home.endsWith('/'))
            home += '/';
        // The ending separator has to stay, since callers append a file name directly. The folder
        // is not created here.
        return QDir::toNativeSeparators(home + QStringLiteral(".local/share/didazadurare_kestor/"));
    }
    return path;
}
