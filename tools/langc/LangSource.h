#pragma once
// The readable source of a language file: UTF-8 text with "[section]" lines and
// "key = text" lines. In texts, \n is a line break and \\ a backslash; any other
// backslash is kept. Blank lines and lines starting with '#' are skipped.
#include <string>
#include <string_view>
#include <vector>

#include "ui/Lang.h"

// False with a message naming the line for: a line that is neither, an entry before the
// first section, a key given twice in a section, a section given twice, text that is not
// UTF-8.
bool ParseLangSource(std::string_view text, std::vector<TLangSourceSection>* sections,
                     std::string* error);
