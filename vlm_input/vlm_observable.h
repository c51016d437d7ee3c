// CObservable: the ordered, non-owning observer lists that input devices notify.
#pragma once

#include <cstdint>

template <typename Observer, typename ClassObservable>
class TObservable
{
public:
    virtual ~TObservable() = default;
};

// Observers are called in the order they were added; the same observer may be listed twice.
// An observer removed while the list is being notified is only marked and unlinked once the
// outermost notification has finished, so observers may remove themselves (or others) safely.
template <typename Observer, typename ClassObservable>
class CObservable : public TObservable<Observer, ClassObservable>
{
public:
    CObservable() { ++LiveCount(); }
    CObservable(const CObservable&) = delete;
    CObservable& operator=(const CObservable&) = delete;

    ~CObservable() override
    {
        --LiveCount();
        for (SNode* node = m_head; node;)
        {
            SNode* next = node->next;
            delete node;
            node = next;
        }
    }

    // Appends the observer and returns the new count.
    virtual int AddObserver(Observer* observer)
    {
        SNode* node = new SNode{observer, m_tail, nullptr, false};
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
        if (m_counted)
            ++LiveCount();
        return m_count;
    }

    // Removes the first entry of the observer; false when it is not listed.
    virtual bool RemoveObserver(Observer* observer)
    {
        for (SNode* node = m_head; node; node = node->next)
        {
            if (node->removed || node->observer != observer)
                continue;
            if (m_iterating)
            {
                node->removed = true;
                m_hasRemoved = true;
            }
            else
            {
                Unlink(node);
            }
            if (m_counted)
                --LiveCount();
            return true;
        }
        return false;
    }

    virtual ClassObservable* GetClassObserver() { return ClassObserver(); }

    // Calls notify(observer) for every listed observer, head to tail.
    template <typename F>
    void NotifyObservers(F&& notify)
    {
        const bool outermost = !m_iterating;
        m_iterating = true;
        for (SNode* node = m_head; node; node = node->next)
        {
            if (!node->removed)
                notify(node->observer);
        }
        if (!outermost)
            return;
        m_iterating = false;
        if (m_hasRemoved)
            PurgeRemoved();
    }

    // Listed observers; one removed during a notification counts until the notification ends.
    int GetObserverCount() const { return m_count; }

    // Live lists of this kind, and the kind's class-wide observer (never set here).
    static int& LiveCount()
    {
        static int count = 0;
        return count;
    }
    static ClassObservable*& ClassObserver()
    {
        static ClassObservable* observer = nullptr;
        return observer;
    }

private:
    struct SNode
    {
        Observer* observer;
        SNode* previous;
        SNode* next;
        bool removed;
    };

    void Unlink(SNode* node)
    {
        (node->previous ? node->previous->next : m_head) = node->next;
        (node->next ? node->next->previous : m_tail) = node->previous;
        delete node;
        --m_count;
    }

    void PurgeRemoved()
    {
        m_hasRemoved = false;
        for (SNode* node = m_head; node;)
        {
            SNode* next = node->next;
            if (node->removed)
                Unlink(node);
            node = next;
        }
    }

    SNode* m_head = nullptr;
    SNode* m_tail = nullptr;
    std::int32_t m_count = 0;
    bool m_iterating = false;
    bool m_hasRemoved = false;
    bool m_counted = false;
};
