#pragma once
// The version descriptor the current update server gave last, and the server
// list it announces.

#include <QString>
#include <QStringList>

// The lines of the last descriptor answer.
inline QStringList VersionInfo;

// The value of `key` in VersionInfo; a missing key's value is empty.
QString VersionValue(const QString& key);
// The decimal value of `key` in VersionInfo; 0 when missing or empty. Raises
// EVersionValueError when the value is not a number.
int VersionInt(const QString& key);

// Takes the server list of VersionInfo into ServerList and launcher.ini when
// it differs from the one in use; true when it changed anything. A descriptor
// without a server count leaves the list alone. A list is taken only whole and
// sound: a count of 1 to MaxServerCount that matches the servers named, every
// address http:// or https:// with a host and a final "/", every name present.
// Anything else leaves the list in use as it is, and launcher.log says why.
// The new list reaches launcher.ini in one replacement of the file. Raises
// EIniFileError when it cannot be stored; the list in memory is then unchanged.
bool ApplyServerList();
