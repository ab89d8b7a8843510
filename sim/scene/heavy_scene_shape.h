/* The shape of the heavy scene, shared by its package module (C) and the host side (C++). */
#ifndef HEAVY_SCENE_SHAPE_H
#define HEAVY_SCENE_SHAPE_H

#define HEAVY_PACKAGES 50
#define HEAVY_PROGRAMS_PER_PACKAGE 20 /* 1,000 scheduled programs */
#define HEAVY_OBJECTS_PER_PACKAGE 20  /* 1,000 scenery objects */
#define HEAVY_SOUNDS 256
#define HEAVY_MAX_SOUNDS_PER_PACKAGE 6 /* 256 over 50 packages */
#define HEAVY_WINDOWS 10
#define HEAVY_AIRCRAFT_HOOKS 4 /* watchers, and overrides */
#define HEAVY_TCP_PEERS 8
#define HEAVY_PANEL_STREAMS 8

/* The scene at a multiple of its counts (programs, objects, sounds), 1 to HEAVY_MAX_SCALE: the
 * host side sets this environment variable before the core starts, the package module reads
 * it at its Init. Windows, aircraft hooks and followers stay as they are (the network module
 * serves 8 TCP peers and 8 panel streams at most). */
#define HEAVY_SCALE_VARIABLE "KLCX_HEAVY_SCALE"
#define HEAVY_MAX_SCALE 4

#define HEAVY_MODULE_NAME_PATTERN "heavy_%02d.dll"
#define HEAVY_SOUND_NAME "KlcxSample"

/* Metres. The viewpoint goes north and back between the start and 100 m on; near objects
 * stand within 100 m of the start, far ones 10 km off. */
#define HEAVY_VIEW_START_LAT_M 5000000
#define HEAVY_VIEW_TRAVEL_M 100
#define HEAVY_OBJECT_RANGE_M 1000
#define HEAVY_FAR_OBJECT_M 10000
#define HEAVY_SOUND_RANGE_M 500

#endif /* HEAVY_SCENE_SHAPE_H */
