#pragma once
// The support information file "support.txt": the log list, the cellular line names, the
// network configuration as the provisioning engine reports it and five registry trees.
// Only reads; changes no setting.
//
// Secrets never reach the file: a registry value or provisioning parameter whose name
// marks one (password, key, PSK, secret, phrase, credential) shows as "***" (an empty one
// as ""), and any text a secret value holds is masked wherever else it appears.
//
// The window half of the command (the log list's lines, the notice's owner) belongs to
// the main window, which passes them in. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "core/ProgramFolder.h"
#include "platform/Types.h"

inline constexpr char16_t kSupportFileName[] = u"support.txt";
inline constexpr char16_t kMaskedValue[] = u"***";

class TZLVNSupportDump {
public:
    // The whole file's lines. A failure while collecting keeps what was gathered.
    std::vector<std::u16string> Collect(const std::vector<std::u16string>& logLines);
    // "[key]", its DWORD and string values, then its subkeys, depth first.
    void DumpRegistryKey(const std::u16string& keyPath, std::vector<std::u16string>& lines);
    // UTF-16LE after its byte-order mark, CR LF after every line, one write. False when the
    // file could not be written.
    static bool WriteLines(const std::u16string& path, const std::vector<std::u16string>& lines);

    // The "Save support info" command: deletes the old file, collects, writes, and tells
    // the user whether the file was saved. True when it was.
    bool SaveSupportInfo(const std::vector<std::u16string>& logLines, platform::HWND owner);

    // Masks the texts of secret values met so far, and secret provisioning parameters.
    std::u16string Mask(std::u16string line) const;

    // Texts of secret values seen while dumping (at least 3 characters long).
    std::vector<std::u16string> Secrets;

private:
    // The secret values below the program's own keys, so they are masked in the log and
    // the network lines too, which come before the registry in the file.
    void GatherSecrets(const std::u16string& keyPath);
};

// Whether a value or parameter name marks a secret (any letter case).
bool IsSecretName(std::u16string_view name);
// `<parm name="Password" value="…"/>` with the value of every secret parameter as "***";
// for any text that may carry a provisioning document (log lines, diagnostics).
std::u16string MaskSecretParameters(std::u16string line);
