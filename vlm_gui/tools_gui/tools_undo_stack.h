// The undo history of an editing tool: frames that revert and re-apply one change each, and the
// stack that holds them with a cursor between the applied and the undone ones.
#pragma once

#include "vlm_core/vlm_array.h"

#include <cstdint>

namespace VlmTools
{

// One step, made after its change is applied; pushing it runs nothing.
struct SUndoFrame
{
    virtual ~SUndoFrame() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};

class CUndoer
{
public:
    virtual ~CUndoer() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Takes the frame and its ownership.
    virtual void Push(SUndoFrame* frame) = 0;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    virtual void Clear() = 0;
    // The sequence number of the last applied frame; -1 when none is applied.
    virtual int64_t GetCurrentSequence() const = 0;
};

class CUndoStack : public CUndoer
{
public:
    CUndoStack() = default;
    CUndoStack(const CUndoStack&) = delete;
    CUndoStack& operator=(const CUndoStack&) = delete;
    ~CUndoStack() override;

    // Both move the cursor before they call the frame, so a frame asking the stack sees the new
    // position.
    void Undo() override;
    void Redo() override;
    // Deletes every frame at or above the cursor first.
    void Push(SUndoFrame* frame) override;
    bool CanUndo() const override { return m_cursor > 0; }
    bool CanRedo() const override { return m_cursor < m_frames.GetSize(); }
    // Sequence numbers keep counting across a clear.
    void Clear() override;
    int64_t GetCurrentSequence() const override;

    int GetFrameCount() const { return m_frames.GetSize(); }
    int GetCursor() const { return m_cursor; }

private:
    struct SEntry
    {
        SUndoFrame* frame = nullptr;
        uint64_t sequence = 0;
    };

    void DeleteFrom(int index);

    CVlmArray<SEntry> m_frames;
    int32_t m_cursor = 0;
    uint64_t m_nextSequence = 0;
};

} // namespace VlmTools
