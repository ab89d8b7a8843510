// The key-assignment component's records from any configuration file. The file is read by a
// small profile reader that answers as GetPrivateProfileStringA does (names without regard to
// case, values trimmed and cut to the buffer, a cut key list giving capacity - 2).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "key_record_reader.h"

namespace {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<Section> ParseProfile(const std::string& text) {
  std::vector<Section> sections;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A NUL ends what a line holds, as in the C strings the system reads.
    std::string line = text.substr(start, end - start);
    line = Trim(line.substr(0, line.find('\0')));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      sections.push_back(
          {line.substr(1, close == std::string::npos ? std::string::npos : close - 1), {}});
      continue;
    }
    if (sections.empty()) continue;
    const size_t equals = line.find('=');
    std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    sections.back().keys.emplace_back(Trim(line.substr(0, equals)), value);
  }
  return sections;
}

uint32_t Read(void* context, const char* section, const char* key, char* out, uint32_t capacity) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  const auto& sections = *(const std::vector<Section>*)context;
  const Section* found = nullptr;
  for (const Section& s : sections)
    if (strcasecmp(s.name.c_str(), section) == 0) {
      found = &s;
      break;
    }
  if (!found) return 0;
  if (!key) {
    if (capacity < 2) return 0;
    uint32_t used = 0;
    for (const auto& entry : found->keys) {
      const std::string& name = entry.first;
      if (used + name.size() + 2 > capacity) {
        // Cut: as much as fits, the list still ended by two NULs.
        const uint32_t room = capacity - 2 - used;
        memcpy(out + used, name.data(), room);
        out[capacity - 2] = out[capacity - 1] = '\0';
        return capacity - 2;
      }
      memcpy(out + used, name.c_str(), name.size() + 1);
      used += (uint32_t)name.size() + 1;
    }
    out[used] = '\0';
    return used;
  }
  for (const auto& entry : found->keys) {
    if (strcasecmp(entry.first.c_str(), key) != 0) continue;
    const uint32_t length = entry.second.size() < capacity - 1 ? (uint32_t)entry.second.size()
                                                               : capacity - 1;
    memcpy(out, entry.second.data(), length);
    out[length] = '\0';
    return length;
  }
  return 0;
}

void Log(const char*, uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Section> sections = ParseProfile(std::string((const char*)data, size));
  const KeyProfile profile = {Read, &sections, Log};
  KeyRecordList list;
  if (ReadKeyRecords(&profile, &list) != kLoadOk) abort();  // memory never runs out here
  for (int r = 0; r < list.count; ++r) {
    const KeyRecord& record = list.records[r];
    if (!memchr(record.name, '\0', sizeof record.name) ||
        !memchr(record.owner, '\0', sizeof record.owner) || record.count < 0)
      abort();
    for (int e = 0; e < record.count; ++e) {
      const SettingsEntry& entry = record.entries[e];
      if (!memchr(entry.functionName, '\0', sizeof entry.functionName)) abort();
      const uint32_t allowed = 0xFF | KLCX_KEY_SHIFT | KLCX_KEY_CTRL;
      if ((entry.keyCode & 0xFF) == 0 || (entry.keyCode & ~allowed) != 0) abort();
    }
  }
  FreeKeyRecords(&list);
  return 0;
}
