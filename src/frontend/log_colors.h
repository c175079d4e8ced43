#pragma once
// The colours of the on-screen log. Every piece of text carries one of them.

#include <cstdint>

// An RGB colour as 0xRRGGBB.
using TLogColor = uint32_t;

inline constexpr TLogColor TextColor = 0xFFFFFF;        // plain steps
inline constexpr TLogColor DoneColor = 0x82D340;        // "готово", good values
inline constexpr TLogColor ErrorColor = 0xED5334;       // errors, "ошибка", "отменено"
inline constexpr TLogColor NoteColor = 0xFFDCB2;        // stage headings and joining words
inline constexpr TLogColor NumberColor = 0xFFCD46;      // highlighted values
inline constexpr TLogColor UpToDateColor = 0xC0FFC0;    // "Обновление не требуется."
inline constexpr TLogColor CheckErrorColor = 0xFF0000;  // errors of the full check
inline constexpr TLogColor CheckDoneColor = 0x00FF00;   // "готово" of the full check
inline constexpr TLogColor WelcomeColor = 0xFFFF00;     // the welcome line
