/*
 * Keeps a context and its share group in QPointers, which turn null by themselves when the object
 * is destroyed, and compares them with the context current at the moment of asking.
 */
#include "tovikGLOwner.h"

#include <QOpenGLContext>

void tovikGLOwner::recordCurrent()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    m_context = current;
    m_group = current != nullptr ? current->shareGroup() : nullptr;
}

void tovikGLOwner::clear()
{
    m_context.clear();
    m_group.clear();
}

bool tovikGLOwner::isContextCurrent() const
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    return current != nullptr && m_context == current;
}

bool tovikGLOwner::isGroupCurrent() const
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    return current != nullptr && !m_group.isNull() && current->shareGroup() == m_group;
}
