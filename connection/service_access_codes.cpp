/*
 * Keeps four codes in the application's QSettings and compares an entered text with them. Loading
 * starts from the defaults and replaces just the codes that have a stored key; saving writes all
 * four. Both sides use the same group and key_of(), which must stay in step with settings already
 * stored.
 */
#include "connection/service_access_codes.h"

#include <QSettings>

#include <algorithm>

#include "core/userloginparamscoder.h"

namespace {

const char *const kGroup = "/service_access_codes";

// Index 0 gives "code1", index 3 gives "code4".
QString key_of(std::size_t index)
{
    return QStringLiteral("code%1").arg(index + 1);
}

} // namespace

ServiceAccessCodes default_service_access_codes()
{
    return {QStringLiteral("gridTuner"), QStringLiteral("velvetKeeper"), QStringLiteral("holdTwoBars"),
            QStringLiteral("tripleGateHost")};
}

ServiceAccessCodes load_service_access_codes()
{
    ServiceAccessCodes codes = default_service_access_codes();
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    UserLoginParamsCoder coder;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const QString key = key_of(i);
        if (settings.contains(key))
            codes[i] = coder.read_stored(settings, key);
    }
    settings.endGroup();
    return codes;
}

void save_service_access_codes(const ServiceAccessCodes &codes)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    UserLoginParamsCoder coder;
    for (std::size_t i = 0; i < codes.size(); ++i)
        coder.write_stored(settings, key_of(i), codes[i]);
    settings.endGroup();
    // Writes the changes out at once instead of leaving them to a later flush by QSettings.
    settings.sync();
}

bool constant_time_equal(const QByteArray &a, const QByteArray &b)
{
    const int length = std::max(a.size(), b.size());
    // The lengths go in first because padding with 0 would hide a difference: "ab" against "ab"
    // plus a zero byte differs in no compared byte, but 2 ^ 3 = 1 keeps diff non-zero.
    unsigned int diff = static_cast<unsigned int>(a.size() ^ b.size());
    for (int i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a.at(i) : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b.at(i) : 0);
        diff |= static_cast<unsigned int>(x ^ y);
    }
    return diff == 0;
}

int match_service_access_code(const QByteArray &entered, const std::array<QByteArray, 4> &codes)
{
    int match = -1;
    for (int i = static_cast<int>(codes.size()) - 1; i >= 0; --i) {
        // Walk backwards and let every later (lower-numbered) hit overwrite, so the first code wins and no
        // comparison is skipped.
        const bool equal = constant_time_equal(entered, codes[static_cast<std::size_t>(i)]);
        match = equal ? i : match;
    }
    return match;
}
