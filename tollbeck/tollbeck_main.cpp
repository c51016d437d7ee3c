// The program's native entry: hands the arguments to the engine's entry function.
#include "vlm_main/vlm_main.h"

int main(int argc, char** argv)
{
    // The entry function's result is the exit code, so a start-up that fails ends with 1.
    return EngineMain(argc, argv);
}
