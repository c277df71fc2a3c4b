/*
 * Holds one process-wide flag that each Scope saves and restores, so scopes have to end in reverse
 * order of creation.
 */
#include "platform/layers/LayerTransaction.h"

namespace {
bool gDisableActions = false;
}

namespace LayerTransaction {

bool disableActions()
{
    return gDisableActions;
}

double animationDuration()
{
    return 0.25;
}

Scope::Scope(bool disable)
    : m_previous(gDisableActions)
{
    gDisableActions = disable;
}

Scope::~Scope()
{
    gDisableActions = m_previous;
}

} // namespace LayerTransaction
