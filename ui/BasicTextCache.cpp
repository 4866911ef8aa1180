/*
 * Remembers each element's last written text and reports whether a new text needs writing.
 */
#include "ui/BasicTextCache.h"

bool TBasicTextCache::Set(const void* element, const std::u16string& text) {
    auto [it, added] = texts_.try_emplace(element, text);
    if (added) return true;
    if (it->second == text) return false;
    it->second = text;
    return true;
}
