// The program's entry function: the engine's start-up order, the main loop and the shutdown in
// reverse order.
#pragma once

class CVlmGameSetup;
class RunnerList;

// Builds the engine on the main thread for the set-up made by CreateGameSetup, runs the main loop
// and tears everything down. 0 after a normal shutdown, 1 when SDL cannot start.
int EngineMain(int argc, char** argv);

// Mounts the user folder first in the search path and makes it the write folder.
void SetupUserDirectory(CVlmGameSetup& setup);
void InstallCrashHandler(CVlmGameSetup& setup);
// Starts SDL, the system settings and the settings file, the system services and the program
// object. False when SDL or, for a program with video, SDL's video subsystem cannot start.
bool InitSdlAndProgram(CVlmGameSetup& setup);
// runners may be null. Deletes the set-up.
void ShutdownEngine(CVlmGameSetup& setup, RunnerList* runners);
