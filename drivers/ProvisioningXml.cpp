#include "drivers/ProvisioningXml.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Provisioning.h"
#include "platform/SystemInfo.h"

namespace {

// Kept between ShowWaitCursor and HideWaitCursor; 0 while none is shown.
platform::HANDLE gWaitCursor = 0;

const char16_t* const kDumpedCharacteristics[] = {
    u"CM_Mappings",   u"CM_Planner",    u"CM_Networks",   u"CM_ProxyEntries", u"Wi-Fi",
    u"CM_PPPEntries", u"CM_VPNEntries", u"CM_NetEntries", u"CM_GPRSEntries",
};

}  // namespace

bool ProcessConfigXML(std::u16string_view document, std::u16string* result) {
    if (!platform::IsInstalled() || !platform::Sys().provisioning) return false;
    std::u16string answer;
    const platform::HRESULT hr = platform::Sys().provisioning->DMProcessConfigXML(
        document, platform::CFGFLAG_PROCESS, &answer);
    if (hr != platform::S_OK) return false;
    if (result) *result = std::move(answer);
    return true;
}

std::u16string NetworkConfigurationQuery() {
    std::u16string document = u"<wap-provisioningdoc>";
    for (const char16_t* type : kDumpedCharacteristics) {
        document += u"<characteristic-query type=\"";
        document += type;
        document += u"\" recursive=\"true\"/>";
    }
    document += u"</wap-provisioningdoc>";
    return document;
}

std::vector<std::u16string> IndentProvisioningAnswer(std::u16string s) {
    // One pass suffices: the replacement ">\r\n<" cannot form a new "><".
    std::u16string split;
    split.reserve(s.size() + s.size() / 8);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'>' && i + 1 < s.size() && s[i + 1] == u'<') {
            split += u">\r\n";
            continue;
        }
        split += s[i];
    }

    std::vector<std::u16string> lines;
    int depth = 0;
    size_t pos = 0;
    for (;;) {
        const size_t end = split.find(u"\r\n", pos);
        if (end == std::u16string::npos) {
            if (pos < split.size()) lines.push_back(split.substr(pos));
            break;
        }
        std::u16string line = split.substr(pos, end - pos);
        pos = end + 2;
        const bool closing = line.starts_with(u"</");
        if (closing && --depth < 0) depth = 0;
        const bool selfClosing = line.ends_with(u"/>");
        lines.push_back(std::u16string(static_cast<size_t>(depth) * 4, u' ') + line);
        if (!selfClosing && !closing) ++depth;
    }
    return lines;
}

std::optional<std::vector<std::u16string>> DumpNetworkConfiguration() {
    std::u16string answer;
    if (!ProcessConfigXML(NetworkConfigurationQuery(), &answer)) return std::nullopt;
    return IndentProvisioningAnswer(std::move(answer));
}

void ShowWaitCursor() {
    platform::SystemInfo* system = platform::Sys().system;
    const platform::HANDLE cursor = system->LoadWaitCursor();
    if (cursor == 0) return;
    // Not counted: the replaced handle is released rather than leaked.
    if (gWaitCursor != 0 && gWaitCursor != cursor) system->DestroyCursor(gWaitCursor);
    gWaitCursor = cursor;
    system->SetCursor(cursor);
    system->ShowCursor(true);
}

void HideWaitCursor() {
    if (gWaitCursor == 0) return;
    platform::SystemInfo* system = platform::Sys().system;
    system->ShowCursor(false);
    system->SetCursor(0);
    system->ReleaseCapture();
    system->DestroyCursor(gWaitCursor);
    gWaitCursor = 0;
}

std::u16string GetOEMInfo() {
    if (!platform::IsInstalled() || !platform::Sys().system) return {};
    std::u16string text;
    if (!platform::Sys().system->GetOEMInfo(&text)) return {};
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

void DelayWithMessages(platform::DWORD ms, bool modal, platform::MessageLoop* application) {
    platform::Services& sys = platform::Sys();
    if (!application) application = sys.loop;
    if (!application) {
        sys.clock->Sleep(ms);
        return;
    }
    const platform::DWORD start = sys.clock->GetTickCount();
    // The unsigned 32-bit difference stays right across a wrap of the tick count; a
    // signed difference of the two ticks would go negative there and never end the wait.
    auto elapsed = [&] {
        return static_cast<uint64_t>(
            static_cast<platform::DWORD>(sys.clock->GetTickCount() - start));
    };
    // Between pumps the thread rests for a short slice: on the phone's own clock this keeps
    // the wait from spinning, and on a virtual clock the main thread's sleep is what moves
    // time on, so timers falling due meanwhile fire in the next pump.
    constexpr uint64_t kPumpSliceMs = 10;
    while (elapsed() < ms) {
        application->ProcessMessages(modal);
        const uint64_t passed = elapsed();
        if (passed < ms)
            sys.clock->Sleep(static_cast<platform::DWORD>(std::min(ms - passed, kPumpSliceMs)));
    }
}

bool TimeElapsed(platform::DWORD start, platform::DWORD ms) {
    const platform::DWORD now = platform::GetTickCount();
    return now < start || now - start > ms;
}
