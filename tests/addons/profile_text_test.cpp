// The key-assignment component reads its configuration file once and answers every value from
// memory: each answer must be the one GetPrivateProfileStringA gives for the same file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "profile_text.h"

namespace {

struct Query {
  const char* section;  // never null: the reader always names one
  const char* key;      // null: the key names of the section
  uint32_t capacity;
};

// Files that stress what the system's reader does with lines, names, values and lists.
const std::string kFiles[] = {
    "[Keys]\r\nA=1\r\nB=2\r\n[A]\r\nCode0=855\r\nName0=Cycle\r\n",
    // white space, tabs, case, CR-only and LF-only line ends, a ctrl-Z at the end
    "  [ keys ]  \r\n\t a \t=\t x y \t\r[KEYS]\nA=second section\n\n[Keys]\na=third\x1A",
    // quotes: a pair, a lone one, mixed, one cut by a short buffer
    "[Q]\r\nPair=\"quoted\"\r\nLone=\"open\r\nMixed='x\"\r\nSingle='s'\r\nEmpty=\"\"\r\n"
    "Long=\"abcdefghijklmnop\"\r\nOne=\"\r\n",
    // keys before any section, lines without "=", comments, duplicates, nameless keys
    "Top=1\r\n[S]\r\n;comment=1\r\nNoValue\r\nDup=first\r\nDup=second\r\n=v1\r\n=v2\r\nLast=\r\n",
    // headers: nested brackets, no closing bracket, text after the bracket, an empty name
    "[a]b]\r\nK=1\r\n[open\r\nK2=2\r\n[x] trailing\r\nK3=3\r\n[]\r\nK4=4\r\n",
    // a NUL inside a name and a value, spaces around "=" only
    std::string("[N]\r\nAb\0cd=1\r\nV=12\0 34\r\n = \r\n", 29),
};

const Query kQueries[] = {
    {"Keys", nullptr, 4096}, {"Keys", nullptr, 5},  {"Keys", nullptr, 3},  {"Keys", "A", 64},
    {"keys", "a", 64},       {" Keys ", " A ", 64}, {"A", "Code0", 128},   {"A", "Name0", 4},
    {"Q", "Pair", 64},       {"Q", "Lone", 64},     {"Q", "Mixed", 64},    {"Q", "Single", 64},
    {"Q", "Empty", 64},      {"Q", "Long", 8},      {"Q", "Long", 17},     {"Q", "Long", 18},
    {"Q", "One", 64},        {"Q", nullptr, 64},    {"S", nullptr, 4096},  {"S", nullptr, 9},
    {"S", "Dup", 64},        {"S", "NoValue", 64},  {"S", ";comment", 64}, {"S", "Last", 64},
    {"", "Top", 64},         {"a]b", "K", 64},      {"open", "K2", 64},    {"x", "K3", 64},
    {"", "K4", 64},          {"", nullptr, 64},     {"Missing", "A", 64},  {"Missing", nullptr, 64},
    {"N", "Ab", 64},         {"N", "V", 64},        {"N", nullptr, 64},    {"Q", "", 64},
};

std::string Answer(const char* out, uint32_t length, bool list) {
  // A list is compared up to its double NUL (or the length given), a value as a string.
  if (!list) return std::to_string(length) + ":" + out;
  std::string text = std::to_string(length) + ":";
  for (uint32_t i = 0; i < length; ++i) text += out[i] ? out[i] : '|';
  return text;
}

TEST(ProfileText, AnswersAsTheSystemReadsTheSameFile) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + "klcx-profile-text-" +
                           std::to_string(GetCurrentProcessId()) + ".CFG";
  for (size_t f = 0; f < std::size(kFiles); ++f) {
    const std::string& bytes = kFiles[f];
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
    ProfileText text;
    ASSERT_TRUE(ProfileTextParse(bytes.data(), (uint32_t)bytes.size(), &text));
    for (const Query& query : kQueries) {
      std::vector<char> ours(query.capacity, 'x'), system(query.capacity, 'x');
      const uint32_t ourLength =
          ProfileTextRead(&text, query.section, query.key, ours.data(), query.capacity);
      const uint32_t systemLength = GetPrivateProfileStringA(query.section, query.key, "",
                                                             system.data(), query.capacity,
                                                             path.c_str());
      EXPECT_EQ(Answer(ours.data(), ourLength, !query.key),
                Answer(system.data(), systemLength, !query.key))
          << "file " << f << ", [" << query.section << "] " << (query.key ? query.key : "(names)")
          << ", " << query.capacity << " bytes";
    }
    ProfileTextFree(&text);
  }
  DeleteFileA(path.c_str());
}

}  // namespace
