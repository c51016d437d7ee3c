// The tools undo stack: cursor and sequence numbers through pushes, undos, redos and clears, frame
// ownership, and what a frame sees of the stack while it runs.
#include "vlm_gui/tools_gui/tools_undo_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using VlmTools::CUndoStack;

// Records its calls and its deletion into a shared log as "<name>.undo", "<name>.redo", "~<name>".
struct SCountingFrame : VlmTools::SUndoFrame
{
    // The log is borrowed and must outlive the frame, because the destructor writes to it as well.
    SCountingFrame(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    ~SCountingFrame() override { log->push_back("~" + name); }
    void Undo() override
    {
        log->push_back(name + ".undo");
        // The hook is optional and runs after the call is logged, while the stack is still inside
        // its own Undo.
        if (onUndo)
            onUndo();
    }
    void Redo() override { log->push_back(name + ".redo"); }

    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onUndo;
};

class ToolsUndoStackTest : public ::testing::Test
{
protected:
    // The stack owns the frame from here on. The returned pointer is good only until the stack
    // deletes it, by Clear, by its own destruction, or by a push made while the frame is undone.
    SCountingFrame* Push(const char* name)
    {
        auto* frame = new SCountingFrame(name, &log);
        stack.Push(frame);
        return frame;
    }

    // Declared before the stack so that it is destroyed after it; the frames deleted with the
    // stack still write their "~" lines here.
    std::vector<std::string> log;
    CUndoStack stack;
};

TEST_F(ToolsUndoStackTest, SequencesFollowTheCursor)
{
    // Each row gives an action and the state expected after it. The sequence is that of the last
    // applied frame, or -1 when none is applied: after pushing A, B and C it is 2, and one undo
    // makes it 1.
    struct Step
    {
        const char* action;
        int64_t sequence;
        bool canUndo;
        bool canRedo;
    };
    const Step steps[] = {
        {"push A", 0, true, false}, {"push B", 1, true, false}, {"push C", 2, true, false},
        {"undo", 1, true, true},    {"undo", 0, true, true},    {"undo", -1, false, true},
        {"undo", -1, false, true},  {"redo", 0, true, true},    {"redo", 1, true, true},
        {"redo", 2, true, false},   {"redo", 2, true, false},
    };
    for (const Step& step : steps)
    {
        // An action other than undo or redo is a push, and dropping its first five characters
        // turns "push A" into the name "A".
        const std::string action = step.action;
        if (action == "undo")
            stack.Undo();
        else if (action == "redo")
            stack.Redo();
        else
            Push(action.substr(5).c_str());
        EXPECT_EQ(stack.GetCurrentSequence(), step.sequence) << action;
        EXPECT_EQ(stack.CanUndo(), step.canUndo) << action;
        EXPECT_EQ(stack.CanRedo(), step.canRedo) << action;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"C.undo", "B.undo", "A.undo", "A.redo", "B.redo", "C.redo"}))
        << "a fourth undo and a redo at the top call nothing";
}

TEST_F(ToolsUndoStackTest, PushAfterUndoDeletesTheUndoneFrames)
{
    Push("A");
    Push("B");
    Push("C");
    stack.Undo();
    stack.Undo();
    log.clear();
    // Only A is still applied at this point, so D takes the place of B and C, which are deleted
    // oldest first.
    Push("D");
    EXPECT_EQ(log, (std::vector<std::string>{"~B", "~C"})) << "pushing runs nothing of D";
    EXPECT_EQ(stack.GetFrameCount(), 2);
    EXPECT_EQ(stack.GetCursor(), 2);
    EXPECT_FALSE(stack.CanRedo());
    // Numbers are not reused. A, B and C took 0, 1 and 2, so D gets 3 although the stack holds
    // just two frames.
    EXPECT_EQ(stack.GetCurrentSequence(), 3);
    log.clear();
    stack.Undo();
    stack.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"D.undo", "A.undo"}));
}

TEST_F(ToolsUndoStackTest, ClearDeletesEveryFrameButKeepsCounting)
{
    Push("A");
    Push("B");
    Push("C");
    // Leaves C undone, so that Clear has frames on both sides of the cursor to delete.
    stack.Undo();
    log.clear();
    stack.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"~A", "~B", "~C"}));
    EXPECT_EQ(stack.GetCurrentSequence(), -1);
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());
    Push("D");
    // Clearing empties the stack without resetting the counter, so a sequence remembered from
    // before cannot match a later frame.
    EXPECT_EQ(stack.GetCurrentSequence(), 3);
}

TEST_F(ToolsUndoStackTest, AnEmptyStackCallsNothing)
{
    stack.Undo();
    stack.Redo();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stack.GetCurrentSequence(), -1);
}

TEST_F(ToolsUndoStackTest, AFrameSeesTheNewCursorDuringItsUndo)
{
    Push("A");
    SCountingFrame* b = Push("B");
    // Neither 99 nor the false below is an expected result, so the test fails if the hook does not
    // run.
    int64_t seen = 99;
    bool canRedo = false;
    b->onUndo = [&]
    {
        seen = stack.GetCurrentSequence();
        canRedo = stack.CanRedo();
    };
    stack.Undo();
    // The cursor has moved back to A before B's Undo runs, so B already counts as redoable while
    // it is being undone.
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(canRedo);
}

TEST(ToolsUndoStackLifetime, DestructionDeletesTheRemainingFrames)
{
    std::vector<std::string> log;
    {
        CUndoStack stack;
        stack.Push(new SCountingFrame("A", &log));
        stack.Push(new SCountingFrame("B", &log));
        // Leaves B above the cursor, to show that undone frames are deleted too. The inner scope
        // ends the stack while the log can still be read.
        stack.Undo();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"B.undo", "~A", "~B"}));
}

} // namespace
