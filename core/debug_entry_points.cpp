/*
 * Tests whether a core's function table holds the entry points a group of debug features needs;
 * one null pointer in the group is enough for false.
 */
#include "core/debug_entry_points.h"

#include "app/text_lookup.h"

bool coreOffersProcessorDebugging(const CoreApiTable& api)
{
    return api.debugState && api.debugPeek && api.debugDisassemble;
}

bool coreOffersTracing(const CoreApiTable& api)
{
    return api.traceBindV1 && api.traceCapabilitiesV1 && api.debugTargetsV2;
}

bool coreOffersCoverage(const CoreApiTable& api)
{
    return api.coverageSourcesV1 && api.coverageBindV1;
}

QString coreWithoutDebuggingText()
{
    return translateText(QStringLiteral("Загруженное ядро не поддерживает отладку и просмотр состояния."));
}
