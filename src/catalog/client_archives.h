#pragma once
// The sixteen archives of the game client, each named by its path relative to
// the client folder element\ without extension (element\help\script.pck is
// "help\script").
//
// The order matters: a client path belongs to the first archive whose name and
// a backslash begin the lower-cased path, and archives are visited in this
// order whenever all of them are. Every member of an archive is stored under a
// path that begins that way ("surfaces\iconset\...", "help\script\...");
// every other path names a loose file under element\.

#include <array>

inline constexpr std::array<const char*, 16> ClientArchiveNames = {
    "building", "configs",  "facedata", "fonts",  "gfx",      "grasses",  "interfaces", "litmodels",
    "loddata",  "models",   "sfx",      "shaders", "surfaces", "textures", "trees",      "help\\script",
};
