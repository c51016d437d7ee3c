// The debugger output channel: where the engine's log echo goes when a debugger would show it.
#pragma once

// Sends one finished text to the debugger output. Here that is standard error, written in one
// call so that texts from different threads do not interleave inside a text.
void WriteDebugOutput(const char* text);
