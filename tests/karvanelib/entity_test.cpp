// Entity types, the entity registry and entity instances built from code-built types: the random
// draw, child-set choice, attaching, transforms, submission, destruction, animations and events.
#include "karvanelib/graphics/vlm_entity.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_core/vlm_random.h"
#include "vlm_graphics/vlm_animation_instances.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"
#include "vlm_graphics/vlm_particle_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Objects that write "made N", "stamped N" and "gone N" into a shared log.
std::vector<std::string> g_objectLog;

// Reports no bounding box, and the tests still expect it to be submitted. The destructor writes to
// the log too, which lets a test compare the order in which a tree is taken apart.
class CRecordingObject : public CVlm3DObject
{
public:
    CRecordingObject(CVlm3DType* type, int id) : CVlm3DObject(type), id(id) {}
    ~CRecordingObject() override { g_objectLog.push_back("gone " + std::to_string(id)); }
    bool ComputeBoundingBox(SAabb&) override { return false; }
    void Submit(int, const CCamera&) override { g_objectLog.push_back("submitted " + std::to_string(id)); }
    void OnFrameStamped() override { g_objectLog.push_back("stamped " + std::to_string(id)); }
    int id;
};

// Gives its own id to the objects it creates and passes them a pointer to itself, so it has to
// live longer than they do. The fixture ensures this by destroying instances in TearDown, before
// its members go.
class CRecordingType : public CVlm3DType
{
public:
    explicit CRecordingType(int id) : CVlm3DType(0), id(id) {}
    CVlm3DObject* CreateObject() override { return new CRecordingObject(this, id); }
    int id;
};

// Release only counts and deletes nothing, so a listener can live on a test's stack. Values are
// cut to whole numbers when recorded, so tests use whole values.
class CRecordingListener : public IEntityListenerObject
{
public:
    bool Stop(bool) override
    {
        ++stops;
        return true;
    }
    void Release() override { ++releases; }
    void SetVariable(const char* name, float value) override
    {
        told.push_back(std::string(name) + "=" + std::to_string(int(value)));
    }
    int stops = 0;
    int releases = 0;
    std::vector<std::string> told;
};

// Computes the hash independently of the entity code, over the characters without the terminating
// zero, so that expected name hashes do not come from the code under test.
uint32_t Hash(const char* name)
{
    return MurmurHash3(name, int(std::strlen(name)));
}

// The process's registry, an animation system and an animation-instance registry.
class EntityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_objectLog.clear();
        // Saved before the registry is created, because creating the first registry overwrites
        // this name.
        m_dummyName = GetDummy3DType().name;
        registry = CreateEntityRegistry();
        // Holds only if no registry is left from an earlier test; the global pointer is taken by
        // the first one alone.
        ASSERT_EQ(g_entityRegistry, registry);
    }
    void TearDown() override
    {
        for (EntityInstanceENTITY* node : m_instances)
        {
            // Destroying takes the node out of the lists that hold it but does not free it, so the
            // delete has to follow. Both happen before the registry goes, since its root lists
            // refer to the nodes.
            DestroyEntityInstance(node);
            delete node;
        }
        DestroyEntityRegistry(registry);
        GetDummy3DType().name = m_dummyName;
        delete m_animations;
        // The designation is cleared before the delete, so that nothing keeps pointing at the
        // deleted system.
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
    }

    EntityType* Type(const char* name, CVlm3DType* objectType = nullptr)
    {
        // AddType returns null for a name already in use and the result is used unchecked, so
        // names must be unique within a test. An instance of a type without an object type still
        // gets a main object with a transform.
        EntityType* type = registry->AddType(name);
        type->objectType = objectType;
        return type;
    }
    CRecordingType* Recording(int id)
    {
        // The vector holds pointers, so growing it moves those and not the types; addresses given
        // out earlier stay valid.
        m_types.push_back(std::make_unique<CRecordingType>(id));
        return m_types.back().get();
    }
    // Destroyed with the fixture.
    EntityInstanceENTITY* Make(EntityType* type)
    {
        EntityInstanceENTITY* node = CreateEntityInstance(type);
        // A failed creation is passed on to the caller but not remembered, so TearDown never meets
        // a null node.
        if (node)
            m_instances.push_back(node);
        return node;
    }
    // For nodes that a test destroys itself: without this TearDown would destroy and delete them a
    // second time. A node that was never recorded passes through unchanged.
    EntityInstanceENTITY* Release(EntityInstanceENTITY* node)
    {
        std::erase(m_instances, node);
        return node;
    }
    // A child set of one variant per type, with those weights.
    static void AddChildSet(EntityType* type, const std::vector<EntityType*>& children,
                            const std::vector<int32_t>& weights, int32_t total, const char* attachPoint = "")
    {
        SEntityChildSet set;
        for (EntityType* child : children)
        {
            SEntityVariant variant;
            variant.name = child ? child->name : CString();
            variant.children.push_back({attachPoint, child, 0});
            set.variants.push_back(variant);
        }
        // The total is handed in separately and not summed here, so a test can give a set a total
        // without any weights.
        set.weights = weights;
        set.totalWeight = total;
        type->childSets.push_back(set);
    }
    // The first random state from which the registry's draw has that remainder.
    static uint32_t StateGiving(uint32_t remainder, uint32_t modulus)
    {
        // Tries states upwards from 0 and ends only when one fits, so the remainder must be below
        // the modulus. A temporary registry does the drawing, which leaves the state of the one
        // under test untouched.
        for (uint32_t state = 0;; ++state)
        {
            EntityRegistry probe;
            probe.SetRandomState(state);
            if (probe.RandomDraw() % modulus == remainder)
                return state;
        }
    }
    static SEntityAnimation Animation(uint32_t id, int32_t weight = 0, const char* name = "anim")
    {
        SEntityAnimation animation;
        animation.id = id;
        animation.defaultWeight = weight;
        animation.name = name;
        return animation;
    }

    EntityRegistry* registry = nullptr;
    // Created while the fixture is constructed, so it exists before SetUp runs.
    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
    AnimationInstanceRegistry* m_animations = new AnimationInstanceRegistry;
    std::vector<std::unique_ptr<CRecordingType>> m_types;
    // Plain pointers that the fixture has to destroy and delete, unless a node is taken out with
    // Release.
    std::vector<EntityInstanceENTITY*> m_instances;
    // The first registry names the process's dummy type; the name goes back for the other tests.
    CString m_dummyName;
};

} // namespace

TEST_F(EntityTest, TheRegistryFindsOnlyWhatWasAddedAndDrawsFromItsState)
{
    CLogCapture log;
    EXPECT_EQ(FindEntityType(registry, "anything"), nullptr);
    EXPECT_EQ(FindEntityType(registry, ""), nullptr);
    EXPECT_EQ(CreateEntityInstanceByTypeName(registry, "anything"), nullptr);
    EXPECT_EQ(CreateEntityInstanceByTypeName(nullptr, "anything"), nullptr);
    // Failed lookups are silent, and a null registry is accepted as well. Only adding a name twice
    // logs an error, and it leaves the first type in place.
    EXPECT_TRUE(log.GetMessages().empty());

    EntityType* a = Type("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FindEntityType(registry, "a"), a);
    EXPECT_EQ(registry->AddType("a"), nullptr);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "a"), 1);
    EXPECT_EQ(registry->types.size(), 1u);

    registry->SetRandomState(0);
    // These fixed numbers pin the generator itself. Changing it would alter the weighted choices
    // that follow from a given state. The float below is the same draw scaled down: 252936230 /
    // 2^30 is about 0.235565.
    EXPECT_EQ(registry->RandomDraw(), 252936230u);
    EXPECT_EQ(registry->GetRandomState(), 505908858u);
    registry->SetRandomState(0);
    EXPECT_FLOAT_EQ(registry->RandomFloat01(), 0.23556522f);
}

TEST_F(EntityTest, OnlyTheFirstRegistryBecomesGlobalAndNamesTheDummyType)
{
    EXPECT_EQ(GetDummy3DType().name, "dummyType");
    // Renamed first, because otherwise a second registry writing the same name again would go
    // unnoticed.
    GetDummy3DType().name = "renamed";
    EntityRegistry* second = CreateEntityRegistry();
    EXPECT_EQ(g_entityRegistry, registry);
    EXPECT_EQ(GetDummy3DType().name, "renamed");
    DestroyEntityRegistry(second);
    EXPECT_EQ(g_entityRegistry, registry);
    GetDummy3DType().name = "dummyType";
}

TEST_F(EntityTest, ChildSetsChooseByWeightAndDrawEvenWithoutWeights)
{
    EntityType* first = Type("first");
    EntityType* second = Type("second");
    EntityType* third = Type("third");
    EntityType* parent = Type("parent");
    AddChildSet(parent, {first, second, third}, {3, 0, 7}, 10);
    // The remainder is counted down through the weights 3, 0 and 7: 0 to 2 fall on the first
    // variant, 3 to 9 on the third. At 3 the first weight is used up and the zero weight is passed
    // over, so the second variant is never chosen.
    for (uint32_t remainder = 0; remainder < 10; ++remainder)
    {
        registry->SetRandomState(StateGiving(remainder, 10));
        EntityInstanceENTITY* node = Make(parent);
        ASSERT_EQ(node->children.size(), 1u) << remainder;
        EXPECT_EQ(node->children[0]->type, remainder < 3 ? first : third) << remainder;
        // The variant's name names the child.
        EXPECT_EQ(node->children[0]->nameHash, Hash(remainder < 3 ? "first" : "third"));
    }

    // Two instances one after the other draw different numbers.
    registry->SetRandomState(1234);
    Make(parent);
    const uint32_t afterOne = registry->GetRandomState();
    Make(parent);
    EntityRegistry replay;
    replay.SetRandomState(1234);
    // A braced list is evaluated from left to right, so the first element is certainly the first
    // draw.
    const uint32_t draws[2] = {replay.RandomDraw(), replay.RandomDraw()};
    EXPECT_NE(draws[0], draws[1]);
    EXPECT_EQ(replay.GetRandomState(), registry->GetRandomState());
    EXPECT_NE(afterOne, registry->GetRandomState());

    EntityType* empty = Type("empty");
    AddChildSet(empty, {}, {}, 10);
    registry->SetRandomState(99);
    // The draw takes place although there is nothing to choose. Skipping it for empty sets would
    // shift each later draw from the same state and with it the choices made afterwards.
    EXPECT_TRUE(Make(empty)->children.empty());
    replay.SetRandomState(99);
    replay.RandomDraw();
    EXPECT_EQ(registry->GetRandomState(), replay.GetRandomState());
}

TEST_F(EntityTest, RootsEnterTheListsOfTheirMaskBitsAndReattachingChangesNothing)
{
    EntityType* type = Type("t");
    EntityInstanceENTITY* root = Make(type);
    ASSERT_GE(registry->rootLists.size(), 1u);
    EXPECT_EQ(registry->rootLists[0], std::vector<EntityInstanceENTITY*>{root});

    // The mask 0b101 has bits 0 and 2 set, so the node enters lists 0 and 2. List 1 is created on
    // the way and stays empty. The node was not made through the fixture, so the test destroys it
    // itself.
    EntityInstanceENTITY* masked =
        Release(BuildEntityInstance(type, nullptr, 0b101, 0, false, nullptr, nullptr, false));
    ASSERT_EQ(registry->rootLists.size(), 3u);
    EXPECT_EQ(registry->rootLists[0].size(), 2u);
    EXPECT_TRUE(registry->rootLists[1].empty());
    EXPECT_EQ(registry->rootLists[2], std::vector<EntityInstanceENTITY*>{masked});

    // Attached, it leaves every root list and takes the parent's mask; again to the same parent,
    // nothing moves.
    AttachToEntity(masked, root, true, nullptr, false);
    EXPECT_EQ(masked->slotMask, 0u);
    EXPECT_TRUE(registry->rootLists[2].empty());
    EXPECT_EQ(root->attachments, std::vector<EntityInstanceENTITY*>{masked});
    // The flag now asks for the children instead of the attachments. Since the parent is the same,
    // the call must return early and leave the node where it is.
    AttachToEntity(masked, root, false, nullptr, false);
    EXPECT_EQ(root->attachments, std::vector<EntityInstanceENTITY*>{masked});
    EXPECT_TRUE(root->children.empty());

    // A destroyed node has to remove itself from its parent's list, or the parent would later
    // destroy it again.
    DestroyEntityInstance(masked);
    delete masked;
    EXPECT_TRUE(root->attachments.empty());
    EXPECT_EQ(registry->rootLists[0], std::vector<EntityInstanceENTITY*>{root});
}

// A mesh parent with locator "hand" on joint 2 and joints "joint0" to "joint2".
class EntityMeshTest : public EntityTest
{
protected:
    // The joints form a chain, each one unit along x from its parent. The locator sits on the last
    // joint, and its name is also used for an attach point in the first test below, so that the
    // order of the search can be told apart.
    EntityMeshTest()
        : m_skeleton({SJointRow(), SJointRow{0, CVector3f(1, 0, 0)}, SJointRow{1, CVector3f(1, 0, 0)}}),
          m_walk(3, 2, 0.5, 1.0, "walk")
    {
        m_walk.KeyTranslation(1, {CVector3f(1, 0, 0), CVector3f(1, 2, 0)});
        m_walk.Build();
        STestMeshDesc desc;
        desc.name = "body";
        desc.skeleton = m_skeleton.Get();
        desc.animations = {{"walk", 7, m_walk.Get(), false}};
        SMeshLocator locator;
        locator.name = "hand";
        SetIdentityMatrix(locator.local);
        locator.jointIndex = 2;
        desc.locators = {locator};
        m_mesh = MakeTestMeshType(desc);
    }

    CTestSkeleton m_skeleton;
    CTestAnimation m_walk;
    // Declared last and so destroyed first, while the skeleton and the animation handed to it
    // still exist.
    std::unique_ptr<CVlmMeshType> m_mesh;
};

TEST_F(EntityMeshTest, AttachPointsComeFromTheTypeThenALocatorThenAJoint)
{
    CLogCapture log;
    EntityType* parent = Type("parent", m_mesh.get());
    SEntityAttachPoint point;
    point.name = "hand";
    SetIdentityMatrix(point.matrix);
    // Two points share one name, and the later one wins. Its translation of 5 in row 3 shows in
    // the child's transform which of them was used.
    parent->attachPoints = {point, point};
    parent->attachPoints[1].matrix.m[3][0] = 5.0f;
    EntityType* child = Type("child");
    struct Case
    {
        const char* name;
        int32_t kind;
        int32_t index;
    };
    // One set per name, each with a single variant of weight 1 out of 1, so all three children are
    // built whatever is drawn, in the order of the sets.
    for (const Case& c : {Case{"hand", EntityInstanceENTITY::kAttachPoint, 1},
                          Case{"joint1", EntityInstanceENTITY::kAttachJoint, 1},
                          Case{"nowhere", EntityInstanceENTITY::kAttachNone, -1}})
    {
        AddChildSet(parent, {child}, {1}, 1, c.name);
    }
    EntityInstanceENTITY* node = Make(parent);
    ASSERT_EQ(node->children.size(), 3u);
    EXPECT_EQ(node->children[0]->attachKind, EntityInstanceENTITY::kAttachPoint);
    EXPECT_EQ(node->children[0]->attachIndex, 1);
    EXPECT_EQ(node->children[1]->attachKind, EntityInstanceENTITY::kAttachJoint);
    EXPECT_EQ(node->children[1]->attachIndex, 1);
    EXPECT_EQ(node->children[2]->attachKind, EntityInstanceENTITY::kAttachNone);
    // A name that is found nowhere is logged once, but the child is still created. It stays
    // unattached and takes the parent's own transform.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "parent has no attach point named nowhere"), 1);
    // The attach point's frame is its matrix on the main object; the missing one sits at the object.
    EXPECT_FLOAT_EQ(node->children[0]->mainObject->transform.m[3][0], 5.0f);
    EXPECT_EQ(node->children[2]->mainObject->transform, node->mainObject->transform);

    // Without the type's own, the mesh's locator answers.
    parent->attachPoints.clear();
    EntityInstanceENTITY* bare = Make(parent);
    EXPECT_EQ(bare->children[0]->attachKind, EntityInstanceENTITY::kAttachLocator);
    EXPECT_EQ(bare->children[0]->attachIndex, 0);
}

TEST_F(EntityMeshTest, FollowMeshSkinsTheChildWithTheParentsMesh)
{
    EntityType* parent = Type("parent", m_mesh.get());
    EntityType* child = Type("child", m_mesh.get());
    AddChildSet(parent, {child}, {1}, 1, "hand");
    // Changed on the type before the instance is built, since the flag is read during building. It
    // wins over the attach point "hand": the child takes the pose of the parent's mesh and is
    // attached to no point.
    parent->childSets[0].variants[0].children[0].followMesh = 1;
    EntityInstanceENTITY* node = Make(parent);
    ASSERT_EQ(node->children.size(), 1u);
    auto* childMesh = static_cast<CVlmMeshObject*>(node->children[0]->mainObject);
    EXPECT_EQ(childMesh->skeletonSource, node->mainObject);
    EXPECT_EQ(node->children[0]->attachKind, EntityInstanceENTITY::kAttachNone);
}

TEST_F(EntityTest, WorldIsLocalTimesParentWithTheTypeScaleOnTheAxes)
{
    EntityType* parent = Type("parent");
    EntityType* child = Type("child");
    parent->scale = 2.0f;
    AddChildSet(parent, {child}, {1}, 1);
    EntityInstanceENTITY* node = Make(parent);
    node->localMatrix.m[3][0] = 1.0f;
    EntityInstanceENTITY* kid = node->children[0];
    kid->localMatrix.m[3][1] = 3.0f;
    SMatrix4x4 identity;
    SetIdentityMatrix(identity);
    // Row 3 holds the translation. The type scale of 2 affects the axes but not the node's own
    // offset, so the parent stays at x = 1. The child's offset passes through those axes: y = 3 *
    // 2 = 6, and x = 1 comes from the parent.
    UpdateEntityTransforms(node, identity);
    const SMatrix4x4& world = node->mainObject->transform;
    EXPECT_FLOAT_EQ(world.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(world.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(world.m[3][3], 1.0f);
    // The child's point (0, 3, 0) goes through the parent's scaled axes.
    EXPECT_FLOAT_EQ(kid->mainObject->transform.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(kid->mainObject->transform.m[3][1], 6.0f);
    // Moving an object makes its old bounding box wrong, so the update has to mark it.
    EXPECT_TRUE(kid->mainObject->flags & CVlm3DObject::kFlagBoxStale);
}

TEST_F(EntityTest, SubmissionStampsChildrenOncePerFrameAndListsParticleObjects)
{
    EntityType* parent = Type("parent", Recording(1));
    EntityType* child = Type("child", Recording(2));
    AddChildSet(parent, {child}, {1}, 1);
    CVlmParticleType particles;
    particles.renderListIndex = 2;
    SEntityAnimation animation = Animation(4);
    SEntityEvent event;
    event.objectType = &particles;
    animation.eventsB.push_back(event);
    parent->animations.push_back(animation);
    EntityInstanceENTITY* node = Make(parent);
    SetEntityAnimationById(node, 4, nullptr);
    ASSERT_EQ(node->attachedObjects.size(), 1u);

    // Drops whatever building wrote, so that the comparison covers only the two submissions.
    g_objectLog.clear();
    CCamera camera;
    // A new frame number makes the child's stamp outdated. The first submission renews it and the
    // second finds it current, so "stamped 2" appears once while the submissions appear twice.
    ++g_vlm3DFrameNumber;
    SubmitEntityInstance(node, 1, camera);
    SubmitEntityInstance(node, 1, camera);
    EXPECT_EQ(g_objectLog, (std::vector<std::string>{"submitted 1", "stamped 2", "submitted 2", "submitted 1",
                                                     "submitted 2"}));
    CVlmArray<SParticleListEntry>& list = GetParticleList(1);
    // The type's list index is 2, so the array must have grown to at least three entries. Two
    // submissions list the same object twice.
    ASSERT_GE(list.GetSize(), 3);
    ASSERT_EQ(list[2].objects.GetSize(), 2);
    EXPECT_EQ(list[2].objects[0], node->attachedObjects[0]->object);
    EXPECT_TRUE(static_cast<CVlmParticleObject*>(node->attachedObjects[0]->object)->instance->submitted);
    // The lists are shared by the whole process and would otherwise keep pointers to objects that
    // TearDown deletes.
    ClearParticleLists(1);
}

TEST_F(EntityTest, DestroyingGoesChildrenThenAttachmentsLastFirstAndHandsObjectsUp)
{
    EntityType* root = Type("root", Recording(0));
    EntityType* mid = Type("mid", Recording(1));
    AddChildSet(root, {mid}, {1}, 1);
    EntityInstanceENTITY* node = Make(root);
    EntityInstanceENTITY* midNode = node->children[0];
    // These two are built as children and the next two, with the flag set, as attachments. Both
    // lists are taken apart from the back, which gives 3, 2, then 5, 4, and the node's own object
    // 1 comes last.
    for (int id : {2, 3})
        BuildEntityInstance(Type(("c" + std::to_string(id)).c_str(), Recording(id)), midNode, 0, 0, false,
                            nullptr, nullptr, false);
    // Lasting attachments: a stop would take the others first.
    for (int id : {4, 5})
        BuildEntityInstance(Type(("a" + std::to_string(id)).c_str(), Recording(id)), midNode, 0, 0, true,
                            nullptr, nullptr, false)
            ->lifetime = 1.0f;
    // An object of mid's animation, kept, so that it is handed to the root.
    CVlmParticleType particles;
    SEntityAnimation animation = Animation(1);
    SEntityEvent event;
    event.objectType = &particles;
    animation.eventsB.push_back(event);
    mid->animations.push_back(animation);
    SetEntityAnimationById(midNode, 1, nullptr);
    // The same pointer must turn up at the root after the destruction, marked inactive: the object
    // changes its owner and is not copied or deleted.
    SEntityAttachedObject* handed = midNode->attachedObjects[0];

    g_objectLog.clear();
    DestroyEntityInstance(midNode);
    delete midNode;
    EXPECT_EQ(g_objectLog, (std::vector<std::string>{"gone 3", "gone 2", "gone 5", "gone 4", "gone 1"}));
    EXPECT_TRUE(node->children.empty());
    ASSERT_EQ(node->attachedObjects, std::vector<SEntityAttachedObject*>{handed});
    EXPECT_EQ(handed->active, 0);
}

TEST_F(EntityTest, ATypeThatHoldsItselfBuildsOnceWithOneError)
{
    CLogCapture log;
    EntityType* self = Type("self");
    AddChildSet(self, {self}, {1}, 1);
    EntityInstanceENTITY* node = Make(self);
    // The outer instance is built and the inner one refused, with an error that names the type. In
    // the longer cycle, ping holds pong, and the refusal comes where pong would build ping again.
    EXPECT_TRUE(node->children.empty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "self"), 1);

    EntityType* a = Type("ping");
    EntityType* b = Type("pong");
    AddChildSet(a, {b}, {1}, 1);
    AddChildSet(b, {a}, {1}, 1);
    EntityInstanceENTITY* cycle = Make(a);
    ASSERT_EQ(cycle->children.size(), 1u);
    EXPECT_TRUE(cycle->children[0]->children.empty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "ping"), 1);

    // A default animation that spawns its own type.
    EntityType* spawner = Type("spawner");
    SEntityAnimation animation = Animation(1);
    SEntityEvent event;
    event.childType = spawner;
    event.asChild = 1;
    animation.eventsB.push_back(event);
    spawner->animations.push_back(animation);
    // The default animation starts while the instance is still being created, so the spawn falls
    // within that time and is refused in the same way as a child set.
    spawner->defaultAnimation = 1;
    EXPECT_TRUE(Make(spawner)->children.empty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "spawner"), 1);
}

TEST_F(EntityTest, AlternativesFollowTheirWeightsAndThePreviousAnimation)
{
    EntityType* type = Type("t");
    for (int32_t weight : {1, 1, 2})
        type->animations.push_back(Animation(5, weight));
    type->animations.push_back(Animation(9));
    EntityInstanceENTITY* node = Make(type);
    // A fixed state makes the run repeatable. The third alternative has 2 of 4 parts of the
    // weight, so about 5000 of 10000 are expected. The allowed 500 either way are ten standard
    // deviations of 50.
    registry->SetRandomState(42);
    int third = 0;
    for (int i = 0; i < 10000; ++i)
    {
        SetEntityAnimationById(node, 5, nullptr);
        third += node->currentAnimation == &type->animations[2];
        // Without a current animation left over, each round chooses by the default weights alone.
        StopEntityAnimation(node, true);
    }
    EXPECT_GE(third, 4500);
    EXPECT_LE(third, 5500);

    // All weights 0: the draw modulo the run.
    for (int i = 0; i < 3; ++i)
        type->animations[size_t(i)].defaultWeight = 0;
    // With a total of 0 there is nothing to divide by, so the choice falls back to the draw modulo
    // the three alternatives, each equally likely.
    for (uint32_t remainder = 0; remainder < 3; ++remainder)
    {
        registry->SetRandomState(StateGiving(remainder, 3));
        SetEntityAnimationById(node, 5, nullptr);
        EXPECT_EQ(node->currentAnimation, &type->animations[remainder]);
    }

    // After animation 9, only the first alternative has weight.
    type->animations[0].weightOverrides = {{9, 1}};
    type->animations[1].weightOverrides = {{9, 0}};
    type->animations[2].weightOverrides = {{9, 0}};
    for (int i = 0; i < 20; ++i)
    {
        // Needed in each round: after the first pass the previous animation would otherwise be 5,
        // for which there is no override.
        SetEntityAnimationById(node, 9, nullptr);
        SetEntityAnimationById(node, 5, nullptr);
        EXPECT_EQ(node->currentAnimation, &type->animations[0]);
    }
}

TEST_F(EntityTest, SkipIfSameAndClearIfMissing)
{
    EntityType* parent = Type("parent");
    EntityType* child = Type("child");
    child->followParentAnimation = true;
    child->animations.push_back(Animation(3));
    AddChildSet(parent, {child}, {1}, 1);
    SEntityAnimation animation = Animation(3);
    SEntityEvent event;
    event.soundValue = 1;
    animation.eventsB.push_back(event);
    parent->animations.push_back(animation);
    EntityInstanceENTITY* node = Make(parent);

    SEntityAnimationOptions skip;
    skip.skipIfSame = 1;
    SetEntityAnimationById(node, 3, &skip);
    SetEntityAnimationById(node, 3, &skip);
    // The sound event serves as a counter of real starts. The second call finds the same animation
    // playing and must not run its events again.
    EXPECT_EQ(registry->soundEvents.size(), 1u);
    EXPECT_NE(node->children[0]->currentAnimation, nullptr);

    // An id no record has: nothing, unless the options clear.
    SetEntityAnimationById(node, 77, nullptr);
    // Without options an unknown id leaves the current animation running. With clearIfMissing the
    // same id stops it, and the child that follows its parent stops as well.
    EXPECT_NE(node->currentAnimation, nullptr);
    SEntityAnimationOptions clear;
    clear.clearIfMissing = 1;
    SetEntityAnimationById(node, 77, &clear);
    EXPECT_EQ(node->currentAnimation, nullptr);
    EXPECT_EQ(node->children[0]->currentAnimation, nullptr);
}

TEST_F(EntityTest, TheNodesOwnStoredOptionsCanBeGivenBackAndReachTheChildren)
{
    EntityType* parent = Type("parent");
    EntityType* child = Type("child");
    child->followParentAnimation = true;
    child->animations.push_back(Animation(3));
    AddChildSet(parent, {child}, {1}, 1);
    parent->animations.push_back(Animation(3));
    EntityInstanceENTITY* node = Make(parent);
    EntityInstanceENTITY* kid = node->children[0];

    SEntityAnimationOptions options;
    options.flags = SEntityAnimationOptions::kUseStartTime;
    options.startTime = 0.25f;
    options.clearIfMissing = 1;
    // An id the parent has, then one it lacks, which the options clear.
    struct Case
    {
        uint32_t id;
        bool playing;
    };
    for (const Case c : {Case{3, true}, Case{77, false}})
    {
        SetEntityAnimationById(node, 3, &options);
        ASSERT_NE(node->animationOptions, nullptr);
        // The argument points at the options stored in the node, which this same call replaces.
        // They have to be copied before the old ones are dropped, or the child would receive
        // values from freed memory.
        SetEntityAnimationById(node, c.id, node->animationOptions);
        EXPECT_EQ(node->currentAnimation != nullptr, c.playing) << c.id;
        EXPECT_EQ(kid->currentAnimation != nullptr, c.playing) << c.id;
        for (EntityInstanceENTITY* held : {node, kid})
        {
            ASSERT_NE(held->animationOptions, nullptr) << c.id;
            // Exact comparison is right here: 0.25 has an exact float value and is only copied,
            // never computed with.
            EXPECT_EQ(held->animationOptions->startTime, 0.25f) << c.id;
            EXPECT_EQ(held->animationOptions->clearIfMissing, 1) << c.id;
        }
    }
}

TEST_F(EntityTest, PropagationTakesTheChildsPairElseTheDefaultElseTheId)
{
    EntityType* parent = Type("parent");
    EntityType* child = Type("child");
    child->followParentAnimation = true;
    for (uint32_t id : {1u, 2u, 3u})
        child->animations.push_back(Animation(id));
    SEntityChildSet set;
    SEntityVariant named{"named", {{"", child, 0}, {"", child, 0}}};
    set.variants = {named};
    set.weights = {1};
    set.totalWeight = 1;
    parent->childSets.push_back(set);
    EntityInstanceENTITY* node = Make(parent);
    EntityInstanceENTITY* kid = node->children[0];

    struct Case
    {
        std::vector<SEntityChildAnimation> pairs;
        uint32_t expected;
    };
    // Each pair holds a child's name hash and an animation id, and hash 0 marks the default. The
    // exact name wins even when the default stands before it, giving 3. Without a match the
    // default gives 2, and without a default the parent's own id 1 is used.
    for (const Case& c : {Case{{{0, 2}, {Hash("named"), 3}}, 3}, Case{{{Hash("other"), 3}, {0, 2}}, 2},
                          Case{{{Hash("other"), 3}}, 1}})
    {
        parent->animations = {Animation(1)};
        parent->animations[0].childAnimations = c.pairs;
        SetEntityAnimationById(node, 1, nullptr);
        ASSERT_NE(kid->currentAnimation, nullptr);
        EXPECT_EQ(kid->currentAnimation->id, c.expected);
    }
}

TEST_F(EntityMeshTest, TheMeshAnimationTakesTheOptionsAndAMissingOneIsLogged)
{
    CLogCapture log;
    EntityType* type = Type("t", m_mesh.get());
    type->animationSpeed = 2.0f;
    SEntityAnimation walk = Animation(1, 0, "walk");
    walk.meshAnimationId = 7;
    walk.speed = 3.0;
    walk.randomStart = 0.5f;
    SEntityAnimation missing = Animation(2, 0, "walk");
    missing.meshAnimationId = 99;
    SEntityEvent event;
    event.variableName = "ran";
    event.variableValue = 1.0f;
    missing.eventsB.push_back(event);
    type->animations = {walk, missing};
    EntityInstanceENTITY* node = Make(type);
    auto* mesh = static_cast<CVlmMeshObject*>(node->mainObject);

    SEntityAnimationOptions options;
    options.flags = SEntityAnimationOptions::kUseSpeed;
    options.speed = 1.5f;
    registry->SetRandomState(5);
    EntityRegistry replay;
    replay.SetRandomState(5);
    SetEntityAnimationById(node, 1, &options);
    // The options' speed takes the place of the record's, while the type's factor stays: 2 * 1.5 =
    // 3. Without the speed flag, further down, it is 2 * 3 = 6.
    EXPECT_DOUBLE_EQ(mesh->animationState->current.speed, 3.0);
    // The record's random start draws from the registry.
    EXPECT_FLOAT_EQ(float(node->animationTime), replay.RandomFloat01() * 0.5f);

    // The options' random start draws from the core's generator.
    options.flags = SEntityAnimationOptions::kUseRandomStart | SEntityAnimationOptions::kUseStartTime;
    options.startTime = 1.0f;
    options.randomStart = 0.25f;
    SetRandomFloatState(17);
    uint32_t core = 17;
    SetEntityAnimationById(node, 1, &options);
    // The options' start replaces the record's instead of adding to it: 1 plus at most 0.25. The
    // local state replays the core's generator from the same 17, which keeps the registry's draws
    // out of the result.
    EXPECT_FLOAT_EQ(float(node->animationTime), 1.0f + RandomFloat(core) * 0.25f);
    EXPECT_DOUBLE_EQ(mesh->animationState->current.speed, 6.0);

    SetEntityAnimationById(node, 2, nullptr);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR,
                        "Setting animation failed for mesh \"body\". Could not find animation: \"walk\""),
              1);
    // The mesh is searched by id, so 99 fails although it has an animation with the record's name.
    // The entity's own animation still becomes current and its events still run, as the variable
    // shows.
    EXPECT_EQ(node->currentAnimation, &type->animations[1]);
    ASSERT_EQ(node->variables.size(), 1u);
    EXPECT_EQ(node->variables[0].name, "ran");
}

TEST_F(EntityTest, EventsSetVariablesListenAttachSpawnAndQueueSounds)
{
    EntityType* type = Type("t");
    type->animationSpeed = 2.0f;
    EntityType* spawned = Type("spawned");
    SCurveAnimation* curve = new SCurveAnimation;
    curve->registry = m_animations;
    m_animations->animations.Add(curve);
    CVlmParticleType particles;
    int listenerValue = 0;
    SEntityAnimation animation = Animation(1);
    SEntityEvent variable;
    variable.variableName = "v";
    variable.variableValue = 4.0f;
    SEntityEvent listener;
    listener.listener = &listenerValue;
    SEntityEvent withObject;
    withObject.objectType = &particles;
    withObject.animation = curve;
    SEntityEvent animationOnly;
    animationOnly.animation = curve;
    SEntityEvent spawn;
    spawn.childType = spawned;
    spawn.childName = "kid";
    spawn.fadeTime = 0.5f;
    spawn.childLifetime = 3.0f;
    spawn.soundName = "boom";
    spawn.soundValue = 8;
    // The events run in this order. The variable comes before the listener, so the listener must
    // receive a copy of what is already set when it is added.
    animation.eventsB = {variable, listener, withObject, animationOnly, spawn};
    type->animations.push_back(animation);
    EntityInstanceENTITY* node = Make(type);
    // Set before the animation starts, because the animation instances take over the value when
    // they are created.
    node->ownerValue = 21;
    SetEntityAnimationById(node, 1, nullptr);

    ASSERT_EQ(node->listeners.size(), 1u);
    EXPECT_EQ(node->listeners[0].value, &listenerValue);
    ASSERT_EQ(node->listeners[0].variables.size(), 1u);
    EXPECT_FLOAT_EQ(node->listeners[0].variables[0].value, 4.0f);

    ASSERT_EQ(node->attachedObjects.size(), 2u);
    SEntityAttachedObject& object = *node->attachedObjects[0];
    ASSERT_NE(object.object, nullptr);
    ASSERT_NE(object.animationInstance, nullptr);
    EXPECT_EQ(object.animationInstance->resultMatrix, &object.object->transform);
    EXPECT_EQ(object.animationInstance->ownerValue, 21u);
    EXPECT_FLOAT_EQ(static_cast<CVlmParticleObject*>(object.object)->instance->speed, 2.0f);
    // An animation without an object has no transform to write to, so it gets a matrix of its own
    // as the place for its result.
    SEntityAttachedObject& buffered = *node->attachedObjects[1];
    EXPECT_EQ(buffered.object, nullptr);
    ASSERT_NE(buffered.matrixBuffer, nullptr);
    EXPECT_EQ(buffered.animationInstance->resultMatrix, buffered.matrixBuffer);
    EXPECT_EQ(*buffered.matrixBuffer, SMatrix4x4());
    EXPECT_EQ(m_animations->instances.GetSize(), 2);

    ASSERT_EQ(node->attachments.size(), 1u);
    EntityInstanceENTITY* kid = node->attachments[0];
    EXPECT_EQ(kid->nameHash, Hash("kid"));
    EXPECT_FLOAT_EQ(kid->fadeValue, 0.0f);
    EXPECT_FLOAT_EQ(kid->lifetime, 3.0f);
    EXPECT_DOUBLE_EQ(kid->speed, 2.0);
    ASSERT_EQ(node->fades.size(), 1u);
    EXPECT_EQ(node->fades[0].node, kid);
    // A positive time means fading in, starting from a value of 0; fading out is stored as a
    // negative time.
    EXPECT_FLOAT_EQ(node->fades[0].time, 0.5f);
    ASSERT_EQ(registry->soundEvents.size(), 1u);
    EXPECT_EQ(registry->soundEvents[0].name, "boom");
    EXPECT_EQ(registry->soundEvents[0].child, kid);

    // Replacing the named child, then spawning: no fade-in for the new one.
    type->animations[0].eventsB = {spawn};
    // The lifetime of 3 lets the child survive the stop of the previous animation, so it is still
    // there to be replaced. The two curve instances do end with that stop, which is why none are
    // left.
    type->animations[0].eventsB[0].replaceNameHash = Hash("kid");
    SetEntityAnimationById(node, 1, nullptr);
    EXPECT_EQ(m_animations->instances.GetSize(), 0);
    ASSERT_EQ(node->attachments.size(), 1u);
    EXPECT_NE(node->attachments[0], kid);
    EXPECT_FLOAT_EQ(node->attachments[0]->fadeValue, 1.0f);
}

TEST_F(EntityTest, RemovingByNameHashFadesOrDestroysTheLastMatch)
{
    EntityType* parent = Type("parent");
    EntityType* child = Type("child");
    SEntityChildSet set;
    set.variants = {SEntityVariant{"same", {{"", child, 0}, {"", child, 0}}}};
    set.weights = {1};
    set.totalWeight = 1;
    parent->childSets.push_back(set);
    EntityInstanceENTITY* node = Make(parent);
    EntityInstanceENTITY* first = node->children[0];
    EntityInstanceENTITY* last = node->children[1];

    EXPECT_FALSE(RemoveEntityByNameHash(node->children, Hash("other"), 0.0f, node));
    // Both children have the same name and the later one is taken. With a fade time it stays in
    // the list for now, and only the fade with the negative time records that it is leaving.
    EXPECT_TRUE(RemoveEntityByNameHash(node->children, Hash("same"), 0.75f, node));
    ASSERT_EQ(node->children.size(), 2u);
    ASSERT_EQ(node->fades.size(), 1u);
    EXPECT_EQ(node->fades[0].node, last);
    EXPECT_FLOAT_EQ(node->fades[0].time, -0.75f);

    // The search finds the fading child again, and a time of 0 destroys it at once. Its fade entry
    // must go with it, or it would point at a deleted node.
    EXPECT_TRUE(RemoveEntityByNameHash(node->children, Hash("same"), 0.0f, node));
    EXPECT_EQ(node->children, std::vector<EntityInstanceENTITY*>{first});
    EXPECT_TRUE(node->fades.empty());
}

TEST_F(EntityTest, AStopKeepsWhatWasMarkedToStayUnlessForced)
{
    EntityType* type = Type("t");
    EntityType* spawned = Type("spawned");
    CVlmParticleType particles;
    int value = 0;
    SEntityAnimation animation = Animation(1);
    SEntityEvent kept;
    kept.objectType = &particles;
    kept.keepObject = 1;
    SEntityEvent dropped;
    dropped.objectType = &particles;
    SEntityEvent persistent;
    persistent.listener = &value;
    persistent.listenerPersistent = 1;
    SEntityEvent passing;
    passing.listener = &value;
    SEntityEvent mortal;
    mortal.childType = spawned;
    // Differs from the previous event only in its lifetime, so that alone decides which of the two
    // spawned entities stays.
    SEntityEvent lasting = mortal;
    lasting.childLifetime = 2.0f;
    animation.eventsB = {kept, dropped, persistent, passing, mortal, lasting};
    type->animations.push_back(animation);
    EntityInstanceENTITY* node = Make(type);
    SetEntityAnimationById(node, 1, nullptr);
    CRecordingListener live;
    // Listeners follow the order of their events, so index 1 is the one that is not persistent. It
    // is stopped and released exactly once and then leaves the list.
    node->listeners[1].object = &live;
    ASSERT_EQ(node->attachedObjects.size(), 2u);
    ASSERT_EQ(node->attachments.size(), 2u);

    StopEntityAnimation(node, false);
    EXPECT_EQ(node->currentAnimation, nullptr);
    ASSERT_EQ(node->attachedObjects.size(), 1u);
    EXPECT_EQ(node->attachedObjects[0]->keepObject, 1);
    ASSERT_EQ(node->listeners.size(), 1u);
    EXPECT_TRUE(node->listeners[0].persistent);
    EXPECT_EQ(live.stops, 1);
    EXPECT_EQ(live.releases, 1);
    ASSERT_EQ(node->attachments.size(), 1u);
    EXPECT_FLOAT_EQ(node->attachments[0]->lifetime, 2.0f);

    // Force removes the kept object and the persistent listener as well, but not the spawned
    // entity: its lifetime governs when it ends, not the animation.
    StopEntityAnimation(node, true);
    EXPECT_TRUE(node->attachedObjects.empty());
    EXPECT_TRUE(node->listeners.empty());
    EXPECT_EQ(node->attachments.size(), 1u);
}

TEST_F(EntityTest, VariablesStaySortedAndOnlyAChangeTellsTheListeners)
{
    EntityType* type = Type("t");
    EntityInstanceENTITY* node = Make(type);
    CRecordingListener live;
    node->listeners.push_back({nullptr, {}, &live, false});
    SetEntityVariable(node, "m", 1.0f);
    SetEntityVariable(node, "a", 2.0f);
    SetEntityVariable(node, "z", 3.0f);
    // The value is unchanged, so no listener is told, and "m=1" appears only once in the record.
    // The later change of "a" from 2 to 5 is told and keeps its place at the front.
    SetEntityVariable(node, "m", 1.0f);
    SetEntityVariable(node, "a", 5.0f);
    ASSERT_EQ(node->variables.size(), 3u);
    EXPECT_EQ(node->variables[0].name, "a");
    EXPECT_EQ(node->variables[1].name, "m");
    EXPECT_EQ(node->variables[2].name, "z");
    EXPECT_EQ(live.told, (std::vector<std::string>{"m=1", "a=2", "z=3", "a=5"}));
    // The listener lives on this test's stack and is gone before TearDown destroys the node, so
    // the node must forget it first.
    node->listeners.clear();
}
