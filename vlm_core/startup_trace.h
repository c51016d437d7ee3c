// The start-up's steps on the monotonic clock, for the start-up benchmark: with the environment
// variable TOLLBECK_STARTUP_TRACE naming a file, each step appends one line "seconds name" to it.
// Without it a step costs one branch.
#pragma once

void MarkStartupStep(const char* step);
