// The GUI context in which tool code makes its windows, dialogs, property rows and searches.
#pragma once

class CVlmGuiContext;

// The application's GUI context while it exists, null before it is made and after it is destroyed;
// tool operations that find it null make nothing.
extern CVlmGuiContext* ToolsGuiContext;
