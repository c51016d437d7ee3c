/*
 * Registers the skin panel as a dockable with a console command that opens it, and supplies the
 * data functions its GUI file works with. Skin objects arrive as untyped pointers and are read
 * through member pointers, while the list of skins and the active skin are reached through global
 * functions. Registration happens during static initialisation.
 */
#include "vlm_applicationutils/gfx_skin_editor.h"

#include "vlm_applicationutils/tool_window.h"
#include "vlm_core/console_command.h"
#include "vlm_gfx2/gfx_skin.h"

// Built on the first call, so the name is ready for the static registration below whatever the
// initialisation order of other source files.
const CString& GetSkinEditorTypeName()
{
    static const CString name("SkinEditor");
    return name;
}

namespace
{
const SGfxSkin* Skin(const void* object)
{
    return static_cast<const SGfxSkin*>(object);
}

// The member is a template argument, so one body serves both the name and the file. A null object
// fails the call.
template <const CString SGfxSkin::*Field>
bool SkinText(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Skin(object)->*Field);
    return true;
}

template <const CVlmArray<CString> SGfxSkin::*Field>
bool SkinList(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The inner parentheses are needed, since & binds tighter than ->*. The address is that of the
    // skin's own list, not of a temporary.
    result.Set(MakeToolArrayModel(&(Skin(object)->*Field)));
    return true;
}

bool GetSkins(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(MakeToolArrayModel(&GetGfxSkins()));
    return true;
}

// Null when the first argument holds no string, which both callers turn into a failed call.
const CString* SkinId(const SVlmDataCallArguments& arguments)
{
    return arguments[0].Get<CString>();
}

// A missing id fails the call, whereas a skin that is not active is a successful call with the
// result false.
bool SkinIsActive(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    const CString* id = SkinId(arguments);
    if (!id)
        return false;
    result.Set(IsActiveGfxSkin(*id));
    return true;
}

// Succeeds whether or not a skin has the id; an unknown id changes nothing.
bool SetActiveSkin(void*, void*, const SVlmDataCallArguments& arguments)
{
    const CString* id = SkinId(arguments);
    if (!id)
        return false;
    SelectGfxSkin(*id);
    return true;
}

SConsoleCommandResult OpenSkinEditor(const ConsoleArguments&)
{
    SConsoleCommandResult result;
    // The message is set only on success; otherwise the result stays as OpenToolDockable left it.
    if (OpenToolDockable<CGfxSkinEditor>(GetSkinEditorTypeName(), result))
        result.output = "Created skin editor";
    return result;
}

CVlmDockable* CreateSkinEditor()
{
    return CGfxSkinEditor::Create();
}

bool RegisterSkinEditor()
{
    const CString& type = GetSkinEditorTypeName();
    // Uses the same type name as OpenSkinEditor; if the two differed, the command would ask for a
    // type not registered here.
    CVlmGuiDockableManager::GetRegisteredDockables().Add({type, type, true, &CreateSkinEditor});
    RegisterConsoleCommand(MakeConsoleCommandDesc("tools.skins", "Skin Editor", &OpenSkinEditor));

    bool ok = RegisterDataType<CGfxSkinEditor>("SkinEditor");
    ok &= RegisterDataType<SGfxSkin>("GfxSkin");
    // The skin's file is what the panel shows as its path.
    ok &= RegisterTypeDataFunction<SGfxSkin, CString>("GetName", &SkinText<&SGfxSkin::name>, nullptr, nullptr,
                                                      nullptr, 0);
    ok &= RegisterTypeDataFunction<SGfxSkin, CString>("GetPath", &SkinText<&SGfxSkin::file>, nullptr, nullptr,
                                                      nullptr, 0);
    ok &= RegisterTypeDataFunction<SGfxSkin, SVlmGuiDataModelCreation>(
        "GetTextures", &SkinList<&SGfxSkin::skinFiles>, nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<SGfxSkin, SVlmGuiDataModelCreation>(
        "GetFolders", &SkinList<&SGfxSkin::folders>, nullptr, nullptr, nullptr, 0);
    ok &= RegisterGlobalDataFunction<SVlmGuiDataModelCreation>("GfxGetSkins", &GetSkins, nullptr, nullptr,
                                                               nullptr, 0);
    ok &= RegisterGlobalDataFunction<bool>("GfxSkinIsActive", &SkinIsActive, nullptr, nullptr, nullptr, 1);
    ok &= RegisterGlobalDataFunction<bool>("GfxSetActiveSkin", nullptr, nullptr, nullptr, &SetActiveSkin, 1);
    return ok;
}

// Holds the outcome, but its purpose is to run the registration during initialisation.
[[maybe_unused]] const bool g_skinEditorRegistered = RegisterSkinEditor();
} // namespace
