#pragma once
// Web addresses from launcher.ini and from the news page: only http and https
// pages are ever opened, so a changed setting or a page's link can never make
// the launcher open a local file or start a program.

#include <QString>
#include <QUrl>

// True for an absolute http or https address with a host.
bool IsWebAddress(const QUrl& address);

// Opens `address` in the default browser when it is a web address; anything
// else is ignored. When no browser can be started the player is told so,
// with the address to open by hand.
void OpenWebPage(const QUrl& address);
void OpenWebPage(const QString& address);
