#pragma once
// One publishing run: takes stock of the client, compares it with what the
// server publishes, and writes the next update step, a new launcher or a new
// server list. The update server's files are written in an order that keeps
// the published version whole at every moment:
//
//   1. update<N>.list   (its presence marks a step not yet finished)
//   2. the packed copies of the step's files
//   3. launcher.exe
//   4. md5files.list
//   5. release.manifest (with --sign, after the signatures of 1 to 4)
//   6. version.ini      (launchers see update N from here on), and its signature
//
// On a server that holds signatures a run signs (--sign) or says it will not
// (--unsigned, which removes every signature and the manifest before it
// writes anything else); otherwise it writes nothing and fails.

#include "publish_arguments.h"

// Reports on the standard output what it published; warnings and progress go
// to the error output. Raises TPublishFailure or TUsageError.
void Publish(const TPublishArguments& arguments);
