/*
 * Keeps one program-wide list of worker thread handles and closes them. A repeating main-loop
 * timer closes the handles of threads that have ended, and destroying the list closes the rest.
 * CreateThreadHandles sets up the list and the timer, and DestroyThreadHandles kills the timer
 * before freeing the list. Worker log lines reach the main thread this way: LogFromThread copies
 * the text into a block, points a stack record at it and sends it synchronously to the main
 * window, where HandleThreadLogMessage reads it back into the logger. The block helpers copy 8-bit
 * or UTF-16 text into separate byte buffers and back.
 */
#include "core/ThreadHandles.h"

#include <atomic>
#include <cstring>

#include "core/Logger.h"
#include "core/Object.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Threads.h"

namespace {

std::unique_ptr<TZLVNThreadHandles> gThreadHandles;
platform::TimerId gReapTimer = 0;
// Atomic because workers read it in LogFromThread while the GUI sets it on the main thread.
std::atomic<platform::HWND> gMainWindow{0};

platform::Threads* ThreadsOrNull() {
    return platform::IsInstalled() ? platform::Sys().threads : nullptr;
}

}  // namespace

TZLVNThreadHandles::TZLVNThreadHandles() = default;

TZLVNThreadHandles::~TZLVNThreadHandles() { CloseAll(); }

void TZLVNThreadHandles::Add(platform::HANDLE thread) {
    // A zero handle is dropped, so Reap and CloseAll never pass 0 to CloseHandle.
    if (thread != 0) Handles.push_back(thread);
}

void TZLVNThreadHandles::Reap() {
    // With no platform installed nothing is waited on or closed; the list stays as it is.
    platform::Threads* threads = ThreadsOrNull();
    if (!threads) return;
    bool closedOne = true;
    // Each close swaps the last handle into the freed slot, so the scan starts over. It ends once
    // a full pass closes nothing or the list is empty.
    while (closedOne && !Handles.empty()) {
        closedOne = false;
        for (size_t i = 0; i < Handles.size(); ++i) {
            // A zero timeout only polls: a thread still running is skipped and never waited for.
            if (threads->WaitForSingleObject(Handles[i], 0) != platform::WAIT_OBJECT_0) continue;
            threads->CloseHandle(Handles[i]);
            Handles[i] = Handles.back();
            Handles.pop_back();
            closedOne = true;
            break;
        }
    }
}

void TZLVNThreadHandles::CloseAll() {
    Reap();
    // Without a platform the remaining handles are only dropped from the list, not closed.
    if (platform::Threads* threads = ThreadsOrNull()) {
        for (platform::HANDLE handle : Handles) threads->CloseHandle(handle);
    }
    Handles.clear();
}

TZLVNThreadHandles* ThreadHandles() { return gThreadHandles.get(); }

void CreateThreadHandles() {
    // Repeated calls keep the existing list, and the timer is set at most once.
    if (!gThreadHandles) gThreadHandles = std::make_unique<TZLVNThreadHandles>();
    if (gReapTimer == 0 && platform::IsInstalled() && platform::Sys().loop) {
        gReapTimer = platform::Sys().loop->SetTimer(kThreadReapIntervalMs, [] {
            // The list is looked up on each tick, so a tick after DestroyThreadHandles finds
            // nullptr and does nothing.
            if (TZLVNThreadHandles* list = ThreadHandles()) list->Reap();
        });
    }
}

void DestroyThreadHandles() {
    if (gReapTimer != 0) {
        if (platform::IsInstalled() && platform::Sys().loop)
            platform::Sys().loop->KillTimer(gReapTimer);
        // Zeroed even when the loop is gone, so a later CreateThreadHandles can set a new timer.
        gReapTimer = 0;
    }
    // Destroying the list runs CloseAll, which closes every handle still held.
    gThreadHandles.reset();
}

void SetMainWindowHandle(platform::HWND window) { gMainWindow = window; }

platform::HWND MainWindowHandle() { return gMainWindow.load(); }

void LogFromThread(const TZLVNBase* sender, const std::u16string& text, int32_t detail) {
    const platform::HWND window = MainWindowHandle();
    if (window == 0 || !platform::IsInstalled() || !platform::Sys().loop) return;
    // The record and the block live on this stack frame. SendMessage does not return until the
    // main thread has handled the message, so the pointers it carries stay valid throughout.
    TZLVNThreadLogRecord record;
    record.Sender = sender;
    record.Detail = detail;
    TZLVNTextBlock block = WideTextToBlock(text, &record.TextBytes);
    record.TextBlock = block.get();
    platform::Sys().loop->SendMessage(window, WM_ZLVN_THREAD_LOG, 1,
                                      reinterpret_cast<platform::LPARAM>(&record));
}

std::optional<platform::LRESULT> HandleThreadLogMessage(platform::WPARAM wParam,
                                                        platform::LPARAM lParam) {
    // A first parameter of 1 marks a log record, as sent by LogFromThread.
    if (wParam != 1) return std::nullopt;
    const auto* record = reinterpret_cast<const TZLVNThreadLogRecord*>(lParam);
    // A null record is still answered 0, as handled.
    if (record) {
        if (TZLVNLogger* logger = Logger()) {
            logger->WriteFor(BlockToWideText(record->TextBlock, record->TextBytes), record->Sender,
                             lkInformation, record->Detail);
        }
    }
    return 0;
}

TZLVNTextBlock TextToBlock(std::string_view text, int32_t* bytes) {
    *bytes = 0;
    if (text.empty()) return nullptr;
    TZLVNTextBlock block = std::make_unique<uint8_t[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    *bytes = static_cast<int32_t>(text.size());
    return block;
}

TZLVNTextBlock WideTextToBlock(std::u16string_view text, int32_t* bytes) {
    *bytes = 0;
    if (text.empty()) return nullptr;
    // Two bytes per UTF-16 unit: u"ab" gives a 4-byte block and *bytes = 4.
    const size_t size = text.size() * sizeof(char16_t);
    TZLVNTextBlock block = std::make_unique<uint8_t[]>(size);
    std::memcpy(block.get(), text.data(), size);
    *bytes = static_cast<int32_t>(size);
    return block;
}

std::string BlockToText(const void* block, int32_t bytes) {
    if (!block || bytes <= 0) return {};
    return std::string(static_cast<const char*>(block), static_cast<size_t>(bytes));
}

std::u16string BlockToWideText(const void* block, int32_t bytes) {
    if (!block || bytes <= 0) return {};
    // An odd count drops its last byte: 5 bytes give 2 characters, of which 4 bytes are copied.
    std::u16string text(static_cast<size_t>(bytes) / 2, u'\0');
    std::memcpy(text.data(), block, text.size() * sizeof(char16_t));
    return text;
}
