#include "Lv2TestSupport.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cstring>

std::map<std::string, float> reportedParameters (const quarn::lv2host::Lv2Instance& instance, std::set<std::string>* reportedAsInt)
{
    auto& map = instance.getPlugin().getUridMap();
    const auto prefix = instance.getPlugin().getUri() + ":";
    const auto& sequence = instance.output();
    std::map<std::string, float> result;

    // A plug-in that wrote nothing leaves the host's header, which announces the capacity.
    if (sequence.atom.type != map.map (LV2_ATOM__Sequence))
        return result;

    LV2_ATOM_SEQUENCE_FOREACH (&sequence, event)
    {
        if (event->body.type != map.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != map.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, map.map (LV2_PATCH__property), &property, map.map (LV2_PATCH__value), &value, 0);

        // A value is an atom:Float, or an atom:Int for a parameter of whole numbers.
        const auto isFloat = value != nullptr && value->type == map.map (LV2_ATOM__Float);
        const auto isInt = value != nullptr && value->type == map.map (LV2_ATOM__Int);

        if (property == nullptr || property->type != map.map (LV2_ATOM__URID) || ! (isFloat || isInt))
            continue;

        const std::string uri = map.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

        if (uri.rfind (prefix, 0) != 0)
            continue;

        if (isInt && reportedAsInt != nullptr)
            reportedAsInt->insert (uri.substr (prefix.size()));

        result[uri.substr (prefix.size())] = isFloat ? reinterpret_cast<const LV2_Atom_Float*> (value)->body
                                                     : (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
    }

    return result;
}
