/*
 * Keeps each listener at most once, so adding it twice still brings one call per notification, and
 * removing one that was not added changes nothing.
 */
#include "vlm_social/social_interface.h"

#include <algorithm>

void CSocialInterface::AddListener(ISocialListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CSocialInterface::RemoveListener(ISocialListener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}
