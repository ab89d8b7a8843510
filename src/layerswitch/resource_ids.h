// Resource numbers, shared by LayerSwitch.rc and the code (plain defines for windres).
#pragma once

#define IDI_LAYERSWITCH 1
#define IDR_BACKGROUND_GIF 101
