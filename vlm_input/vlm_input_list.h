// CVlmInputList: one frame's input events in arrival order, which the application window collects
// and the GUI takes the events it handles from.
#pragma once

#include "vlm_input/vlm_events.h"

struct SVlmInputListNode
{
    explicit SVlmInputListNode(const SVlmInputEvent& inputEvent) : event(inputEvent) {}

    SVlmInputEvent event;
    // Set instead of unlinking when the event is removed while the list is being walked.
    bool consumed = false;
    SVlmInputListNode* previous = nullptr;
    SVlmInputListNode* next = nullptr;
};

// Whether an event made before a modal wait (a message box, a transfer) ended is still acted on after
// it: releases are, so that no key or button stays held, and so are a device's coming and going;
// presses, typed text and motion are stale.
bool OutlastsModalWait(const SVlmInputEvent& event);

// A doubly linked list with a count and a walk count. Main thread only.
class CVlmInputList
{
public:
    CVlmInputList() = default;
    CVlmInputList(const CVlmInputList&) = delete;
    CVlmInputList& operator=(const CVlmInputList&) = delete;
    ~CVlmInputList() { Clear(); }

    // Appends a copy of the event.
    void Append(const SVlmInputEvent& event);
    // Unlinks and frees the node while nobody walks the list; otherwise only marks it consumed,
    // so that the walkers' next links stay valid.
    void Remove(SVlmInputListNode* node);
    // Frees every event.
    void Clear();
    // Marks every event after the node (every event with null) that does not outlast a modal wait
    // as consumed, so that a walk in progress passes over it.
    void DropStaleAfter(SVlmInputListNode* node);

    // Code that walks the list brackets the walk with these, so removals during it only mark.
    void BeginWalk() { ++m_walkCount; }
    void EndWalk() { --m_walkCount; }
    int GetWalkCount() const { return m_walkCount; }

    SVlmInputListNode* GetFirst() const { return m_first; }
    SVlmInputListNode* GetLast() const { return m_last; }
    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

private:
    SVlmInputListNode* m_first = nullptr;
    SVlmInputListNode* m_last = nullptr;
    int m_count = 0;
    int m_walkCount = 0;
};
