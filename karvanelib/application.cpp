/*
 * Holds the one process-wide CApplication pointer and makes it reachable from GUI data, editor and
 * window code. A namespace-scope object registers the data type, its promotes and functions, a
 * tweakable and the web window kinds while static objects are being set up, long before
 * SetApplication fills the slot. The registered functions therefore look at the slot, or at the
 * object handed to them, when they are called. OnWindowSizeChanged works apart from that: it
 * carries a new size to the swap chain, the GUI and the mouse, then to the callbacks.
 */
#include "karvanelib/application.h"

#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/vlm_system.h"
#include "vlm_applicationutils/console_window.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_gui/vlm_gui_type_registry.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_default_properties.h"
#include "vlm_input/vlminput.h"

namespace
{
// Not owned: nothing here deletes it. Its null is a constant initialiser, so it is in place before
// the registrations below run.
CApplication* g_application = nullptr;
// The predefined tokens "webwindow" and "webwindowgfx".
constexpr int32_t kWebWindowToken = 1234;
constexpr int32_t kWebWindowGfxToken = 1235;

// Bound to the tweakable; nothing reads it.
bool g_applicationUpdate = true;

// Ignores the context object and reads the slot at call time, so one registration serves whichever
// application is set later. With none set it gives null, which Quit and Version answer with false.
const void* ApplicationConst(const void*, const SVlmDataCallArguments&)
{
    return g_application;
}

void* ApplicationWritable(void*, const SVlmDataCallArguments&)
{
    return g_application;
}

// Each call fills one getter and leaves the other null. The invalid context type marks a promote
// that starts from no object.
CVlmDataFactory::SPromote ApplicationPromote(CVlmDataFactory::ConstPromoteFunction constPromote,
                                             CVlmDataFactory::PromoteFunction promote)
{
    CVlmDataFactory::SPromote record;
    record.name = "Application";
    record.returnTypeId = GetDataTypeId<CApplication>();
    record.contextTypeId = GetInvalidDataTypeId();
    record.constPromote = constPromote;
    record.promote = promote;
    return record;
}

// Only raises the flag and leaves the result value untouched; nothing is shut down here.
bool Quit(void* object, CVlmDataValue&, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    VLM_LOG_DEBUG("Quit: Quit from inside game");
    static_cast<CApplication*>(object)->quitRequested = true;
    return true;
}

bool Version(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CApplication*>(object)->checksum);
    return true;
}

// Uses the slot instead of an object, so unlike Version it succeeds without an application and
// gives an empty string.
bool GetGameVersionDisplay(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(g_application ? g_application->checksum.GetDisplayText() : CString());
    return true;
}

// The look first: the widget's descriptions name it.
void RegisterWebWindowTypes(CVlmGuiFactory& factory)
{
    SVlmGuiGfxTypeRegistration look;
    look.key = SVlmGuiRegistryKey(kWebWindowGfxToken);
    look.create = &CreateGuiGfxType<CVlmGuiGfxTypeImageSprite>;
    look.prepare = &CreateDefaultGfxTypeEffects;
    factory.RegisterGfxType(look);

    SVlmGuiWidgetRegistration widget;
    widget.key = SVlmGuiRegistryKey(kWebWindowToken);
    widget.create = &CreateGuiWidget<CVlmGuiWebWindow>;
    widget.widgetClassId = GetWidgetTypeId<CVlmGuiWebWindow>();
    factory.RegisterWidgetType(widget);
}

// The web window's kinds in the GUI editor's palette: its look shares the icon look's kind.
void RegisterWebWindowEditorTypes(CGuiEditor* editor)
{
    WidgetPalette& palette = editor->GetPalette();
    palette.RegisterType<PaletteKinds::IconGfx>("webwindowgfx", &SetDefaultEffectSpriteProperties);
    palette.RegisterType<CVlmGuiWebWindow>("webwindow", &SetDefaultWebWindowProperties);
}

// Before the entry function runs: what is registered before the data factory exists waits for it.
struct SApplicationRegistrations
{
    SApplicationRegistrations()
    {
        // A negative index means the name is still free; a tweakable already registered under it
        // is left alone.
        if (FindTweakableIndex(GetTweakables(), "ApplicationUtils.Update") < 0)
            RegisterTweakableBool("ApplicationUtils.Update", &g_applicationUpdate);
        RegisterDataType<CApplication>("Application");
        // The factory merges the two variants into one record.
        CVlmDataFactory::RegisterGlobalPromote(ApplicationPromote(&ApplicationConst, nullptr));
        CVlmDataFactory::RegisterGlobalPromote(ApplicationPromote(nullptr, &ApplicationWritable));
        // Quit changes the object and goes in the writable slot, the second function argument;
        // Version only reads and goes in the first.
        RegisterTypeDataFunction<CApplication, bool>("Quit", nullptr, &Quit, nullptr, nullptr, 0);
        RegisterTypeDataFunction<CApplication, CChecksum>("Version", &Version, nullptr, nullptr, nullptr, 0);
        RegisterGlobalDataFunction<CString>("GetGameVersionDisplay", &GetGameVersionDisplay, nullptr, nullptr,
                                            nullptr, 0);
        AddGuiRegistrationCallback(-1, &RegisterWebWindowTypes);
        CGuiEditor::GetPaletteRegistrations().Add(&RegisterWebWindowEditorTypes);
    }
};

// Exists only for its constructor. The language sets no order between the globals of different
// source files, so whatever the constructor calls must work before other files' globals are built.
const SApplicationRegistrations g_applicationRegistrations;
} // namespace

void SetDefaultWebWindowProperties(SVlmGuiFileDesc& description)
{
    SetDefaultWidgetProperties(description);
    // The name must stay the one under which RegisterWebWindowEditorTypes registers the look.
    SetGuiDefault(description, "gfxtype", "webwindowgfx");
}

CApplication* GetApplication()
{
    return g_application;
}

// Passes the addresses of the application's own mode flags, not their values. The application must
// outlive its time in the slot; call this with null before destroying it.
void SetApplication(CApplication* application)
{
    g_application = application;
    SetApplicationModeFlags(application ? &application->debugMode : nullptr,
                            application ? &application->releaseMode : nullptr);
}

void CApplication::OnWindowSizeChanged(int width, int height)
{
    // Leaving here does not record the size, so the same size still counts as new once the flag is
    // set.
    if (!contextOwner || !contextOwner->entityViewRegistry || !windowChanges)
        return;
    // After 1280 x 720 was handled, a second 1280 x 720 stops here while 1280 x 800 goes on.
    if (width == lastWidth && height == lastHeight)
        return;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // Without a graphics context or a main swap chain only this step is skipped; the GUI, mouse
    // and callbacks still get the size.
    if (CGfxSwapChain* swapChain = gfx ? gfx->GetMainSwapChain() : nullptr)
    {
        // Starts from the current properties so that the rebuilt chain differs only in its size.
        SGfxSwapChainProperties properties = swapChain->GetProperties();
        properties.width = static_cast<uint32_t>(width);
        properties.height = static_cast<uint32_t>(height);
        swapChain->Recreate(properties);
    }
    SetGuiContextScreenSize(*contextOwner, width, height);
    // The window holder reads the size from the window itself: there is no record to refresh.
    if (CVlmProgram* program = GetProgram())
        program->GetMouse()->SetLimits({width, height});
    // Runs once the swap chain, GUI and mouse have been given the new size. lastWidth and
    // lastHeight are stored afterwards, so a callback still finds the previous size in them.
    sizeChangedCallbacks.Invoke(width, height);
    lastWidth = width;
    lastHeight = height;
}
