/*
 * Tests core::ShellRequest, which expands a file path and a directory path and asks the shell to
 * open the file, returning 1 when a program was started and 0 otherwise. A shell failure appears
 * as one message caught by MessageCapture, and its text names the expanded path, so the path rules
 * can be checked through it. A leading "$" takes the module folder passed in, a drive path or web
 * address is kept, and any other relative path is placed below the simulator folder set in SetUp.
 * Paths too long to expand are refused with one log line and no message.
 */
#include <gtest/gtest.h>

#include <string>

#include "linked_core_fixture.h"
#include "log_limit.h"
#include "message_capture.h"
#include "shell_request.h"
#include "sim_control.h"
#include "temp_folder.h"

namespace {

// An extension that no program is associated with.
constexpr char kUnknownExtension[] = ".klcxunknown";
constexpr char kNoAssociationText[] = "No application is associated with the request:";
constexpr char kCannotRunText[] = "The application associated with the request:";
// A started program gets this long to write its report (a hang guard, not a measurement).
constexpr int kProgramWaitRounds = 300;
constexpr DWORD kProgramWaitMs = 50;

class ShellRequestTest : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    // Every relative path in these tests resolves below this temporary folder.
    SimCtl_SetShellFolder(simFolder.path().c_str());
  }
  // The one message shown, or "" when none or several were.
  std::string Shown() const {
    return capture.shown().size() == 1 ? capture.shown()[0].text : std::string();
  }
  // Builds the full message text: title line, blank line, intro, blank line, path, then the outro,
  // which starts with its own line breaks.
  static std::string Expected(const char* intro, const std::string& file, const char* outro) {
    return "Tarvenn Core FS Interface - Error\r\n\r\n" + std::string(intro) + "\r\n\r\n" + file +
           outro;
  }

  TempFolder simFolder;
  TempFolder moduleFolder;
  MessageCapture capture;
};

constexpr char kNoAssociationOutro[] =
    "\r\n\r\nPlease install a suitable application and try again.";
constexpr char kCannotRunOutro[] = "\r\n\r\n cannot be run.";

TEST_F(ShellRequestTest, PathRulesShowInTheFailureMessage) {
  const std::string name = std::string("a") + kUnknownExtension;
  // The file exists in both folders, so each message comes from the missing association and not
  // from a missing file.
  moduleFolder.Write(name, "x");
  simFolder.Write(name, "x");
  struct Case {
    std::string file;
    const char* folder;
    std::string opened;
  };
  const Case cases[] = {
      {"$" + name, moduleFolder.path().c_str(), moduleFolder.path() + name},  // "$" rule
      {moduleFolder.path() + name, nullptr, moduleFolder.path() + name},      // drive: unchanged
      {name, moduleFolder.path().c_str(), simFolder.path() + name},           // simulator folder
      {"klcxunknown://example/a", nullptr, "klcxunknown://example/a"},        // web address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    capture.shown().clear();
    EXPECT_EQ(core::ShellRequest(c.file.c_str(), nullptr, nullptr, c.folder), 0);
    EXPECT_EQ(Shown(), Expected(kNoAssociationText, c.opened, kNoAssociationOutro));
    ASSERT_EQ(capture.shown().size(), 1u);
    // Every failure message in this table carries the same style and severity values.
    EXPECT_EQ(capture.shown()[0].style, 2u);
    EXPECT_EQ(capture.shown()[0].severity, 4u);
  }
}

TEST_F(ShellRequestTest, DollarWithoutFolderIsDropped) {
  const std::string name = std::string("b") + kUnknownExtension;
  // With no folder the "$" is dropped and the bare name is tried, which the message shows on a
  // line of its own.
  EXPECT_EQ(core::ShellRequest(("$" + name).c_str(), nullptr, nullptr, nullptr), 0);
  EXPECT_NE(Shown().find("\r\n" + name + "\r\n"), std::string::npos) << Shown();
}

TEST_F(ShellRequestTest, MissingFileCannotBeRun) {
  const std::string missing = moduleFolder.path() + "missing.exe";
  // The file does not exist, so the message is the cannot-be-run one rather than the association
  // one.
  EXPECT_EQ(core::ShellRequest(missing.c_str(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Shown(), Expected(kCannotRunText, missing, kCannotRunOutro));
}

TEST_F(ShellRequestTest, StartedProgramReportsSuccess) {
  // Both "$" paths expand to the program folder: the file to the program in it, and the directory
  // to the folder itself.
  EXPECT_EQ(core::ShellRequest("$noop_program.exe", "--quiet", "$", ProgramFolder().c_str()), 1);
  EXPECT_TRUE(capture.shown().empty());
}

// The directory follows the file's rule: a drive as given, "$" in the folder, anything else
// below the simulator's folder.
TEST_F(ShellRequestTest, DirectoryFollowsThePathRules) {
  // The program writes its working directory to the quoted report path it receives as its
  // argument.
  const std::string program = ProgramFolder() + "cwd_program.exe";
  struct Case {
    std::string directory;
    std::string startedIn;
  };
  const Case cases[] = {
      {moduleFolder.path() + "drive", moduleFolder.path() + "drive"},
      {"relative", simFolder.path() + "relative"},
      {"$dollar", moduleFolder.path() + "dollar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    // The directory must exist before the start; the assertion stops the case if it cannot be made
    // or already exists.
    ASSERT_TRUE(CreateDirectoryA(c.startedIn.c_str(), nullptr));
    const std::string report = moduleFolder.path() + "cwd.txt";
    // Removes the previous case's report so the polling below cannot read a stale directory.
    DeleteFileA(report.c_str());
    ASSERT_EQ(core::ShellRequest(program.c_str(), ("\"" + report + "\"").c_str(),
                                 c.directory.c_str(), moduleFolder.path().c_str()),
              1);
    std::string startedIn;
    // Polls up to 300 rounds of 50 ms, about 15 seconds, until the report has content.
    for (int round = 0; round < kProgramWaitRounds && startedIn.empty(); ++round) {
      Sleep(kProgramWaitMs);
      startedIn = moduleFolder.Read("cwd.txt");
    }
    while (!startedIn.empty() && startedIn.back() == '\\') startedIn.pop_back();
    EXPECT_EQ(startedIn, c.startedIn);
  }
  EXPECT_TRUE(capture.shown().empty());
}

TEST_F(ShellRequestTest, PathsThatDoNotFitAreRefusedWithALogLine) {
  // 300 characters are refused on their own; 250 pass alone but not once the 14-character folder
  // replaces "$".
  const std::string longName(300, 'n');
  const std::string fitsAlone(250, 'n');
  const char* folder = "C:\\0123456789\\";
  struct Case {
    std::string file;
    std::string directory;  // "" for none
  };
  const Case cases[] = {
      {"C:\\" + longName, ""},
      {"$" + fitsAlone, ""},
      {"C:\\a.exe", "$" + fitsAlone},
  };
  for (const Case& c : cases) {
    HostLogClear();
    core::LimitedLinesReset();  // each case as the first of its flight: one line, not a count
    const char* directory = c.directory.empty() ? nullptr : c.directory.c_str();
    EXPECT_EQ(core::ShellRequest(c.file.c_str(), nullptr, directory, folder), 0);
    // Each refused call leaves exactly one log line, at level 1.
    ASSERT_EQ(HostLogLines().size(), 1u);
    EXPECT_EQ(HostLogLines()[0].level, 1u);
  }
  EXPECT_TRUE(capture.shown().empty()) << "refused before the shell was asked";
}

}  // namespace
