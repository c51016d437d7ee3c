// How the process keeps its memory: where large heap blocks live, and handing the program's
// read-only pages back to the system.
#pragma once

// Gives every block of 64 KiB or more a mapping of its own for the rest of the process, so that a
// large block freed (a file's bytes after the parse, a file buffer) returns its pages to the system
// instead of staying resident in the heap. Called once at the start of the program.
void KeepLargeBlocksInOwnMappings();

// Hands back to the system the resident pages of the program's read-only segments (code, constant
// data, the relocation table the loader read once): start-up runs much code only once, and a page
// touched again is read back from the file. Called once the start-up has loaded its files, before
// the first frames grow the drivers' memory, so that what start-up alone touched is not counted in
// the peak (about 1.2 MiB of the reporter).
void ReleaseProgramReadOnlyPages();
