#pragma once
// Whether the embedded browser of the news page can run in this process.
//
// Its sandbox refuses to start for the root user and takes the whole program
// down with it; rendering a page from the network as root without that
// sandbox is no better. So as root the launcher goes without the news page,
// unless the user turned the sandbox off (QTWEBENGINE_DISABLE_SANDBOX).
// A build without the browser (MIRVANE_EMBEDDED_BROWSER 0: Windows, where
// Qt WebEngine needs another compiler) always shows the page as rich text.
bool EmbeddedBrowserCanRun();
