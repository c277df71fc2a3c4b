/*
 * Writes one critical log line and returns; the caller supplies the fallback.
 */
#include "foundation/UnwiredLink.h"

#include <QDebug>

void reportUnwiredLink(const char* link, const char* instead)
{
    qCritical("%s was called before the start-up wiring set it; %s", link, instead);
}
