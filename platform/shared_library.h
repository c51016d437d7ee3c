// Shared libraries opened while the program runs, for what only some runs need: the start-up then
// does not load and relocate them.
#pragma once

#include <string>

// Opens the library by its file name, found as the system's loader finds the libraries a program
// names; null when it cannot be opened, with the loader's reason in error. The library stays
// loaded until the process ends.
void* OpenSharedLibrary(const char* fileName, std::string* error);

// The address of the named function or variable of an opened library; null when it has none.
void* FindSharedLibrarySymbol(void* library, const char* name);
