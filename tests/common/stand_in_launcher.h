#pragma once
// What the tests publish as a newer launcher.

#include <QByteArray>

// A stand-in launcher of exactly `size` bytes: a shell script that records its
// arguments in a file named "arguments" and then the folder it was started in
// in a file named "started" there, padded with a comment the shell never
// reaches.
inline QByteArray StandInLauncher(qsizetype size) {
  QByteArray script("#!/bin/sh\necho \"$@\" > arguments\npwd > started.tmp && mv started.tmp started\nexit 0\n#");
  script.append(size - script.size() - 1, '#');
  script.append('\n');
  return script;
}
