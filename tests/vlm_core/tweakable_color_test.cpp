/*
 * Checks a colour tweakable bound to a vector of three or four components. A write goes through
 * gamma, if that is switched on, into the bound variable and fires the change callbacks only when
 * a stored component differs; a read takes the way back. The tests look at the variable as well as
 * at the returned value.
 */
#include "vlm_core/tweakable.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{

// Counts changes through a captured reference, so the counter has to stay alive as long as the
// value can change.
void CountChanges(CTweakable& tweakable, int& changes)
{
    tweakable.GetChangeCallbacks().Add(&changes, [&changes](CTweakable*) { ++changes; });
}

TEST(TweakableColorTest, RgbReadsAlphaOneAndStoresOnlyChanges)
{
    CVector3f rgb(0.25f, 0.5f, 1.0f);
    CTweakableColor tweakable("Color.Rgb", &rgb);
    int changes = 0;
    CountChanges(tweakable, changes);
    EXPECT_EQ(tweakable.GetValue(), CVector4f(0.25f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(tweakable.As<CTweakableColor>(), &tweakable);

    tweakable.SetValue(CVector4f(0.25f, 0.5f, 1.0f, 0.0f)); // alpha is not part of an RGB variable
    EXPECT_EQ(changes, 0);
    tweakable.SetValue(CVector4f(0.0f, 0.5f, 1.0f, 0.0f));
    EXPECT_EQ(rgb, CVector3f(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(changes, 1);
}

TEST(TweakableColorTest, RgbaComparesAndStoresAllFour)
{
    CVector4f rgba(0.1f, 0.2f, 0.3f, 0.4f);
    CTweakableColor tweakable("Color.Rgba", &rgba);
    int changes = 0;
    CountChanges(tweakable, changes);
    tweakable.SetValue(CVector4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(changes, 0);
    tweakable.SetValue(CVector4f(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_EQ(rgba.w, 0.9f);
    EXPECT_EQ(changes, 1);

    // Two numbers set only the first two components; blue and alpha keep 0.3 and 0.9.
    tweakable.SetFromText("1 0.5");
    EXPECT_EQ(rgba, CVector4f(1.0f, 0.5f, 0.3f, 0.9f));
    EXPECT_EQ(tweakable.GetValueText(), "1 0.5 0.3 0.9");
    EXPECT_EQ(tweakable.Execute({}).output, "Value 1 0.5 0.3 0.9");
}

TEST(TweakableColorTest, GammaAppliesToColourButNotAlpha)
{
    CVector4f rgba;
    CTweakableColor tweakable("Color.Gamma", &rgba, true);
    tweakable.SetValue(CVector4f(0.5f, 0.25f, 1.0f, 0.5f));
    // Stored values are raised to the power 2.2, so 0.5 becomes about 0.218, while 1 stays 1.
    EXPECT_FLOAT_EQ(rgba.x, std::pow(0.5f, 2.2f));
    EXPECT_FLOAT_EQ(rgba.y, std::pow(0.25f, 2.2f));
    EXPECT_EQ(rgba.z, 1.0f);
    EXPECT_EQ(rgba.w, 0.5f);

    const CVector4f seen = tweakable.GetValue();
    // Reading undoes the power, and the two roundings call for a tolerance. Alpha skips both steps
    // and is compared exactly.
    EXPECT_NEAR(seen.x, 0.5f, 1e-5f);
    EXPECT_NEAR(seen.y, 0.25f, 1e-5f);
    EXPECT_EQ(seen.w, 0.5f);
}

TEST(TweakableColorTest, UnboundColourReadsOpaqueBlackAndIgnoresWrites)
{
    // The cast picks the three-component constructor, since a bare null pointer would fit the
    // four-component one too.
    CTweakableColor tweakable("Color.Unbound", static_cast<CVector3f*>(nullptr));
    int changes = 0;
    CountChanges(tweakable, changes);
    tweakable.SetValue(CVector4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(tweakable.GetValue(), CVector4f(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(changes, 0);
}

} // namespace
