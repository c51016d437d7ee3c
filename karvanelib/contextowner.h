// ContextOwner: the set-up's record of the engine's long-lived service objects.
#pragma once

// The objects are made by the engine-context start-up as their subsystems land (platform services,
// fonts, GUI, GUI editor, audio); until then every slot stays empty and teardown finds nothing.
struct ContextOwner
{
    // The platform-services library's handle; null when the library was not started.
    void* platformServices = nullptr;
    void* fontContext = nullptr;
    void* guiContext = nullptr;
    void* guiEditor = nullptr;
    void* audio = nullptr;

    // Frees whatever the context start-up made; a second call finds nothing left.
    void Teardown();
};
