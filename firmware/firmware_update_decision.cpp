/*
 * Decides what to do about a meter's communication firmware from its version, address and module
 * kind, and reads meter types and versions out of firmware file names. The functions share no
 * state and do not call one another: the gate, the choice of action and the log line are separate
 * steps for the caller to combine. The disk is touched only for the folder listing and the log.
 */
#include "firmware/firmware_update_decision.h"

#include "core/common_types.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fw_decision {

const QString decision_log_file = QStringLiteral("log_check_update.txt");

bool decision_applies(bool own_meter, int connection_type, const Version_Communication_Soft &version)
{
    if (!own_meter)
        return false;
    if (connection_type == 0 || connection_type == NBFIV4_TYPE2 || connection_type == NBFIV4_TYPE2_GROUP ||
        connection_type == NBFI_SERVER)
        return false;
    return version.major > 3;
}

QString series_text(const Version_Communication_Soft &version)
{
    return version.major == 4 ? QStringLiteral("5") : QString::number(version.major);
}

// The first matching rule wins, so the later ones rely on address 48 and major 5 or above. Version
// 6.6 with module kind 3 is updated at once and logged, with kind 2 only suggested; 8.2 is updated
// at once without a log line.
Action firmware_action(unsigned client_address, const Version_Communication_Soft &v, unsigned module_kind)
{
    if (client_address != 48)
        return {1, false};
    if (v.major < 5)
        return {0, true};
    if (v.major == 5)
        return v.minor <= 10 ? Action{0, true} : Action{1, false};
    if (v.major == 6)
        return v.minor >= 0 && v.minor <= 6 && module_kind >= 3 ? Action{0, true} : Action{1, false};
    if (v.major == 8)
        return v.minor >= 0 && v.minor <= 2 ? Action{0, false} : Action{1, false};
    return {1, false};
}

void append_decision_log(const Version_Communication_Soft &version)
{
    QFile file(decision_log_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral(" Call update_fw_immediately. Current fw version: ") +
                         QString::number(version.major) + QLatin1Char('.') + QString::number(version.minor) +
                         QLatin1Char('\n');
    file.write(line.toUtf8());
}

QString fw_file_name(const QString &folder, const Meter_Phase_Build_Types &types)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    const QChar phase = types.meter_type == METER_TYPE_3PH   ? QLatin1Char('3')
                        : types.meter_type == METER_TYPE_1PH ? QLatin1Char('1')
                                                             : QChar();
    for (const QString &name : files) {
        // kx32_a.bin gives 32: phase 3, build 2. Just one character is read as the build, so more
        // characters before the underscore change nothing.
        const QString match = name.mid(2).section(QLatin1Char('_'), 0, 0);
        // The size test comes first because it guards at(0). A meter that is neither one-phase nor
        // three-phase has a null phase and matches no file.
        if (match.size() < 2 || phase.isNull() || match.at(0) != phase)
            continue;
        bool ok = false;
        const int build = match.mid(1, 1).toInt(&ok, 10);
        if (ok && build == int(types.build_type))
            return dir.absolutePath() + QDir::separator() + name;
    }
    return QString();
}

Version_Communication_Soft entry_version(const QString &entry_name)
{
    // abcd712_x gives 712, so major 7 and minor 12.
    const QString part = entry_name.section(QLatin1Char('_'), 0, 0).mid(4);
    const int major = part.left(1).toInt();
    const int minor = part.mid(1).toInt();
    return {int16_t(major), int16_t(minor)};
}

Version_Communication_Soft db_image_version(const QString &path)
{
    const QStringList parts = QFileInfo(path).completeBaseName().split(QLatin1Char('_'));
    if (parts.size() < 2)
        return {};
    const QString digits = parts.first().mid(2);
    if (digits.size() < 4)
        return {};
    // Three single characters, then the whole rest: 74012 becomes 7.4.0.12.
    const QString text = QStringList{digits.mid(0, 1), digits.mid(1, 1), digits.mid(2, 1), digits.mid(3)}.join('.');
    return struct_version_soft_from_byte_array(text.toLatin1());
}

QString db_archive_prefix(const QString &path)
{
    return QFileInfo(path).completeBaseName().section(QLatin1Char('_'), 0, 0).left(5);
}

} // namespace fw_decision
