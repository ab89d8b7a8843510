// The core's own add-ons, loaded from its folder: the built-in scenery module and the
// network module. A fault in them is reported, never answered by switching them off.
#pragma once

namespace core {

constexpr char kBuiltInModulePath[] = "$bin\\KoltPrxX_AP.dll";
constexpr char kNetworkModulePath[] = "$bin\\KoltNET_AP.dll";

}  // namespace core
