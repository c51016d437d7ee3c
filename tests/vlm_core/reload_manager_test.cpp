/*
 * Checks the registry that maps target names to dispatchers, and the lifetime of the one installed
 * manager. CRecordingManager stands in for the reload policy and notes what it was asked, while
 * CCountingDispatcher counts the calls that reach it through the manager's walk over a target. The
 * fixture installs a fresh manager before each test. InstallReloadManager takes ownership and
 * deletes the manager it replaces, so the fixture's pointer goes stale as soon as a test installs
 * another one or null.
 */
#include "vlm_core/vlm_reload_manager.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Answers every argument-form reload with a fixed result and records what it was asked.
class CRecordingManager : public CReloadManager
{
public:
    using CReloadManager::Reload;

    // The by-name Reload ends up here with a list of one name. This override would hide that
    // overload, which is why the using declaration above is needed.
    bool Reload(const std::vector<CString>& arguments, CString& message) override
    {
        calls.push_back(arguments);
        message = "filled";
        return answer;
    }

    // Runs the manager's walk with the plain Reload of each dispatcher, without going through the
    // recorded policy.
    bool ReloadEveryDispatcher(const CString& target)
    {
        return ForEachDispatcher(target, [](CReloadDispatcher* d) { return d->Reload(); });
    }

    std::vector<std::vector<CString>> calls;
    bool answer = true;
};

// Answers false unless told otherwise and counts its calls.
class CCountingDispatcher : public CReloadDispatcher
{
public:
    bool Reload() override
    {
        ++reloads;
        // Runs in the middle of the manager's walk, so a test can change the registrations while
        // they are being iterated.
        if (onReload)
            onReload();
        return answer;
    }
    void OnDispatch(const CString& argument) override { dispatched.push_back(argument); }

    int reloads = 0;
    bool answer = false;
    std::vector<CString> dispatched;
    std::function<void()> onReload;
};

// The inherited constructor registers the object under its target name, and destruction takes it
// out again.
class CReloadable : public CReloadableInterface
{
public:
    using CReloadableInterface::CReloadableInterface;
    bool Reload() override { return true; }
};

class ReloadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = new CRecordingManager;
        InstallReloadManager(manager);
    }
    // Installing null deletes the current manager, including one that a test put in place itself.
    void TearDown() override { InstallReloadManager(nullptr); }

    CRecordingManager* manager = nullptr;
};

} // namespace

TEST_F(ReloadManagerTest, TargetExistsExactlyWhileSomethingIsRegisteredUnderIt)
{
    CCountingDispatcher a, b, stranger;
    manager->Register("gui", &a);
    manager->Register("gui", &b);
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 2);

    // Unknown dispatchers and targets change nothing.
    manager->Unregister("gui", &stranger);
    manager->Unregister("nothing", &a);
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 2);
    EXPECT_FALSE(manager->HasTarget("nothing"));

    // Removing one of two dispatchers keeps the target alive, and a later walk skips the removed
    // one.
    manager->Unregister("gui", &a);
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 1);
    manager->ReloadEveryDispatcher("gui");
    EXPECT_EQ(a.reloads, 0);
    EXPECT_EQ(b.reloads, 1);

    manager->Unregister("gui", &b);
    EXPECT_FALSE(manager->HasTarget("gui"));
}

TEST_F(ReloadManagerTest, RegisteringTwiceLeavesNothingBehindAfterOneUnregister)
{
    CCountingDispatcher a;
    manager->Register("gui", &a);
    // The second registration is ignored rather than counted, so a single Unregister is enough to
    // drop the target.
    manager->Register("gui", &a);
    EXPECT_EQ(manager->GetDispatcherCount("gui"), 1);
    manager->ReloadEveryDispatcher("gui");
    EXPECT_EQ(a.reloads, 1);
    manager->Unregister("gui", &a);
    EXPECT_FALSE(manager->HasTarget("gui"));
}

TEST_F(ReloadManagerTest, TargetNamesComeInByteOrder)
{
    CCountingDispatcher d;
    for (const char* name : {"b", "A", "a", "aa"})
        manager->Register(name, &d);
    // The names are appended, so what the vector held before stays in front. Upper case sorts
    // before lower case, and a prefix before the longer name: A, a, aa, b.
    std::vector<CString> names = {"kept"};
    manager->GetTargetNames(names);
    EXPECT_EQ(names, (std::vector<CString>{"kept", "A", "a", "aa", "b"}));
}

TEST_F(ReloadManagerTest, ReloadByNameAsksThePolicyWithTheNameAlone)
{
    for (bool answer : {true, false})
    {
        manager->calls.clear();
        manager->answer = answer;
        // The explicit CString selects the by-name overload. No dispatcher has this name, yet the
        // policy is asked and its answer is passed on unchanged.
        EXPECT_EQ(manager->Reload(CString("unregistered")), answer);
        ASSERT_EQ(manager->calls.size(), 1u);
        EXPECT_EQ(manager->calls[0], std::vector<CString>{"unregistered"});
    }
}

TEST_F(ReloadManagerTest, DispatchReachesEveryDispatcherOfTheTargetInOrder)
{
    CCountingDispatcher a, b, other;
    manager->Register("t", &a);
    manager->Register("t", &b);
    manager->Register("u", &other);
    manager->Dispatch("t", "note");
    // A target without dispatchers drops the note silently.
    manager->Dispatch("missing", "lost");
    EXPECT_EQ(a.dispatched, std::vector<CString>{"note"});
    EXPECT_EQ(b.dispatched, std::vector<CString>{"note"});
    EXPECT_TRUE(other.dispatched.empty());
}

TEST_F(ReloadManagerTest, DispatcherRemovedDuringAReloadIsNotCalledAfterwards)
{
    CCountingDispatcher first, second, third;
    // The first dispatcher removes the second while the walk is under way. The walk must neither
    // call the removed one nor lose its place and miss the third.
    first.onReload = [&] { manager->Unregister("t", &second); };
    second.answer = true;
    manager->Register("t", &first);
    manager->Register("t", &second);
    manager->Register("t", &third);
    // Only the second would have answered true; the two that were asked both say false.
    EXPECT_FALSE(manager->ReloadEveryDispatcher("t"));
    EXPECT_EQ(first.reloads, 1);
    EXPECT_EQ(second.reloads, 0);
    EXPECT_EQ(third.reloads, 1);
}

TEST_F(ReloadManagerTest, CallbacksAreKeptInTheOrderAdded)
{
    const auto callback = [](void*, const char*) { return true; };
    manager->AddReloadCallback({"gui", nullptr, callback});
    manager->AddReloadCallback({"fx", nullptr, callback});
    ASSERT_EQ(manager->GetReloadCallbacks().GetSize(), 2);
    // "fx" would sort before "gui", so finding it second shows that the order of adding is kept.
    EXPECT_EQ(manager->GetReloadCallbacks()[1].pattern, "fx");
}

TEST_F(ReloadManagerTest, ReloadableRegistersItselfAndOutlivesTheManagerSafely)
{
    {
        CReloadable reloadable("skins");
        EXPECT_EQ(manager->GetDispatcherCount("skins"), 1);
    }
    EXPECT_FALSE(manager->HasTarget("skins"));

    auto* late = new CReloadable("late");
    InstallReloadManager(nullptr);
    EXPECT_EQ(GetReloadManager(), nullptr);
    // Destroying it now must not reach the deleted manager (the sanitizer would see it).
    delete late;

    // Made while no manager exists, it registers nowhere.
    CReloadable orphan("orphan");
    // The fixture's pointer was stale since the manager was removed above. The orphan is destroyed
    // while the new manager is installed, where unregistering an unknown name changes nothing.
    manager = new CRecordingManager;
    InstallReloadManager(manager);
    EXPECT_FALSE(manager->HasTarget("orphan"));
}

TEST_F(ReloadManagerTest, InstallingANewManagerDeletesTheOldOne)
{
    // Static because member functions of a local class can't use automatic variables of the
    // enclosing function.
    static int destroyed = 0;
    struct CCountedManager : CRecordingManager
    {
        ~CCountedManager() override { ++destroyed; }
    };
    // This deletes the fixture's manager, which has no counting destructor, so the count is still
    // 0.
    InstallReloadManager(new CCountedManager);
    EXPECT_EQ(destroyed, 0);
    auto* next = new CRecordingManager;
    InstallReloadManager(next);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetReloadManager(), next);
}
