#pragma once
// The last text written to each label and menu item of the basic face. The phone is slow
// and a status report arrives every second: a text that did not change is not written
// again. Emptied whenever the session state changes, so every element is written once
// after each change. GUI thread only.
#include <string>
#include <unordered_map>

class TBasicTextCache {
public:
    // True when `text` differs from what `element` shows as far as the cache knows (the
    // caller must write it); the cache then holds `text` for it.
    bool Set(const void* element, const std::u16string& text);
    void Clear() { texts_.clear(); }
    size_t Count() const { return texts_.size(); }

private:
    std::unordered_map<const void*, std::u16string> texts_;
};
