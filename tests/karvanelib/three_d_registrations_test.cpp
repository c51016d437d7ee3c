// What the 3D layer registers before the entry function: tweakables, named slots and the two
// "Graphics" settings that drive two of the tweakables.
#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/graphics/vlm_entity.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_graphics/vlm_3d_registry.h"
#include "vlm_graphics/vlm_animation_instances.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_particle_object.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

bool g_earlyBool = false;
float g_earlyFloat = 0.0f;

// Another module that registered two of the 3D layer's names first, in other letter case and with
// a narrow range; it runs before every default-priority static initialiser.
struct SEarlyRegistrations
{
    // The spellings differ from the 3D layer's only in letter case, so these two collide with its
    // names only if names are matched without regard to case. The 0 to 1 range must later give way
    // to the open one.
    SEarlyRegistrations()
    {
        (new CTweakableBool("mesh.SKELETON", &g_earlyBool))->Register();
        (new CTweakableNumber<float>("MESH.dummyvalue2", &g_earlyFloat, 0.0f, 1.0f))->Register();
    }
};
// The two variables above have constant initial values, so they are ready however early this
// constructor runs.
const SEarlyRegistrations g_earlyRegistrations __attribute__((init_priority(101)));

// ToLower changes a string in place, so the work is done on a copy and the caller's text stays as
// it was.
CString Lower(const char* text)
{
    CString lower(text);
    lower.ToLower();
    return lower;
}

// Every registered tweakable whose name matches, ignoring case.
std::vector<CTweakable*> FindAll(const char* name)
{
    // Returning every match, not the first, lets a caller prove uniqueness: two entries differing
    // only in letter case would give a size of 2.
    std::vector<CTweakable*> found;
    for (CTweakable* tweakable : GetTweakables())
    {
        // A local copy is lowered, so the registered name keeps its spelling for the tests that
        // compare it exactly.
        CString registered = tweakable->GetName();
        registered.ToLower();
        if (registered == Lower(name))
            found.push_back(tweakable);
    }
    return found;
}

constexpr float kLargest = std::numeric_limits<float>::max();

} // namespace

// Tweakables live for the whole process, so this passes only while the other tests put back the
// values they change.
TEST(ThreeDRegistrationsTest, EveryTweakableExistsOnceWithItsDefaultAndAnOpenRange)
{
    struct Case
    {
        const char* name;
        bool isFloat;
        // Serves both kinds: a number's default, or for a flag 0 for false and 1 for true.
        float value;
    };
    const Case cases[] = {
        {"Update.Particles", false, 1},
        {"Update.Animations", false, 1},
        {"DeltaTimeScale", true, 1.0f},
        {"Mesh.Normals", false, 0},
        {"Mesh.LodLevels", false, 0},
        {"Mesh.ScreenPercentage", false, 0},
        {"Mesh.BoundingVolumes", false, 0},
        {"Mesh.Skeleton", false, 0},
        {"Mesh.CollisionMeshes", false, 0},
        {"Mesh.Names", false, 0},
        {"Mesh.JointNames", false, 0},
        {"Mesh.MipLevels", false, 0},
        {"Mesh.ScreenPercentage.Text", false, 0},
        {"Mesh.DummyValue1", true, 0.0f},
        {"Mesh.DummyValue2", true, 0.0f},
        {"Mesh.DummyValue3", true, 0.0f},
        {"Mesh.FlushOnly", false, 0},
        {"Mesh.LodBias", true, 1.0f},
        {"Mesh.LodFade", false, 1},
        {"Mesh.LodFadeRange", true, 0.05f},
        {"Mesh.InstancingEnabled", false, 1},
        {"Draw.MeshInstances", false, 1},
        {"Draw.MeshBatches", false, 1},
        {"Particle.Wireframe", false, 0},
        {"Particle.UseRingbuffer", false, 1},
        {"Particle.MipLevels", false, 0},
        {"CurvedLines.SegmentLength", true, 10.0f},
        {"CurvedLines.OutDist", true, 30.0f},
        {"CurvedLines.CurveRatio", true, 1.9f},
        {"CurvedLines.CurveCenter", false, 0},
        {"CurvedLines.RenderDebug", false, 1},
    };
    // Guards the table against a lost or extra row. It does not count the registry, so a newly
    // registered tweakable needs a row here to be tested.
    ASSERT_EQ(std::size(cases), 31u);
    for (const Case& c : cases)
    {
        const std::vector<CTweakable*> found = FindAll(c.name);
        // Fatal on purpose, since found[0] is read next and would be out of bounds on an empty
        // result.
        ASSERT_EQ(found.size(), 1u) << c.name;
        if (c.isFloat)
        {
            auto* number = found[0]->As<CTweakableNumber<float>>();
            ASSERT_NE(number, nullptr) << c.name;
            EXPECT_FLOAT_EQ(number->GetValue(), c.value) << c.name;
            // Mesh.DummyValue2 was first registered with 0 to 1, so its row passes only if the
            // later registration replaced the limits too.
            EXPECT_EQ(number->GetMinimum(), -kLargest) << c.name;
            EXPECT_EQ(number->GetMaximum(), kLargest) << c.name;
        }
        else
        {
            auto* flag = found[0]->As<CTweakableBool>();
            ASSERT_NE(flag, nullptr) << c.name;
            EXPECT_EQ(flag->GetValue(), c.value != 0) << c.name;
        }
    }
}

// Writes through the single registered entry, then reads both candidate variables: the 3D layer's
// must change and the early one must not.
TEST(ThreeDRegistrationsTest, NamesRegisteredFirstElsewhereAreReboundToTheThreeDVariables)
{
    std::vector<CTweakable*> skeleton = FindAll("Mesh.Skeleton");
    ASSERT_EQ(skeleton.size(), 1u);
    // Rebound under the 3D layer's spelling.
    EXPECT_EQ(skeleton[0]->GetName(), "Mesh.Skeleton");
    skeleton[0]->SetFromText("1");
    EXPECT_TRUE(g_meshSkeleton);
    EXPECT_FALSE(g_earlyBool);
    // Back to the default that the table test expects, whichever test runs first.
    skeleton[0]->SetFromText("0");

    std::vector<CTweakable*> dummy = FindAll("Mesh.DummyValue2");
    ASSERT_EQ(dummy.size(), 1u);
    auto* number = dummy[0]->As<CTweakableNumber<float>>();
    ASSERT_NE(number, nullptr);
    // The largest finite float written out, the same value as kLargest.
    EXPECT_EQ(number->GetMinimum(), -3.4028235e38f);
    EXPECT_EQ(number->GetMaximum(), 3.4028235e38f);
    // 5 lies outside the early 0 to 1 range and must arrive unchanged.
    number->SetValue(5.0f);
    EXPECT_EQ(g_meshDummyValue2, 5.0f);
    EXPECT_EQ(g_earlyFloat, 0.0f);
    number->SetValue(0.0f);
}

// The values are spelled out because the slots are meant to be fixed: a change in registration
// order that moved one would fail here.
TEST(ThreeDRegistrationsTest, SubPassesAndCustomTexturesHoldFixedSlots)
{
    EXPECT_EQ(g_meshSubPassOpaque, 0);
    EXPECT_EQ(g_meshSubPassTransparent, 1);
    EXPECT_EQ(g_meshSubPassShadows, 2);
    EXPECT_EQ(GetNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Transparent"), 1);
    EXPECT_EQ(g_meshCustomTextureSlot, 17);
    // The custom textures count up from their base slot: 17 + 5 = 22.
    EXPECT_EQ(GetNamedIndex(GFX_NAMED_INDEX_TEXTURE, "VlmMeshCustomTexture5"), 22);
    CLogCapture log;
    // One past the last custom texture, so the name is unknown and the lookup answers -1.
    EXPECT_EQ(GetNamedIndex(GFX_NAMED_INDEX_TEXTURE, "VlmMeshCustomTexture6"), -1);
}

TEST(ThreeDRegistrationsTest, TheDummyTypeExistsBeforeTheEntryFunction)
{
    // Its name is the first entity registry's to give ("dummyType", which a game context started by an
    // earlier test may already have given), so only the rest is checked here.
    const CVlmDummy3DType& type = GetDummy3DType();
    EXPECT_EQ(type.scale, 1.0f);
    // No finite squared distance is greater than this, so the default sets no practical cull
    // limit.
    EXPECT_EQ(type.cullDistanceSquared, kLargest);
    EXPECT_EQ(type.renderListIndex, 0);
    EXPECT_EQ(type.kind, kToken3DNone);
}

namespace
{

// A manager with the program's static registrations, over a user folder of the test's own.
class ThreeDSettingsTest : public VfsTest
{
protected:
    // A failed assertion here skips the test body, but TearDown still runs, which is why it checks
    // both pointers for null.
    void SetUp() override
    {
        VfsTest::SetUp();
        ASSERT_TRUE(CreateSettingsManager());
        SVlmSettingCategory* graphics = g_settingsManager->FindCategory("Graphics");
        ASSERT_NE(graphics, nullptr);
        // The cast gives null for a setting of another type as well as for a missing one, so the
        // assertions below cover both cases.
        lodBias = dynamic_cast<CVlmFloatSetting*>(graphics->FindSetting("mesh_lod_bias"));
        lodFade = dynamic_cast<CVlmBoolSetting*>(graphics->FindSetting("mesh_lod_fade"));
        ASSERT_NE(lodBias, nullptr);
        ASSERT_NE(lodFade, nullptr);
    }
    void TearDown() override
    {
        // The settings and tweakables live for the process: leave them as static start-up left them.
        if (lodBias)
            lodBias->SetValue(1.0f);
        if (lodFade)
            lodFade->SetValue(true);
        // Written directly because a tweakable can differ from its setting: after a tweakable is
        // changed alone, the setting already holds 1.0 while the variable holds 0.5.
        g_meshLodBias = 1.0f;
        g_meshLodFade = true;
        DestroySettingsManager();
        VfsTest::TearDown();
    }

    // Wraps the given lines in a Graphics block, writes them as the settings file and loads it. An
    // empty argument gives a block that stores nothing.
    void Load(const std::string& graphicsBlock)
    {
        user.Write("vlm_settings.txt", "\"Graphics\"={\n" + graphicsBlock + "}\n");
        g_settingsManager->Load();
    }

    // Borrowed pointers, null until SetUp finds the settings; the fixture never deletes them.
    CVlmFloatSetting* lodBias = nullptr;
    CVlmBoolSetting* lodFade = nullptr;
};

} // namespace

TEST_F(ThreeDSettingsTest, BothSettingsAreListedInGraphicsWithTheTweakablesDefaults)
{
    EXPECT_EQ(lodBias->GetDisplayKey(), "SETTING_MESH_LOD_BIAS");
    EXPECT_EQ(lodBias->GetValue(), 1.0f);
    // The setting is limited to 0.4 to 1.2 although its tweakable has an open range.
    EXPECT_EQ(lodBias->GetMinimum(), 0.4f);
    EXPECT_EQ(lodBias->GetMaximum(), 1.2f);
    EXPECT_FALSE(lodBias->RequiresRestart());
    EXPECT_EQ(lodFade->GetDisplayKey(), "SETTING_MESH_LOD_FADE");
    EXPECT_TRUE(lodFade->GetValue());
    EXPECT_FALSE(lodFade->RequiresRestart());
}

// Follows a value from the file through the setting into the variable that the tweakable drives.
TEST_F(ThreeDSettingsTest, StoredValuesReachTheTweakablesClampedByTheSetting)
{
    struct Case
    {
        const char* stored;
        float bias;
    };
    // 0.7 is in range and passes as it is, 2.0 drops to the maximum 1.2 and 0.1 rises to the
    // minimum 0.4. The tweakable's own range is open, so the limits come from the setting.
    const Case cases[] = {{"0.7", 0.7f}, {"2.0", 1.2f}, {"0.1", 0.4f}};
    for (const Case& c : cases)
    {
        Load(std::string("\"mesh_lod_bias\"={ version=0 value=") + c.stored + " }\n");
        EXPECT_FLOAT_EQ(g_meshLodBias, c.bias) << c.stored;
    }
    // A flag is stored under "enabled", not "value". The default is true, so false can only have
    // come from the file.
    Load("\"mesh_lod_fade\"={ version=0 enabled=no }\n");
    EXPECT_FALSE(g_meshLodFade);
}

// The link runs one way, from setting to tweakable. A value typed into a tweakable must not show
// up as the player's setting.
TEST_F(ThreeDSettingsTest, ATweakableChangedAloneLeavesTheSettingAsItWas)
{
    FindAll("Mesh.LodBias")[0]->SetFromText("0.5");
    FindAll("Mesh.LodFade")[0]->SetFromText("0");
    EXPECT_EQ(g_meshLodBias, 0.5f);
    EXPECT_EQ(lodBias->GetValue(), 1.0f);
    EXPECT_TRUE(lodFade->GetValue());
}

TEST_F(ThreeDSettingsTest, ALaunchArgumentStaysWhenNothingIsStored)
{
    // The first entry is the program's name; the argument has the form of a dash, the tweakable's
    // name, an equals sign and the value.
    const char* argv[] = {"tollbeck", "-Mesh.LodBias=0.8"};
    ApplyCommandLineTweakables(2, argv);
    // With no stored bias, loading must not push the setting's default of 1.0 over the 0.8 from
    // the launch argument.
    Load("");
    EXPECT_FLOAT_EQ(g_meshLodBias, 0.8f);
    // The overrides outlive this test, so they are emptied to keep 0.8 out of later ones.
    GetTweakableOverrides().clear();
}

TEST(ThreeDRegistryStartUpTest, AGamesContextKeepsOneRegistryUntilItsTeardown)
{
    ContextOwner owner;
    Create3DRegistry(owner);
    Vlm3DRegistry* registry = owner.threeDRegistry;
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(Get3DRegistry(), registry);
    // A second call with an owner that already holds a registry must keep it, since the pointer
    // saved above is compared next.
    Create3DRegistry(owner);
    EXPECT_EQ(owner.threeDRegistry, registry);
    Destroy3DRegistry(owner);
    EXPECT_EQ(owner.threeDRegistry, nullptr);
    EXPECT_EQ(Get3DRegistry(), nullptr);
}

TEST(ThreeDRegistryStartUpTest, GameRegistriesMakeAndFreeTheInstanceRegistryAndParticleSystem)
{
    ContextOwner owner;
    // Creating the game registries may name the shared dummy type, so its name is saved here and
    // put back at the end.
    const CString dummyName = GetDummy3DType().name;
    CreateGameRegistries(owner);
    ASSERT_NE(owner.entityRegistry, nullptr);
    EXPECT_EQ(g_entityRegistry, owner.entityRegistry);
    // Saved before the second creation call, so that each can be compared with what the owner
    // holds afterwards.
    EntityRegistry* entities = g_entityRegistry;
    AnimationInstanceRegistry* instances = owner.animationInstanceRegistry;
    VlmParticleSystem* particles = owner.particleSystem;
    ASSERT_NE(instances, nullptr);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(GetAnimationInstanceRegistry(), instances);
    EXPECT_EQ(GetParticleSystem(), particles);
    // Made once while held.
    CreateGameRegistries(owner);
    EXPECT_EQ(owner.animationInstanceRegistry, instances);
    EXPECT_EQ(owner.particleSystem, particles);
    EXPECT_EQ(owner.entityRegistry, entities);
    // Gives the teardown lists that are not empty. The test keeps no pointers to these two objects
    // and does not delete them itself.
    particles->instances.Add(new SParticleInstance);
    particles->effects.Add(new SParticleEffect);
    DestroyGameRegistries(owner);
    EXPECT_EQ(owner.animationInstanceRegistry, nullptr);
    EXPECT_EQ(owner.particleSystem, nullptr);
    EXPECT_EQ(owner.animationSystem, nullptr);
    // Both the owner's pointers and the global accessors must be null, or later code could reach a
    // destroyed object.
    EXPECT_EQ(GetAnimationInstanceRegistry(), nullptr);
    EXPECT_EQ(GetParticleSystem(), nullptr);
    EXPECT_EQ(owner.entityRegistry, nullptr);
    EXPECT_EQ(g_entityRegistry, nullptr);
    GetDummy3DType().name = dummyName;
}
