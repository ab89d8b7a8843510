/* Resource ids shared by the core and the dialogs of modules and components: the header band's
 * controls, and the texts of the core's string table that the key-assignment component shows.
 * Only #define lines, so resource scripts (.rc) include it as well as C and C++. */
#ifndef KLCX_RESOURCES_H
#define KLCX_RESOURCES_H

/* The header band of a dialog in the core's common frame (StyleDialogHeader): a picture, a
 * bold title and a subtitle on dark blue. A dialog that wants the band gives its controls
 * these ids; the core places and paints them. */
#define KLCX_HEADER_PICTURE_ID 1003
#define KLCX_HEADER_TITLE_ID 1004
#define KLCX_HEADER_SUBTITLE_ID 1005

/* Texts of the core's string table (LoadString with the core's module handle). Those with an
 * insert take it as "%s". */
#define KLCX_STR_TITLE_ERROR 108
#define KLCX_STR_KEY_COLUMN_APPLICATION 113
#define KLCX_STR_KEY_COLUMN_FUNCTION 114
#define KLCX_STR_KEY_COLUMN_KEYS 115
#define KLCX_STR_OUT_OF_MEMORY 116
#define KLCX_STR_KEY_USED_SAME_APPLICATION 117
#define KLCX_STR_KEY_DIALOG_FAILED 118
#define KLCX_STR_CANNOT_OPEN_FILE 119
#define KLCX_STR_KEY_USED_ELSEWHERE 120

#endif /* KLCX_RESOURCES_H */
