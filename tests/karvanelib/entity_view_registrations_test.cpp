// The entity view's vocabulary in a GUI factory, and the start-up step that makes the registry and
// registers it.
#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/graphics/entity_view_registrations.h"
#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/vlm_data_types.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/widget_palette.h"

#include <gtest/gtest.h>

namespace
{

// Checks what registering the entity view's types leaves in a context's factory, and what the
// start-up step adds around it. The registration tests work on the factory alone and find records
// by token id. The start-up tests go through a ContextOwner, which is lent the context first and
// loses it again at the end. Start-up publishes the registry both in the owner and in
// g_guiUpdatableRegistry, so a test that creates it must also destroy it, or a later test in the
// process finds the global already set.
class EntityViewRegistrationsTest : public CGuiTest
{
protected:
    CVlmGuiFactory& Factory() { return context->GetFactory(); }

    // How many records of the id the registry holds.
    template <typename T>
    static int Count(const CVlmArray<T>& records, int32_t tokenId)
    {
        int count = 0;
        // The whole list is walked, because a lookup by id returns one record and could not show a
        // second with the same id.
        for (const T& record : records)
            count += record.key.tokenId == tokenId;
        return count;
    }
};

} // namespace

TEST_F(EntityViewRegistrationsTest, TheFactoryKnowsTheLookTheWidgetAndTheirNineProperties)
{
    RegisterEntityViewGuiTypes(Factory());
    const SVlmGuiGfxTypeRegistration* look = Factory().FindGfxType(1027);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->key.name, "entitygfx");
    EXPECT_FALSE(look->prepare.empty());
    const SVlmGuiWidgetRegistration* widget = Factory().FindWidgetType(1028);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->key.name, "cameracontrolwidget");
    EXPECT_EQ(widget->widgetClassId, GetWidgetTypeId<CGuiCameraControlWidget>());

    // Each row gives a property's token id, its name and the data type of its value. The ids do
    // not form one run (1281 stands apart), so they are listed.
    struct Case
    {
        int tokenId;
        const char* name;
        int32_t typeId;
    };
    const Case cases[] = {
        {1030, "entity_enable_sound", GetDataTypeId<bool>()},
        {1031, "camera_position", GetDataTypeId<CVector3f>()},
        {1033, "camera_look_at", GetDataTypeId<CVector3f>()},
        {1029, "entity_instance", GetDataTypeId<CString>()},
        {1034, "camera_near_far", GetDataTypeId<CVector2f>()},
        {1036, "camera_fov_y_degrees", GetDataTypeId<float>()},
        {1281, "camera_index", GetDataTypeId<int32_t>()},
        {1035, "realtime", GetDataTypeId<bool>()},
        {1032, "camera_zoom_limits", GetDataTypeId<CVector2f>()},
    };
    for (const Case& c : cases)
    {
        const SVlmGuiPropertyRegistration* property = Factory().FindProperty(c.tokenId);
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->key.name, c.name);
        EXPECT_EQ(property->dataTypeIds[0], c.typeId) << c.name;
        // One flag set among the three is enough to fail the row.
        EXPECT_FALSE(property->nestedWidget || property->mayRepeat || property->callback) << c.name;
    }

    // The widget the factory makes takes the mouse itself.
    CVlmGuiWidget* made = widget->create(context, nullptr);
    EXPECT_NE(dynamic_cast<CGuiCameraControlWidget*>(made), nullptr);
    EXPECT_FALSE(made->IsTransparent());
    delete made;
}

TEST_F(EntityViewRegistrationsTest, RegisteringTwiceKeepsOneOfEachAndLogsTheRepeats)
{
    RegisterEntityViewGuiTypes(Factory());
    // Capture starts after the first registration, so only the repeats are counted below.
    CLogCapture log;
    RegisterEntityViewGuiTypes(Factory());
    EXPECT_EQ(Count(Factory().GetGfxTypes(), 1027), 1);
    EXPECT_EQ(Count(Factory().GetWidgetTypes(), 1028), 1);
    for (int tokenId : {1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1281})
        EXPECT_EQ(Count(Factory().GetProperties(), tokenId), 1) << tokenId;
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "GfxType '1027' already registered"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Widget '1028' already registered"));
    // One look, one widget and nine properties give 11, so each repeat is logged exactly once.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "already registered"), 11);
}

TEST_F(EntityViewRegistrationsTest, StartUpMakesTheRegistryAndTeardownClearsIt)
{
    ContextOwner owner;
    owner.guiContext = context;
    // A registry left over from elsewhere would make the checks below pass without this start-up
    // step.
    ASSERT_EQ(g_guiUpdatableRegistry, nullptr);
    CreateEntityViewRegistry(owner);
    ASSERT_NE(g_guiUpdatableRegistry, nullptr);
    EXPECT_EQ(owner.entityViewRegistry, g_guiUpdatableRegistry);
    EXPECT_NE(Factory().FindGfxType(1027), nullptr);
    // Entity views draw their meshes in these two.
    EXPECT_TRUE(IsMeshSubPassEnabled(g_meshSubPassOpaque));
    EXPECT_TRUE(IsMeshSubPassEnabled(g_meshSubPassTransparent));
    // Shadows staying off shows that the step turns on chosen passes, not the whole set.
    EXPECT_FALSE(IsMeshSubPassEnabled(g_meshSubPassShadows));

    // A view made now enters it.
    CVlmGuiWidget* widget = new CVlmGuiWidget(context);
    widget->SetParent(context->GetDefaultLayer());
    CGuiGfxEntityView* view = new CGuiGfxEntityView(widget);
    widget->SetGfxType(view);
    EXPECT_EQ(g_guiUpdatableRegistry->GetUpdatables().GetSize(), 1);

    // The registry goes first while the view is still alive, so the view's own clean-up has to
    // cope with a null global.
    DestroyEntityViewRegistry(owner);
    EXPECT_EQ(g_guiUpdatableRegistry, nullptr);
    EXPECT_EQ(owner.entityViewRegistry, nullptr);
    // The view outlives the registry and leaves nothing behind.
    CVlmGuiWidget::Destroy(widget);
    // Destroy does not delete the widget at once; the context does so in its input step, so an
    // empty one is run here.
    Feed({});
    owner.guiContext = nullptr;
}

// The editor reads its shipped files from the file system at start-up.
class EntityViewEditorStartUpTest : public CGuiEditorFilesTest
{
};

TEST_F(EntityViewEditorStartUpTest, StartUpWithTheEditorPutsTheViewInItsPalette)
{
    LoadGui();
    ContextOwner owner;
    owner.guiContext = context;
    // The editor is made before the registry, so that the registry step finds a palette to add the
    // view to.
    CreateGuiEditor(owner);
    ASSERT_NE(owner.guiEditor, nullptr);
    // The entry must be absent here, so that finding it below proves the registry step added it.
    ASSERT_EQ(owner.guiEditor->GetPalette().FindGfxType("entitygfx"), nullptr);
    CreateEntityViewRegistry(owner);
    const SPaletteEntry* entry = owner.guiEditor->GetPalette().FindGfxType("entitygfx");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->typeId, WidgetPalette::GetTypeId<CGuiGfxEntityView>());
    // Its default description is the effect sprite's set, under the kind's name.
    const SVlmGuiFileDesc* description = entry->creator();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, "entitygfx");
    EXPECT_FALSE(description->properties.IsEmpty());
    // Torn down in the reverse order of creation: the registry, then the editor.
    DestroyEntityViewRegistry(owner);
    DestroyGuiEditor(owner);
    owner.guiContext = nullptr;
}
