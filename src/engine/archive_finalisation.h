#pragma once
// The end-of-run pass over the client archives: each archive's table backup
// is removed and, unless the run was stopped, an archive with at least
// DefragThreshold bytes that no entry covers is rewritten compactly, with the
// sizes before and after in the log.

#include "engine/engine_run.h"

#include <QString>

#include <cstdint>

inline constexpr int64_t DefragThreshold = 25 * 1048576;

// DoneFile for the sixteen client archives in their order; an error that
// escapes one ends the pass, its text logged.
void DoneFiles(TEngineRun& run);

// The pass for the archive `FN` ("models", "help\script"). The backup stays
// when the archive may still need it: its last table write failed, or its
// table does not load now.
void DoneFile(TEngineRun& run, const QString& FN);

// Rewrites the archive at `path` (.pck) compactly, showing its progress;
// false when it was not rewritten (the reason goes to launcher.log).
bool DefragPCK(TEngineRun& run, const QString& path);

// Size of the archive, .pck and .pkx together.
int64_t PckFileSize(const QString& path);

// A byte count as a short text: below 1,000 in bytes (" b"), then " Kb",
// " Mb", " Gb" by decimal limits with binary units, `digits` decimals in the
// locale's notation; empty from 10^12 bytes on.
QString SizeText(int64_t n, int digits);
