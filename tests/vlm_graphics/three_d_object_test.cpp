// 3D types read from script text, placed objects with their bounds and ray picks, the ray tests
// behind them and the 3D registry.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_graphics/vlm_3d_registry.h"
#include "vlm_graphics/vlm_dummy_3d_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

// Reads the statements into the type; the errors the block reader logged after them, one a line.
CString ReadType(const char* text, CVlmDummy3DType& type)
{
    // The capture has to exist before the block is read, or the messages would be missed. Script,
    // lexer and reader are each built on the one before, so they stay in this order.
    CLogCapture log;
    CScriptText script(text, "gfx/types.txt");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    type.ReadBlock(reader);
    // An empty result means that no error was logged. Messages on other channels are left out.
    CString errors;
    for (const CLogCapture::SMessage& message : log.GetMessages())
        if (message.channel == LOG_CHANNEL_ERROR)
            errors += message.text + "\n";
    return errors;
}

// A dummy of the size at the position, its transform scaled by the factor on every axis.
std::unique_ptr<CVlmDummy3DObject> MakeDummy(float size, const float (&position)[3], float scale = 1.0f)
{
    std::unique_ptr<CVlmDummy3DObject> object(
        static_cast<CVlmDummy3DObject*>(GetDummy3DType().CreateObject()));
    object->size = size;
    // Only the diagonal and row 3 are written; the rest keeps the identity a new object starts
    // with.
    for (int axis = 0; axis < 3; ++axis)
    {
        object->transform.m[axis][axis] = scale;
        object->transform.m[3][axis] = position[axis];
    }
    return object;
}

// An object with chosen bounds; the picks under test are the base class's.
class CFixedBoundsObject : public CVlm3DObject
{
public:
    CFixedBoundsObject() : CVlm3DObject(&GetDummy3DType()) {}
    bool ComputeBoundingBox(SAabb& out) override
    {
        // The bound is written even when the answer is false. A pick that ignored the answer would
        // then find a usable bound and hit, which the tests would notice.
        out = box;
        return hasBox;
    }
    bool ComputeBoundingSphere(SSphere& out) override
    {
        out = sphere;
        return hasSphere;
    }
    bool GetOrientedBoundingBox(SOrientedBox& out) override
    {
        out = oriented;
        return hasOriented;
    }
    void Submit(int, const CCamera&) override {}
    // Counts the calls, so a test can see whether StampFrame acted or did nothing.
    void OnFrameStamped() override { ++stamps; }

    // The three default bounds all span -1 to 1 along the axes, so a ray from z = -5 towards +z
    // enters any of them at distance 4.
    SAabb box{{-1, -1, -1}, {1, 1, 1}};
    SSphere sphere{{0, 0, 0}, 1.0f};
    SOrientedBox oriented{{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 1}};
    bool hasBox = true;
    bool hasSphere = true;
    bool hasOriented = true;
    int stamps = 0;
};

const float kUnitMinimum[3] = {-1, -1, -1};
const float kUnitMaximum[3] = {1, 1, 1};

} // namespace

TEST(ThreeDTypeTest, StatementsSetNameScaleAndSquaredCullDistance)
{
    CVlmDummy3DType type;
    EXPECT_EQ(ReadType("name = \"crate\"\nscale = 2.5\ncull_distance = 10\n", type), "");
    EXPECT_EQ(type.name, "crate");
    EXPECT_EQ(type.scale, 2.5f);
    // The statement gives a plain distance and the field holds its square, so 10 is stored as 100.
    EXPECT_EQ(type.cullDistanceSquared, 100.0f);
}

TEST(ThreeDTypeTest, BadStatementsAreRecordedAndLeaveTheFields)
{
    struct Case
    {
        const char* text;
        const char* error;
        // The scale expected after the error is 1, the value a new type starts with.
        float scale;
    };
    const Case cases[] = {
        {"scale = abc\n", "Malformed token", 1.0f},
        {"colour = 3\n", "Unexpected token", 1.0f},
    };
    for (const Case& c : cases)
    {
        CVlmDummy3DType type;
        const CString errors = ReadType(c.text, type);
        // The expected text is searched for within the errors, since a message may say more than
        // that.
        EXPECT_NE(errors.find(c.error), CString::npos) << c.text << errors;
        EXPECT_EQ(type.scale, c.scale) << c.text;
    }
    // An unconvertible cull distance is still squared: the field keeps its meaning.
    CVlmDummy3DType type;
    // Starts at 3 because 0 and 1 are their own squares and would not show whether the squaring
    // took place. The failed conversion leaves the 3, which becomes 9.
    type.cullDistanceSquared = 3.0f;
    EXPECT_NE(ReadType("cull_distance = far\n", type).find("Malformed token"), CString::npos);
    EXPECT_EQ(type.cullDistanceSquared, 9.0f);
}

TEST(ThreeDTypeTest, CopyFromTakesNameScaleAndCullDistanceOnly)
{
    CVlmDummy3DType source;
    source.name = "a";
    source.scale = 2.0f;
    source.cullDistanceSquared = 4.0f;
    // The list index and the kind are given values other than the defaults, so the checks below
    // would notice if they were copied.
    source.renderListIndex = 3;
    source.kind = kToken3DMesh;
    CVlmDummy3DType copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.name, "a");
    EXPECT_EQ(copy.scale, 2.0f);
    EXPECT_EQ(copy.cullDistanceSquared, 4.0f);
    EXPECT_EQ(copy.renderListIndex, 0);
    EXPECT_EQ(copy.kind, kToken3DNone);
}

// Objects are submitted every frame: each misconfigured type is named once, and a second one is
// named too.
TEST(ThreeDTypeTest, ATypeThatCannotEnterTheRenderListIsNamedOncePerType)
{
    CLogCapture log;
    CVlmDummy3DType first;
    first.name = "first";
    first.renderListIndex = -1;
    CVlmDummy3DType second;
    second.name = "second";
    second.renderListIndex = -1;
    CVlmDummy3DType fine;
    fine.name = "fine";
    // Three rounds stand for three frames, with a different camera index for each type.
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(CanEnterRenderList(first, 0));
        EXPECT_FALSE(CanEnterRenderList(second, 1));
        EXPECT_TRUE(CanEnterRenderList(fine, 2));
    }
    // A good type with a camera index one past the last is refused and named as well. That is
    // where the single message for "fine" comes from, as the rounds above accept it.
    EXPECT_FALSE(CanEnterRenderList(fine, kVlm3DCameraCount)) << "the camera index is checked too";
    for (const char* name : {"first", "second", "fine"})
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, (std::string("3D type \"") + name + "\" not drawn").c_str()),
                  1)
            << name;
}

TEST(RayTest, RayAgainstBoxGivesTheLineInterval)
{
    struct Case
    {
        float origin[3];
        float direction[3];
        bool hit;
        // Near and far are measured along the direction and can be negative. From z = -5 towards
        // +z the faces lie at 4 and 6; with the direction turned round they lie at -6 and -4,
        // still in rising order, and the line counts as a hit although the box is behind the
        // origin.
        float near;
        float far;
    };
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 1}, true, 4, 6},
        {{0, 0, -5}, {0, 0, -1}, true, -6, -4},
        {{2, 2, -5}, {0, 0, 1}, false, 0, 0},
        // Parallel to x: outside the box's y misses, strictly inside hits with the x interval.
        {{-5, 2, 0}, {1, 0, 0}, false, 0, 0},
        {{-5, 0.5f, 0.5f}, {1, 0, 0}, true, 4, 6},
    };
    for (const Case& c : cases)
    {
        // Values that no case produces, so a miss can be seen to leave both outputs unwritten.
        float near = 123.0f;
        float far = 456.0f;
        EXPECT_EQ(IntersectRayAabb(c.origin, c.direction, kUnitMinimum, kUnitMaximum, near, far), c.hit)
            << c.origin[0] << " " << c.origin[1];
        EXPECT_EQ(near, c.hit ? c.near : 123.0f);
        EXPECT_EQ(far, c.hit ? c.far : 456.0f);
    }
}

TEST(RayTest, RayAgainstSphereGivesTheEntryDistance)
{
    const float centre[3] = {0, 0, 0};
    struct Case
    {
        float origin[3];
        float direction[3];
        bool hit;
        float distance;
    };
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 1}, true, 4},
        // From inside: negative.
        {{0, 0, 0.5f}, {0, 0, 1}, true, -1.5f},
        // Wholly behind.
        {{0, 0, 5}, {0, 0, 1}, false, 7},
        {{3, 0, -5}, {0, 0, 1}, false, 7},
    };
    for (const Case& c : cases)
    {
        // Loaded with 7, which the missing cases expect to find unchanged. Unlike the box test, a
        // sphere wholly behind the origin is a miss. From inside at z = 0.5 the entry at z = -1
        // lies 1.5 behind, hence -1.5.
        float distance = 7.0f;
        EXPECT_EQ(IntersectRaySphere(c.origin, c.direction, centre, 1.0f, distance), c.hit) << c.origin[2];
        EXPECT_FLOAT_EQ(distance, c.distance) << c.origin[2];
    }
}

TEST(ThreeDObjectTest, ANewObjectIsIdentityUnstampedAndVisibleWithStaleBounds)
{
    CFixedBoundsObject object;
    SMatrix4x4 identity;
    EXPECT_EQ(object.transform, SetIdentityMatrix(identity));
    // The stamp starts at -1, so the first StampFrame acts; the second finds the current frame
    // number and does nothing.
    EXPECT_EQ(object.frameStamp, -1);
    EXPECT_EQ(object.flags, 7);
    EXPECT_EQ(object.type, &GetDummy3DType());
    // Stamped once per frame number: on the first visit and after the number moved on.
    object.StampFrame();
    object.StampFrame();
    EXPECT_EQ(object.stamps, 1);
    EXPECT_EQ(object.frameStamp, g_vlm3DFrameNumber);
    // The frame number is a global that stays raised after this test, so nothing here depends on
    // its absolute value.
    ++g_vlm3DFrameNumber;
    object.StampFrame();
    EXPECT_EQ(object.stamps, 2);
}

TEST(ThreeDObjectTest, PicksNeedTheBoundAheadOfTheOrigin)
{
    CFixedBoundsObject object;
    const float forward[3] = {0, 0, 1};
    const float backward[3] = {0, 0, -1};
    const float sideways[3] = {1, 0, 0};
    const float before[3] = {0, 0, -5};
    const float inside[3] = {0, 0, 0.5f};

    // What counts is the far end of the interval. Seen from z = -5 backwards it is -4 and the pick
    // fails; from inside at z = 0.5 backwards the interval is -0.5 to 1.5 and the pick succeeds.
    EXPECT_TRUE(object.Pick(before, forward));
    EXPECT_FALSE(object.Pick(before, backward));
    EXPECT_TRUE(object.Pick(inside, backward));

    // The base never measures the box distance, even on a hit.
    float distance = 9.0f;
    // True does not mean that the distance was set: a caller of the base class's PickDistance has
    // to give it a value beforehand.
    EXPECT_TRUE(object.PickDistance(before, forward, distance));
    EXPECT_EQ(distance, 9.0f);

    // The oriented box does report a distance, and from inside it is the negative one to the entry
    // point: -1 - 0.5 = -1.5.
    EXPECT_TRUE(object.PickOrientedBoxDistance(inside, forward, distance));
    EXPECT_FLOAT_EQ(distance, -1.5f);
    EXPECT_FALSE(object.PickOrientedBox(before, backward));

    // From inside the sphere a pick succeeds whichever way the ray points, since the exit lies
    // ahead in each case.
    for (const float* direction : {forward, backward, sideways})
        EXPECT_TRUE(object.PickSphere(inside, direction));
    EXPECT_FALSE(object.PickSphere(before, backward));
    EXPECT_TRUE(object.PickSphereDistance(before, forward, distance));
    EXPECT_FLOAT_EQ(distance, 4.0f);

    // Without the bound nothing hits and no distance is written.
    object.hasBox = object.hasSphere = object.hasOriented = false;
    // Reset because the sphere pick above left 4 here; the last check needs to see that 9 survives
    // the failed picks.
    distance = 9.0f;
    EXPECT_FALSE(object.Pick(inside, forward));
    EXPECT_FALSE(object.PickSphere(inside, forward));
    EXPECT_FALSE(object.PickSphereDistance(inside, forward, distance));
    EXPECT_FALSE(object.PickOrientedBoxDistance(inside, forward, distance));
    EXPECT_EQ(distance, 9.0f);
}

TEST(ThreeDObjectTest, OrientedBoxTakesUnitAxesAndScaledHalfExtents)
{
    SMatrix4x4 transform;
    SetIdentityMatrix(transform);
    // The scale moves from the axes to the extents. The y row has length 3, so its axis becomes 1
    // and the half extent 2 * 3 = 6. In z the box runs from -1 to 3, which gives half extent 2 and
    // centre 1; x is centred on the translation of 10.
    transform.m[1][1] = 3.0f;
    transform.m[3][0] = 10.0f;
    SAabb box{{-1, -2, -1}, {1, 2, 3}};
    SOrientedBox out;
    MakeOrientedBox(out, box, transform);
    EXPECT_FLOAT_EQ(out.axes[1][1], 1.0f);
    EXPECT_FLOAT_EQ(out.halfExtents[0], 1.0f);
    EXPECT_FLOAT_EQ(out.halfExtents[1], 6.0f);
    EXPECT_FLOAT_EQ(out.halfExtents[2], 2.0f);
    EXPECT_FLOAT_EQ(out.centre[0], 10.0f);
    EXPECT_FLOAT_EQ(out.centre[2], 1.0f);
    // A zero axis stays zero rather than dividing by its length.
    transform.m[2][2] = 0.0f;
    // The z row now has length 0, so the half extent is 2 * 0 = 0 as well: the box becomes flat
    // and holds no invalid numbers in that axis.
    MakeOrientedBox(out, box, transform);
    EXPECT_EQ(out.axes[2][2], 0.0f);
    EXPECT_EQ(out.halfExtents[2], 0.0f);
}

TEST(ThreeDObjectTest, PreMultiplyPutsTheOtherMatrixFirst)
{
    SMatrix4x4 m;
    SetIdentityMatrix(m);
    m.m[3][0] = 5.0f;
    SMatrix4x4 scale;
    SetIdentityMatrix(scale);
    scale.m[0][0] = 2.0f;
    SMatrix4x4 expected;
    // Worked out before the next call, because PreMultiplyMatrix4x4 overwrites m with its result.
    MultiplyMatrix4x4(expected, m, scale);
    PreMultiplyMatrix4x4(m, scale);
    EXPECT_EQ(m, expected);
    // A row vector is scaled first, then moved.
    EXPECT_EQ(m.m[0][0], 2.0f);
    // The translation shows the order. A point at x = 1 goes to 1 * 2 + 5 = 7; moved first and
    // scaled afterwards it would be 12, and the stored translation would be 10.
    EXPECT_EQ(m.m[3][0], 5.0f);
}

TEST(DummyObjectTest, BoxIgnoresScaleAndSphereTakesTheLargestAxis)
{
    std::unique_ptr<CVlmDummy3DObject> dummy = MakeDummy(2.0f, {1, 2, 3}, 3.0f);
    SAabb box;
    ASSERT_TRUE(dummy->GetBoundingBox(box));
    // The box is the position plus and minus the size of 2: -1 to 3, 0 to 4 and 1 to 5. The scale
    // of 3 is left out of it.
    EXPECT_EQ(box.minimum[0], -1.0f);
    EXPECT_EQ(box.minimum[1], 0.0f);
    EXPECT_EQ(box.minimum[2], 1.0f);
    EXPECT_EQ(box.maximum[0], 3.0f);
    EXPECT_EQ(box.maximum[1], 4.0f);
    EXPECT_EQ(box.maximum[2], 5.0f);
    SSphere sphere;
    ASSERT_TRUE(dummy->GetBoundingSphere(sphere));
    EXPECT_EQ(sphere.centre[2], 3.0f);
    // The sphere does take the scale: 2 * 3 = 6.
    EXPECT_FLOAT_EQ(sphere.radius, 6.0f);
    SOrientedBox oriented;
    // A dummy has no oriented box, so the call reports false, while the pick below works from the
    // plain box.
    EXPECT_FALSE(dummy->GetOrientedBoundingBox(oriented));
    const float origin[3] = {1, 2, -10};
    const float direction[3] = {0, 0, 1};
    EXPECT_TRUE(dummy->Pick(origin, direction));
}

TEST(ThreeDRegistryTest, DestroyingTheRegistryDeletesWhatItsTablesHold)
{
    // Create makes the new registry the current one, and deleting it sets the current one back to
    // null, so a second can be created further down.
    Vlm3DRegistry* registry = Vlm3DRegistry::Create();
    EXPECT_EQ(Get3DRegistry(), registry);
    // A table that nothing was put into still uses the shared empty buckets.
    for (int i = 0; i < Vlm3DRegistry::kTableCount; ++i)
        EXPECT_TRUE(registry->GetTable(i).UsesSharedEmptyBuckets());
    delete registry;
    EXPECT_EQ(Get3DRegistry(), nullptr);

    // Held types go with it, through their virtual destructor.
    struct CCountedType : CVlmDummy3DType
    {
        // The destructor writes through this pointer, so the counter must outlive the registry
        // that holds the type.
        explicit CCountedType(int* deleted) : deleted(deleted) {}
        ~CCountedType() override { ++*deleted; }
        int* deleted;
    };
    int deleted = 0;
    registry = Vlm3DRegistry::Create();
    // The registry owns the types from here on and the test does not delete them. One goes into
    // table 0 and two into table 2, so the count of 3 covers several tables as well as several
    // entries in one.
    registry->GetTable(0).Insert(CString("a"), new CCountedType(&deleted));
    registry->GetTable(2).Insert(CString("b"), new CCountedType(&deleted));
    registry->GetTable(2).Insert(CString("c"), new CCountedType(&deleted));
    delete registry;
    EXPECT_EQ(deleted, 3);
}
