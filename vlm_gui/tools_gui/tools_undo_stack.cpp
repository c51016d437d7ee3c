/*
 * Keeps owned frames in one array split by a cursor: those below it are applied, the others can be
 * redone. Undo and Redo move the cursor by one, and Push drops the undone frames.
 */
#include "vlm_gui/tools_gui/tools_undo_stack.h"

namespace VlmTools
{

CUndoStack::~CUndoStack()
{
    DeleteFrom(0);
}

void CUndoStack::Undo()
{
    if (m_cursor <= 0)
        return;
    --m_cursor;
    m_frames[m_cursor].frame->Undo();
}

void CUndoStack::Redo()
{
    if (m_cursor >= m_frames.GetSize())
        return;
    SUndoFrame* frame = m_frames[m_cursor].frame;
    ++m_cursor;
    frame->Redo();
}

void CUndoStack::Push(SUndoFrame* frame)
{
    DeleteFrom(m_cursor);
    m_frames.Add({frame, m_nextSequence});
    ++m_nextSequence;
    ++m_cursor;
}

void CUndoStack::Clear()
{
    m_cursor = 0;
    DeleteFrom(0);
}

int64_t CUndoStack::GetCurrentSequence() const
{
    // After three pushes and one undo the cursor is 2, giving sequence 1.
    return m_cursor > 0 ? static_cast<int64_t>(m_frames[m_cursor - 1].sequence) : -1;
}

void CUndoStack::DeleteFrom(int index)
{
    for (int i = index; i < m_frames.GetSize(); ++i)
        delete m_frames[i].frame;
    m_frames.EraseRange(index, m_frames.GetSize());
}

} // namespace VlmTools
