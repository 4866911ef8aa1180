#pragma once
// Where the program keeps its own files (log, undo records, support file).
#include <string>

// A name that begins with a backslash as it is; any other in the program's folder.
std::u16string ProgramFilePath(const std::u16string& name);
