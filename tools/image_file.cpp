/*
 * Writes an image through a temporary file beside the target and renames it into place, removing
 * the temporary file whenever a step fails.
 */
#include "image_file.h"

#include <stdio.h>

#include <fstream>

bool WriteImageFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    if (!out.good()) {
      out.close();
      remove(temporary.c_str());
      return false;
    }
  }
  // Clears any old file first, since rename can fail where the target already exists.
  remove(path.c_str());
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    remove(temporary.c_str());
    return false;
  }
  return true;
}
