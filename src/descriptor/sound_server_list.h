#pragma once
// The server list a descriptor announces, as the launcher takes it: whole and
// sound, or not at all. A server without an address (or with one the HTTP
// client would refuse) stored in launcher.ini fails every later run until the
// player edits the file by hand.

#include "descriptor/descriptor_text.h"
#include "descriptor/version_descriptor.h"

#include <QList>
#include <QString>

#include <optional>

struct TServerListReading {
  // The announced list when it is sound; none when the descriptor announces
  // no list (no value for UpdateServersCount) or one that cannot be taken.
  std::optional<QList<TDescriptorServer>> servers;
  // Why an announced list cannot be taken, for launcher.log; empty otherwise.
  QString fault;
};

// Sound means: a count of 1 to MaxServerCount that matches the servers named,
// every address http:// or https:// with a host, every name present. An
// address without its final "/" is taken with one.
TServerListReading ReadSoundServerList(const TDescriptorText& text);
