/* A configuration file's bytes, parsed once and then read as GetPrivateProfileStringA reads the
 * file: the first section of a name (without regard to ASCII case), the first key of a name in
 * it, values trimmed of white space and of one pair of enclosing quotes, cut to the buffer; a
 * key list without the lines that lack "=" or start with ";". Plain C with no Windows header,
 * so that it can be fuzzed natively. */
#ifndef PROFILE_TEXT_H
#define PROFILE_TEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A key line: offsets into the text; a line without "=" has no value. */
typedef struct ProfileKey {
  uint32_t name;
  uint32_t nameLength;
  uint32_t value;
  uint32_t valueLength;
  int hasValue;
} ProfileKey;

/* A section: its name and its keys, keys[first] to keys[first + count - 1]. */
typedef struct ProfileSection {
  uint32_t name;
  uint32_t nameLength;
  uint32_t first;
  uint32_t count;
} ProfileSection;

typedef struct ProfileText {
  const char* text; /* the caller's bytes, which stay valid while the profile is read */
  ProfileSection* sections;
  uint32_t sectionCount;
  ProfileKey* keys;
  uint32_t keyCount;
} ProfileText;

/* Parses size bytes of text; 0 when memory runs out (nothing is then held). */
int ProfileTextParse(const char* text, uint32_t size, ProfileText* profile);
void ProfileTextFree(ProfileText* profile);

/* A KeyProfileRead (key_record_reader.h) over a ProfileText passed as the context. */
uint32_t ProfileTextRead(void* profile, const char* section, const char* key, char* out,
                         uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* PROFILE_TEXT_H */
