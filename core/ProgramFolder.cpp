/*
 * Turns a file name into a path: a backslash-led name stays as is; any other follows the program
 * folder and one backslash.
 */
#include "core/ProgramFolder.h"

#include "platform/Files.h"
#include "platform/Platform.h"

std::u16string ProgramFilePath(const std::u16string& name) {
    if (!name.empty() && name[0] == u'\\') return name;
    std::u16string folder;
    if (platform::IsInstalled() && platform::Sys().files) folder = platform::Sys().files->ProgramFolder();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder + name;
}
