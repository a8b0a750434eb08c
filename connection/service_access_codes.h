#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// The four service access codes that open service functions of the meter pages. They are kept in the settings,
// enciphered like the other stored passwords; the delivered values serve as defaults while none are stored.
using ServiceAccessCodes = std::array<QString, 4>;

// The delivered default codes 1 to 4.
ServiceAccessCodes default_service_access_codes();

// Reads the codes from the application's settings (organisation and application name of the running application).
ServiceAccessCodes load_service_access_codes();

// Stores the codes, enciphered, in the application's settings.
void save_service_access_codes(const ServiceAccessCodes &codes);

// Byte-wise comparison whose running time does not depend on where the strings differ.
bool constant_time_equal(const QByteArray &a, const QByteArray &b);

// Index (0 to 3) of the first code equal to the entered one, or -1; every code is compared in full.
int match_service_access_code(const QByteArray &entered, const std::array<QByteArray, 4> &codes);
