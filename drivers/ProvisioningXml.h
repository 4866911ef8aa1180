#pragma once
// Sending provisioning documents to the phone's provisioning engine, the network
// configuration dump of the support information, and small system helpers many parts
// use: the wait cursor, the OEM text, a delay that keeps the user interface alive and an
// elapsed-time test. Main thread only, except TimeElapsed and GetOEMInfo.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {
class MessageLoop;
}

// Sends `document` with the process flag. On success `result` (may be null) receives the
// engine's answer; on failure it is left untouched.
bool ProcessConfigXML(std::u16string_view document, std::u16string* result);

// The connection, proxy and Wi-Fi configuration as one indented line per element;
// nullopt when the engine refused the query.
std::optional<std::vector<std::u16string>> DumpNetworkConfiguration();
// The query document DumpNetworkConfiguration sends.
std::u16string NetworkConfigurationQuery();
// Splits an answer into one line per element, indented 4 blanks per open element.
std::vector<std::u16string> IndentProvisioningAnswer(std::u16string answer);

// Not counted: a second show replaces the cursor; a hide without a show does nothing.
void ShowWaitCursor();
void HideWaitCursor();

// The device's OEM information text; empty on failure.
std::u16string GetOEMInfo();

// Waits `ms` while window messages keep being processed (`modal` selects the variant for
// a modal loop), resting on the platform clock in short slices between pumps, so that on
// a virtual clock the wait itself moves time on. Without a loop given, the platform's
// loop is used; without one either, the thread sleeps on the platform clock.
void DelayWithMessages(platform::DWORD ms, bool modal = false,
                       platform::MessageLoop* application = nullptr);

// True once more than `ms` has passed since `start`, and also as soon as the tick count
// has wrapped past zero after `start`.
bool TimeElapsed(platform::DWORD start, platform::DWORD ms);
