/*
 * Tests how observers are told about mouse events and how the mouse devices feed them. Observers
 * are called in the order they were added, and they may be removed while a notification is
 * running. A mouse device is itself several observer lists, one base class per kind of event, so a
 * test casts it to the list it means. HandleEvent updates the button state and calls the matching
 * list, while the null mouse stores observers but stays silent.
 */
#include "vlm_input/vlminput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Logs each call as name * 100 + delta in a vector that observers can share, so one vector shows
// both who was called and in what order: name 2 with delta 1 gives 201.
class CRecordingWheelObserver : public CMouseWheelObserver
{
public:
    CRecordingWheelObserver(std::vector<int>& calls, int name) : m_calls(calls), m_name(name) {}
    void OnMouseWheel(std::int32_t delta) override { m_calls.push_back(m_name * 100 + delta); }

private:
    std::vector<int>& m_calls;
    int m_name;
};

void NotifyWheel(CMouseWheelObservable& list, int delta)
{
    // NotifyObservers is handed the call to make, so the lambda picks the method and carries the
    // delta to it.
    list.NotifyObservers([delta](CMouseWheelObserver* observer) { observer->OnMouseWheel(delta); });
}

TEST(ObservableTest, RemovingADuplicateTakesOnlyTheFirstAndKeepsOrder)
{
    std::vector<int> calls;
    CRecordingWheelObserver a(calls, 1);
    CRecordingWheelObserver b(calls, 2);
    CMouseWheelObservable list;

    // AddObserver returns the new number of entries, and a repeated observer counts again.
    EXPECT_EQ(list.AddObserver(&a), 1);
    EXPECT_EQ(list.AddObserver(&b), 2);
    EXPECT_EQ(list.AddObserver(&a), 3);
    // The list is a, b, a. Taking out the first a leaves b, a, hence 201 before 101 below; had the
    // last one gone, the order would be 101, 201.
    EXPECT_TRUE(list.RemoveObserver(&a));
    EXPECT_EQ(list.GetObserverCount(), 2);

    NotifyWheel(list, 1);
    EXPECT_EQ(calls, (std::vector<int>{201, 101}));

    EXPECT_TRUE(list.RemoveObserver(&a));
    // Both entries of a are gone by now, so one more removal has nothing to find and reports
    // false.
    EXPECT_FALSE(list.RemoveObserver(&a));
    EXPECT_TRUE(list.RemoveObserver(&b));
    EXPECT_EQ(list.GetObserverCount(), 0);
    calls.clear();
    NotifyWheel(list, 1);
    EXPECT_TRUE(calls.empty());
    // Emptied lists take new observers as head again.
    list.AddObserver(&b);
    NotifyWheel(list, 2);
    EXPECT_EQ(calls, (std::vector<int>{202}));
}

TEST(ObservableTest, RemovingAnAbsentObserverChangesNothing)
{
    std::vector<int> calls;
    CRecordingWheelObserver a(calls, 1);
    CRecordingWheelObserver b(calls, 2);
    CMouseWheelObservable list;
    list.AddObserver(&a);
    EXPECT_FALSE(list.RemoveObserver(&b));
    EXPECT_EQ(list.GetObserverCount(), 1);
    NotifyWheel(list, 3);
    EXPECT_EQ(calls, (std::vector<int>{103}));
}

// Removes itself, and another observer, while the list is being notified.
class CSelfRemovingObserver : public CMouseWheelObserver
{
public:
    CSelfRemovingObserver(CMouseWheelObservable& list, std::vector<int>& calls) : m_list(list), m_calls(calls)
    {
    }
    void OnMouseWheel(std::int32_t delta) override
    {
        m_calls.push_back(delta);
        // Removal only takes the entry out of the list. The object itself lives on in the test, so
        // its members can still be read below.
        m_list.RemoveObserver(this);
        if (other)
            m_list.RemoveObserver(other);
    }
    // A second observer to remove in the same call, or null for none.
    CMouseWheelObserver* other = nullptr;

private:
    CMouseWheelObservable& m_list;
    std::vector<int>& m_calls;
};

TEST(ObservableTest, ObserversMayRemoveThemselvesAndOthersDuringANotification)
{
    std::vector<int> calls;
    CMouseWheelObservable list;
    CSelfRemovingObserver first(list, calls);
    CRecordingWheelObserver later(calls, 9);
    CRecordingWheelObserver kept(calls, 7);
    // The first observer takes out itself and later before later has had its turn, so a delta of 1
    // gives 1 from first and 701 from kept, with no 901 between them.
    first.other = &later;
    list.AddObserver(&first);
    list.AddObserver(&later);
    list.AddObserver(&kept);

    NotifyWheel(list, 1);
    // The removed one later in the list is not called any more.
    EXPECT_EQ(calls, (std::vector<int>{1, 701}));
    EXPECT_EQ(list.GetObserverCount(), 1);

    calls.clear();
    NotifyWheel(list, 2);
    EXPECT_EQ(calls, (std::vector<int>{702}));
}

TEST(ObservableTest, LiveCountFollowsListsOfOneKindAndClassObserverIsNull)
{
    // The count is shared by the wheel lists of the whole process, so the test compares against
    // the value it started with.
    const int before = CMouseWheelObservable::LiveCount();
    {
        CMouseWheelObservable a;
        CNullMouse mouse;
        // The null mouse is a wheel list too and counts along with a, which makes two.
        EXPECT_EQ(CMouseWheelObservable::LiveCount(), before + 2);
        EXPECT_EQ(a.GetClassObserver(), nullptr);
    }
    EXPECT_EQ(CMouseWheelObservable::LiveCount(), before);
}

// Notes which of the three notifications arrived, by letter, and copies the six coordinates out of
// p so that the checks do not need it after the call.
class CPositionsObserver : public CMouseButtonPressedObserver,
                           public CMouseButtonReleasedObserver,
                           public CMouseDoubleClickObserver
{
public:
    void OnMouseButtonPressed(const SMouseButtonPositions* p) override { Record('P', p); }
    void OnMouseButtonReleased(const SMouseButtonPositions* p) override { Record('R', p); }
    void OnMouseDoubleClick(const SMouseButtonPositions* p) override { Record('D', p); }

    struct SCall
    {
        char what;
        std::vector<int> positions;
    };
    std::vector<SCall> calls;

private:
    void Record(char what, const SMouseButtonPositions* p)
    {
        calls.push_back({what, {p->leftX, p->leftY, p->rightX, p->rightY, p->middleX, p->middleY}});
    }
};

TEST(MouseDeviceTest, ButtonEventsReachTheirListsWithThePositionInTheButtonsPair)
{
    struct Case
    {
        int code;
        char what;
        std::vector<int> positions;
        // The buttons expected to be down after the event, including those pressed by earlier
        // cases.
        bool left, right, middle;
    };
    // Each case runs on the state the ones before it left.
    const Case cases[] = {
        {MOUSE_EVENT_RIGHT_PRESSED, 'P', {-1, -1, 10, 20, -1, -1}, false, true, false},
        {MOUSE_EVENT_LEFT_PRESSED, 'P', {10, 20, -1, -1, -1, -1}, true, true, false},
        {MOUSE_EVENT_MIDDLE_PRESSED, 'P', {-1, -1, -1, -1, 10, 20}, true, true, true},
        {MOUSE_EVENT_RIGHT_RELEASED, 'R', {-1, -1, 10, 20, -1, -1}, true, false, true},
        {MOUSE_EVENT_LEFT_DOUBLE_CLICK, 'D', {10, 20, -1, -1, -1, -1}, true, false, true},
        {MOUSE_EVENT_LEFT_RELEASED, 'R', {10, 20, -1, -1, -1, -1}, false, false, true},
        {MOUSE_EVENT_MIDDLE_DOUBLE_CLICK, 'D', {-1, -1, -1, -1, 10, 20}, false, false, true},
        {MOUSE_EVENT_MIDDLE_RELEASED, 'R', {-1, -1, -1, -1, 10, 20}, false, false, false},
        {MOUSE_EVENT_RIGHT_DOUBLE_CLICK, 'D', {-1, -1, 10, 20, -1, -1}, false, false, false},
    };
    CVlmMouse mouse;
    CPositionsObserver observer;
    // Several base lists bring their own AddObserver, so the cast says which one is meant; a plain
    // mouse.AddObserver would be ambiguous.
    static_cast<CMouseButtonPressedObservable&>(mouse).AddObserver(&observer);
    static_cast<CMouseButtonReleasedObservable&>(mouse).AddObserver(&observer);
    static_cast<CMouseDoubleClickObservable&>(mouse).AddObserver(&observer);
    for (const Case& c : cases)
    {
        observer.calls.clear();
        // Clears the flag, so HasChanged below can only be true because of this case's event.
        mouse.ClearChanged();
        EXPECT_TRUE(mouse.HandleEvent(c.code, 10, 20)) << c.code;
        ASSERT_EQ(observer.calls.size(), 1u) << c.code;
        EXPECT_EQ(observer.calls[0].what, c.what) << c.code;
        EXPECT_EQ(observer.calls[0].positions, c.positions) << c.code;
        EXPECT_EQ(mouse.IsLeftButtonDown(), c.left) << c.code;
        EXPECT_EQ(mouse.IsRightButtonDown(), c.right) << c.code;
        EXPECT_EQ(mouse.IsMiddleButtonDown(), c.middle) << c.code;
        EXPECT_TRUE(mouse.HasChanged()) << c.code;
    }
}

TEST(MouseDeviceTest, UnknownCodesAreNotHandledAndRelativeMotionIsStored)
{
    CVlmMouse mouse;
    // An unknown code returns false and must leave the changed flag alone.
    EXPECT_FALSE(mouse.HandleEvent(11, 1, 2));
    EXPECT_FALSE(mouse.HandleEvent(-1, 1, 2));
    EXPECT_FALSE(mouse.HasChanged());
    // The two numbers are stored as an amount of motion, not as a position, so negative values are
    // fine.
    EXPECT_TRUE(mouse.HandleEvent(MOUSE_EVENT_RELATIVE_MOTION, 3, -4));
    EXPECT_EQ(mouse.GetRelativeMotion(), CVector2i(3, -4));
    EXPECT_TRUE(mouse.HasChanged());
}

TEST(NullDevicesTest, NullMouseReportsNothingButKeepsItsModeAndLists)
{
    CNullMouse mouse;
    std::vector<int> calls;
    CRecordingWheelObserver observer(calls, 1);
    EXPECT_EQ(static_cast<CMouseWheelObservable&>(mouse).AddObserver(&observer), 1);

    EXPECT_FALSE(mouse.HandleEvent(MOUSE_EVENT_LEFT_PRESSED, 5, 5));
    EXPECT_FALSE(mouse.HandleEvent(MOUSE_EVENT_WHEEL, 0, 1));
    // A position set on the null mouse is dropped: GetPosition still gives 0, 0 afterwards. The
    // mode and the observer lists, checked further down, are what it does keep.
    mouse.SetPosition({40, 50});
    EXPECT_FALSE(mouse.Update());
    EXPECT_FALSE(mouse.IsLeftButtonDown());
    EXPECT_FALSE(mouse.HasMoved());
    EXPECT_EQ(mouse.GetPosition(), CVector2i(0, 0));
    EXPECT_EQ(mouse.GetWheelDelta(), 0);
    EXPECT_TRUE(calls.empty());

    mouse.SetMode(MOUSE_MODE_OFF);
    EXPECT_EQ(mouse.GetMode(), MOUSE_MODE_OFF);
    EXPECT_EQ(mouse.GetCursor(), 0);
    EXPECT_TRUE(static_cast<CMouseWheelObservable&>(mouse).RemoveObserver(&observer));

    CNullKeyBoard keyboard;
    EXPECT_FALSE(keyboard.IsKeyDown('a'));
    EXPECT_FALSE(keyboard.IsShiftDown() || keyboard.IsAltDown() || keyboard.IsControlDown() ||
                 keyboard.IsSystemKeyDown());
}

} // namespace
