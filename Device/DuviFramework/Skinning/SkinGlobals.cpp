#include "DuviFramework/Skinning/SkinGlobals.h"

#include "DuviFramework/ObjectBase/EarlyGlobal.h"

namespace Duvi {

DUVI_EARLY_GLOBAL const SkinDefaults gSkinDefaults;
DUVI_EARLY_GLOBAL const SkinNames gSkinNames;

}  // namespace Duvi
