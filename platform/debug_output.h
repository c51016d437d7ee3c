// The debugger output channel: where the engine's log echo goes when a debugger would show it.
#pragma once

// The environment variable that asks for debugger output without a debugger attached: any value
// but empty or "0".
inline constexpr const char* kDebugOutputVariable = "TOLLBECK_DEBUG_OUTPUT";

// Sends one finished text to the debugger output: standard error, written in one call so that
// texts from different threads do not interleave inside a text. Only while a debugger is attached
// or the environment asks for it, so a player who starts the program from a terminal sees none.
// While a crash is handled the environment is not read (another thread may be changing it): the
// request PrepareDebugOutput took holds.
void WriteDebugOutput(const char* text);

// Takes the environment's request for debugger output now, for a crash to come.
void PrepareDebugOutput();
