// Writing an image the tools made: whole or not at all, so a failed write never leaves a
// half-written .QTZ where the core would load it.
#pragma once
#include <string>

// Writes bytes to a temporary file beside path, then puts it in path's place; false, with
// nothing left behind, when any step fails.
bool WriteImageFile(const std::string& path, const std::string& bytes);
