// Process set-up that desktop platforms ask of a GUI program: DPI awareness and the COM apartment.
#pragma once

// Declares the process DPI-aware. Windows here are sized in pixels already: nothing to do.
bool SetProcessDpiAware();

// Initialises COM for the calling thread as a single-threaded apartment. There is no COM here:
// the call succeeds and does nothing.
bool InitializeComForThread();

// Ends the calling thread's COM apartment; nothing to end here.
void UninitializeComForThread();
