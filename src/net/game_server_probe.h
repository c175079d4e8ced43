#pragma once
// Whether the game server takes connections: a TCP connection to its port is
// opened and closed at once. Nothing is exchanged and nothing is logged.

#include <QString>

// The port the game server listens on.
inline const QString GameServerPort = QStringLiteral("29000");

// The window's hints (and the terminal's words) for the two answers.
inline const QString GameServerOnlineText = QStringLiteral("Сервер онлайн");
inline const QString GameServerOfflineText = QStringLiteral("Сервер оффлайн");

// Blocks the calling thread until `address`:`portText` accepts or refuses a
// connection, or `timeoutMs` passes (-1: as long as the system's own attempt
// takes). A port that is no number counts as closed.
bool ProbeGameServer(const QString& address, const QString& portText, int timeoutMs = -1);
