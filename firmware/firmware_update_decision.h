#pragma once
// The pieces of the main window's firmware-update decision after the identity read of one of the maker's meters:
// whether it runs, update at once or suggest, the update file of a meter in the firmware folder and the versions
// read from file names. No user interface here.

#include "core/common_functions.h"

#include <QString>

namespace fw_decision {

// File that records every decision to update at once, in the working folder.
extern const QString decision_log_file;

// The decision runs for the maker's own meters on links other than the NB-Fi v4 USB modems and the cloud service,
// with a communication firmware above major 3.
bool decision_applies(bool own_meter, int connection_type, const Version_Communication_Soft &version);
// Series text of the archive prefix: the major number, 5 for major 4.
QString series_text(const Version_Communication_Soft &version);

struct Action
{
    int action = 1;        // 0 update at once, 1 suggest
    bool log_line = false; // the decision goes to the decision log
};
Action firmware_action(unsigned client_address, const Version_Communication_Soft &version, unsigned module_kind);
// Appends "<time> Call update_fw_immediately. Current fw version: <major>.<minor>"; skipped when the file cannot
// be opened.
void append_decision_log(const Version_Communication_Soft &version);

// The first file (by name, ignoring case) of the folder whose name gives the meter's phase type and build; its
// absolute path, or empty.
QString fw_file_name(const QString &folder, const Meter_Phase_Build_Types &types);

// Version of an archive entry on the database roads: the first "_" part from its fifth character, first character
// major, the rest minor (0 when not decimal).
Version_Communication_Soft entry_version(const QString &entry_name);
// Version of the database's new image from its file name (kx7401_new.bin gives 7.4), and the archive prefix that
// belongs to it (the first five characters of the name's first "_" part).
Version_Communication_Soft db_image_version(const QString &path);
QString db_archive_prefix(const QString &path);

} // namespace fw_decision
