#pragma once
// The proxy that libcurl takes from the environment for an address, as its
// documentation describes the choice: `http_proxy` (lower case only) for
// http, `https_proxy` or `HTTPS_PROXY` for https, else `all_proxy` or
// `ALL_PROXY`; none when `no_proxy` (or `NO_PROXY`) names the host, one of
// its parent domains, or is "*". Used to tell the player which server a
// failure concerns; the transfer itself leaves the choice to libcurl.

#include <QString>

class QUrl;

// The proxy's address as the environment gives it, without a user and
// password it may carry; empty for a direct connection.
QString EnvironmentProxyFor(const QUrl& address);
