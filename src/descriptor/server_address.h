#pragma once
// An update server's base address, as launchers use it: request paths are
// appended to it directly, so it ends with "/". An operator who writes
// "http://updates.example.org" means "http://updates.example.org/", and gets
// it, wherever an address is read: launcher.ini, an announced server list,
// mirvane-publish --server.

#include <QString>

// `address` with a final "/" when it is an http:// or https:// address
// without one; anything else (empty, another scheme, no scheme) as it is.
QString CompleteServerAddress(const QString& address);
