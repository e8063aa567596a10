#pragma once

// The container of the older product generation's project archives (".tla"):
// a 7-byte magic, 30 unused header bytes, then member records of kind (u16),
// number (u16), length (32 bit) and data, all little-endian. The archive is
// outside input: every record is checked against the file's length and the
// members are written only under the folder given.

#include <QString>

// File name of a member (no folder) from its kind and number; empty for a
// kind outside 0..8. The old project's number is always 1.
QString LegacyMemberName(int kind, int number);

// Splits the archive into member files in `folder` (existing, private to the
// caller). A kind outside 0..8 keeps the previous record's member, so its
// data replaces that member. False with a reason when the file is not such
// an archive, cannot be read, or a record runs past its end (a truncated
// archive); members written before may stay in the folder.
bool ExtractLegacyArchiveTo(const QString &archivePath, const QString &folder, QString *reason);
