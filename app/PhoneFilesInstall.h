#pragma once
// The build stages the phone's program files (language files, skin files) in a folder that
// mirrors the phone's layout ("<staging>/Program Files/Zelvanet/..."). Before the program
// initialises, the files that the phone lacks, or holds in an older version, are copied
// into the phone's folder; newer files on the phone are left alone.
#include <filesystem>
#include <string>

// Copies every regular file below `staging` to the same place below `phoneRoot` when it is
// missing there or older. Returns how many files were copied; errors go to `error` (the
// copying goes on with the next file). A missing staging folder copies nothing.
int InstallPhoneFiles(const std::filesystem::path& staging, const std::filesystem::path& phoneRoot,
                      std::string* error = nullptr);
