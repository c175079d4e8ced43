#pragma once
// Operations under test go from step to step without the pauses the programs
// give them: what a pause is for (a file settling, a server resting) is not
// what the tests look at.

#include "frontend/operation_pauses.h"

inline constexpr TOperationPauses NoPauses{0, 0, 0, 0};
