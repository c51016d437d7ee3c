// The operating system's own name of a thread, as debuggers and process listings show it.
#pragma once

#include <string>

// Longest thread name the system keeps, in bytes; longer names are cut (the engine keeps the
// full name in its own per-thread record).
constexpr std::size_t kOsThreadNameLimit = 15;

// Names the calling thread for the system. Cuts the name to kOsThreadNameLimit bytes, stepping
// back so that no UTF-8 sequence is split. False when the system refuses the name.
bool SetOsThreadName(const char* name);

// The system's name of the calling thread (empty when it cannot be read).
std::string GetOsThreadName();
