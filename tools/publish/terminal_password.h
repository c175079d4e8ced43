#pragma once
// Asking the operator for a password on the terminal, without echoing it.

#include <QByteArray>
#include <QString>

#include <optional>

// Whether the standard input is a terminal the operator types at.
bool InputIsTerminal();

// Shows `prompt` on the standard error and reads one line from the terminal
// with echo off; nothing when no line could be read.
std::optional<QByteArray> ReadPasswordFromTerminal(const QString& prompt);
