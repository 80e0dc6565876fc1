/*
 * Registers the achievement records by name with Qt's meta-type system, skipping a name it already
 * knows, so repeated calls change nothing.
 */
#include "achievements/achievements_types.h"

namespace {

template <typename T>
void registerOnce(const char* name)
{
    if (!QMetaType::fromName(name).isValid())
        qRegisterMetaType<T>(name);
}

} // namespace

void registerAchievementsMetaTypes()
{
    registerOnce<AchievementsState>("AchievementsState");
    registerOnce<AchievementNotice>("AchievementNotice");
    registerOnce<AchievementHttpRequest>("AchievementHttpRequest");
}
