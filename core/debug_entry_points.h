#pragma once

#include "core/core_api_table.h"

#include <QString>

// Whether a core exports what each debug window needs; a stock libretro
// core exports none of it.
bool coreOffersProcessorDebugging(const CoreApiTable& api);
bool coreOffersTracing(const CoreApiTable& api);
bool coreOffersCoverage(const CoreApiTable& api);

// The line a debug window shows when the loaded core lacks its entry points.
QString coreWithoutDebuggingText();
