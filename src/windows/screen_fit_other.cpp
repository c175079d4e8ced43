#include "windows/screen_fit.h"

std::optional<TScreenSpace> PrimaryScreenSpace() { return std::nullopt; }
