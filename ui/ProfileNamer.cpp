/*
 * Builds a profile's shown name from a translated template and the two interfaces' type captions.
 * It also keeps the program's single namer, which CreateProfileNamer installs and
 * DestroyProfileNamer uninstalls before freeing.
 */
#include "ui/ProfileNamer.h"

#include <memory>

#include "core/Translator.h"

namespace {

// Only the first occurrence is replaced. A template without the placeholder stays as it is.
void ReplaceFirst(std::u16string& text, std::u16string_view what, const std::u16string& with) {
    if (const size_t at = text.find(what); at != std::u16string::npos) text.replace(at, what.size(), with);
}

std::unique_ptr<TProfileNamer> gNamer;

}  // namespace

std::u16string TProfileNamer::NameFor(const std::string& source, const std::string& target) {
    if (!TypeCaptionOf) return {};
    const std::u16string sourceCaption = TypeCaptionOf(source);
    const std::u16string targetCaption = TypeCaptionOf(target);
    // An empty name tells the caller that a caption is not available yet.
    if (sourceCaption.empty() || targetCaption.empty()) return {};
    std::u16string name = Translate("setup.wizard_profile_name_unicode");
    ReplaceFirst(name, u"%source", sourceCaption);
    ReplaceFirst(name, u"%target", targetCaption);
    return name;
}

TProfileNamer* UIProfileNamer() { return gNamer.get(); }

void CreateProfileNamer() {
    if (!gNamer) gNamer = std::make_unique<TProfileNamer>();
    SetProfileNamer(gNamer.get());
}

void DestroyProfileNamer() {
    // Uninstalls only when the installed namer is this one, so a different installed namer stays
    // in place. Doing this before reset means the freed object is never left installed.
    if (ProfileNamer() == gNamer.get()) SetProfileNamer(nullptr);
    gNamer.reset();
}
