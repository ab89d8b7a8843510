/* Every sdk header, then the new add-on's module as scripts/new-addon.sh writes it. */
#include "klcx_host_log.h"
#include "klcx_log_levels.h"
#include "klcx_menu.h"
#include "klcx_module.h"
#include "klcx_network.h"
#include "klcx_resources.h"
#include "klcx_settings.h"

#include "addon.c"
