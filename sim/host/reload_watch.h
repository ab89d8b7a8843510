// simhost --watch: the files an author edits while the core runs. The package files of the
// core's Q_AP folder, the images and modules they name, the modules an image's module table
// names with "$" (the image's folder), and a script source next to an image: NAME.qts (the
// script language) or NAME.qtz (the text form, told apart from NAME.QTZ by letter case, as
// Wine on Linux does; on Windows keep it elsewhere) beside NAME.QTZ. A changed source is
// compiled again with qtzc, or assembled with qtzasm --check, before the reload.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

class ReloadWatch {
 public:
  enum class Outcome { kNothing, kReload, kRefused };

  ReloadWatch(std::string coreFolder, std::string qtzasm);
  // Takes the current state of every watched file as the state the running core has.
  void Start();
  // Call now and then. kReload: something changed and settled (one call later), sources are
  // assembled again; report says what changed. kRefused: a source does not assemble; report
  // holds qtzasm's messages and the running core should be left alone.
  Outcome Poll(std::string& report);

 private:
  struct Stamp {
    ULONGLONG size = 0;
    FILETIME written = {};
    bool exists = false;
    bool operator==(const Stamp& other) const;
  };
  struct Watched {
    std::string path;
    std::string source;  // the .qtz that assembles into path, or empty
  };
  std::vector<Watched> List() const;
  std::map<std::string, Stamp> Stamps(const std::vector<Watched>& files) const;
  bool Assemble(const Watched& image, std::string& messages) const;
  std::string Relative(const std::string& path) const;

  std::string coreFolder_;
  std::string qtzasm_;
  std::map<std::string, Stamp> running_;  // what the running core was started from
  std::map<std::string, Stamp> pending_;  // a change seen once, acted on when it holds
};
