#pragma once
// The operator's secret key for --sign: read before anything is published,
// so a run that cannot sign writes nothing.

#include "signing/minisign_secret_key.h"

#include <QString>

// The environment variable a password-protected key takes its password from
// when there is no terminal to ask at.
inline constexpr const char* SignPasswordVariable = "MIRVANE_SIGN_PASSWORD";

// Reads the minisign secret key file at `path`; a key protected by a password
// asks for it on the terminal, or takes it from MIRVANE_SIGN_PASSWORD when the
// input is no terminal. Raises TPublishFailure naming the file and what is
// wrong.
signing::TSecretKey LoadSigningKey(const QString& path);
