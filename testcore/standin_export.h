#pragma once

// Marks an entry point of the module: everything else is built with hidden
// visibility, so only what exports.cpp marks can be found with dlsym.
#define VCSTANDIN_EXPORT extern "C" __attribute__((visibility("default")))
