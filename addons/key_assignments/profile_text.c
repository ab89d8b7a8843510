/* Reading a configuration file from its bytes, line by line as the system's profile functions
 * do: lines end at CR or LF, white space around a line, a section name, a key name and a
 * value does not count, a section header runs from "[" to the last "]" of its line, and key
 * lines before any header belong to a section without a name. */
#include "profile_text.h"

#include <stdlib.h>
#include <string.h>

enum { kEndOfFileMark = 0x1A }; /* counts as white space, as in the system's reader */

static int IsSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == kEndOfFileMark;
}

static int Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

/* A stored name or value ends at its first NUL, as the C strings the system compares. */
static uint32_t StringLength(const char* text, uint32_t length) {
  const char* nul = memchr(text, '\0', length);
  return nul ? (uint32_t)(nul - text) : length;
}

/* Grows an array to hold one more element; 0 when memory runs out. */
static int Reserve(void** array, uint32_t count, uint32_t* capacity, size_t element) {
  if (count < *capacity) return 1;
  const uint32_t grown = *capacity ? *capacity * 2 : 16;
  if (grown <= *capacity) return 0;
  void* larger = realloc(*array, element * grown);
  if (!larger) return 0;
  *array = larger;
  *capacity = grown;
  return 1;
}

static int AddSection(ProfileText* profile, uint32_t* capacity, uint32_t name, uint32_t length) {
  if (!Reserve((void**)&profile->sections, profile->sectionCount, capacity, sizeof(ProfileSection)))
    return 0;
  ProfileSection* section = &profile->sections[profile->sectionCount++];
  section->name = name;
  section->nameLength = StringLength(profile->text + name, length);
  section->first = profile->keyCount;
  section->count = 0;
  return 1;
}

static int AddKey(ProfileText* profile, uint32_t* capacity, const ProfileKey* key) {
  if (!Reserve((void**)&profile->keys, profile->keyCount, capacity, sizeof(ProfileKey))) return 0;
  profile->keys[profile->keyCount++] = *key;
  profile->sections[profile->sectionCount - 1].count++;
  return 1;
}

int ProfileTextParse(const char* text, uint32_t size, ProfileText* profile) {
  memset(profile, 0, sizeof *profile);
  profile->text = text;
  uint32_t sectionCapacity = 0, keyCapacity = 0;
  if (!AddSection(profile, &sectionCapacity, 0, 0)) return 0;
  uint32_t next = 0;
  while (next < size) {
    uint32_t start = next;
    while (next < size && text[next] != '\n' && text[next] != '\r') ++next;
    uint32_t end = next;
    while (next < size && (text[next] == '\n' || text[next] == '\r')) ++next;
    while (start < end && IsSpace((unsigned char)text[start])) ++start;
    while (end > start && IsSpace((unsigned char)text[end - 1])) --end;
    if (start >= end) continue;
    if (text[start] == '[') {
      uint32_t close = end;
      while (close > start + 1 && text[close - 1] != ']') --close;
      if (close > start + 1) { /* one past the last "]"; without one it is a key line */
        uint32_t nameStart = start + 1, nameEnd = close - 1;
        while (nameStart < nameEnd && IsSpace((unsigned char)text[nameStart])) ++nameStart;
        while (nameEnd > nameStart && IsSpace((unsigned char)text[nameEnd - 1])) --nameEnd;
        if (!AddSection(profile, &sectionCapacity, nameStart, nameEnd - nameStart)) {
          ProfileTextFree(profile);
          return 0;
        }
        continue;
      }
    }
    ProfileKey key = {start, end - start, 0, 0, 0};
    const char* equals = memchr(text + start, '=', end - start);
    if (equals) {
      uint32_t nameEnd = (uint32_t)(equals - text);
      while (nameEnd > start && IsSpace((unsigned char)text[nameEnd - 1])) --nameEnd;
      uint32_t value = (uint32_t)(equals - text) + 1;
      while (value < end && IsSpace((unsigned char)text[value])) ++value;
      key.nameLength = nameEnd - start;
      key.value = value;
      key.valueLength = StringLength(text + value, end - value);
      key.hasValue = 1;
    }
    /* After a key without a name, another one without a name is not kept. */
    const ProfileSection* section = &profile->sections[profile->sectionCount - 1];
    if (key.nameLength == 0 && section->count > 0 &&
        profile->keys[profile->keyCount - 1].nameLength == 0)
      continue;
    key.nameLength = StringLength(text + start, key.nameLength);
    if (!AddKey(profile, &keyCapacity, &key)) {
      ProfileTextFree(profile);
      return 0;
    }
  }
  return 1;
}

void ProfileTextFree(ProfileText* profile) {
  free(profile->sections);
  free(profile->keys);
  profile->sections = NULL;
  profile->keys = NULL;
  profile->sectionCount = profile->keyCount = 0;
}

/* Whether a stored name equals the asked one, the asked one trimmed of white space. */
static int SameName(const char* stored, uint32_t storedLength, const char* asked) {
  while (IsSpace((unsigned char)*asked)) ++asked;
  size_t askedLength = strlen(asked);
  while (askedLength > 0 && IsSpace((unsigned char)asked[askedLength - 1])) --askedLength;
  if (askedLength != storedLength) return 0;
  for (size_t i = 0; i < askedLength; ++i)
    if (Lower((unsigned char)stored[i]) != Lower((unsigned char)asked[i])) return 0;
  return 1;
}

/* Copies at most capacity - 1 bytes and a terminator; gives the length copied. */
static uint32_t CopyCut(char* out, uint32_t capacity, const char* from, uint32_t length) {
  const uint32_t copied = length < capacity - 1 ? length : capacity - 1;
  memcpy(out, from, copied);
  out[copied] = '\0';
  return copied;
}

/* The key names of a section, each ended by a NUL, the list by a second one; a list that does
 * not fit is cut and gives capacity - 2. */
static uint32_t KeyNames(const ProfileText* profile, const ProfileSection* section, char* out,
                         uint32_t capacity) {
  uint32_t left = capacity;
  char* at = out;
  for (uint32_t i = 0; i < section->count && left > 2; ++i) {
    const ProfileKey* key = &profile->keys[section->first + i];
    const char* name = profile->text + key->name;
    if (!key->hasValue || (key->nameLength > 0 && name[0] == ';')) continue;
    const uint32_t copied = CopyCut(at, left - 1, name, key->nameLength);
    left -= copied + 1;
    at += copied + 1;
    if (left < 2) break;
  }
  *at = '\0';
  if (left <= 1) {
    at[-1] = '\0';
    return capacity - 2;
  }
  return capacity - left;
}

uint32_t ProfileTextRead(void* context, const char* sectionName, const char* keyName, char* out,
                         uint32_t capacity) {
  const ProfileText* profile = context;
  if (capacity == 0) return 0;
  out[0] = '\0';
  if (!sectionName) return 0;
  const ProfileSection* section = NULL;
  for (uint32_t i = 0; i < profile->sectionCount && !section; ++i)
    if (SameName(profile->text + profile->sections[i].name, profile->sections[i].nameLength,
                 sectionName))
      section = &profile->sections[i];
  if (!keyName) {
    if (capacity >= 2) out[1] = '\0';
    return section ? KeyNames(profile, section, out, capacity) : 0;
  }
  if (!section || !keyName[0]) return 0;
  for (uint32_t i = 0; i < section->count; ++i) {
    const ProfileKey* key = &profile->keys[section->first + i];
    if (!SameName(profile->text + key->name, key->nameLength, keyName)) continue;
    if (!key->hasValue) return 0;
    const char* value = profile->text + key->value;
    uint32_t length = key->valueLength;
    /* One pair of enclosing quotes is dropped, the closing one only where the value fits. */
    if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
      ++value;
      --length;
      const uint32_t copied = CopyCut(out, capacity, value, length);
      if (capacity >= length && copied > 0) out[copied - 1] = '\0';
      return (uint32_t)strlen(out);
    }
    return CopyCut(out, capacity, value, length);
  }
  return 0;
}
