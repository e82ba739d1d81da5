#pragma once

#include <lv2host/Lv2Instance.h>
#include <lv2host/Lv2Plugin.h>

#include <map>
#include <set>
#include <string>

/** The built Quarn.lv2 bundle and its URI. */
inline const char* const quarnLv2Bundle = QUARN_LV2_BUNDLE_PATH;
inline const char* const quarnLv2Uri = QUARN_LV2_URI;

/** The nine parameters' IDs, as both formats name them. */
inline const char* const quarnParameterIds[] = { "spread", "shape", "space", "dirt", "attack", "release", "tone", "unison", "master" };

/** The parameter values the plug-in reported in the last block's output, by ID (patch:Set
    messages whose property is one of the plug-in's parameters, their values atom:Float or
    atom:Int); the IDs of those that came as atom:Int go to reportedAsInt, if given.
*/
std::map<std::string, float> reportedParameters (const quarn::lv2host::Lv2Instance& instance,
                                                 std::set<std::string>* reportedAsInt = nullptr);
