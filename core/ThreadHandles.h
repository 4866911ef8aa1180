#pragma once
// Worker threads and the main thread.
//
// The thread-handle list: a worker's creator hands the thread handle over and forgets
// it; a 10-second window-less timer on the main thread closes the handles of threads
// that have ended, and the rest are closed at program end. Closing never stops or waits
// for a thread. Add, Reap and CloseAll run on the main thread only (no lock).
//
// LogFromThread: a worker hands one log line to the main thread (message 1145 to the
// main window) and blocks until the main thread has written it through the logger.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class TZLVNBase;

class TZLVNThreadHandles {
  public:
    TZLVNThreadHandles();
    // CloseAll.
    ~TZLVNThreadHandles();

    // 0 is ignored; otherwise the list owns the handle from now on.
    void Add(platform::HANDLE thread);
    // Closes the handles of threads that have ended (a wait of 0 ms reports them
    // signalled); order is not kept.
    void Reap();
    // Reap, then closes every remaining handle without waiting and empties the list.
    void CloseAll();

    std::vector<platform::HANDLE> Handles;
};

// The program-wide list; nullptr before CreateThreadHandles and after DestroyThreadHandles.
TZLVNThreadHandles* ThreadHandles();
// Module initialisation: creates the list and the 10-second reaping timer on the
// platform loop (the loop must be installed).
void CreateThreadHandles();
// Module finalisation: kills the timer and frees the list, closing every handle.
void DestroyThreadHandles();

inline constexpr platform::DWORD kThreadReapIntervalMs = 10000;

// The window that receives the cross-thread messages; set by the GUI when the main window
// exists, 0 before and after. Readable from any thread.
void SetMainWindowHandle(platform::HWND window);
platform::HWND MainWindowHandle();

inline constexpr platform::UINT WM_ZLVN_THREAD_LOG = 1145;
inline constexpr platform::UINT WM_ZLVN_STATS_INTERVAL = 1147;

// The record whose address travels in the second parameter of message 1145. The worker
// keeps it alive until the send returns. On the phone every field was 32 bits; here
// the pointers are the host's width, which is safe because the record never leaves the
// process and is read only while its sender waits.
struct TZLVNThreadLogRecord {
    const TZLVNBase* Sender = nullptr;  // whose Name becomes the source; may be null
    int32_t Detail = 0;
    const void* TextBlock = nullptr;  // UTF-16 units without terminator, or null
    int32_t TextBytes = 0;            // 2 x characters; 0 for an empty text
};

// Any thread except the main thread (there it writes directly through the window
// procedure). Every line has kind information. Returns when the line is written, or at
// once when no main window is set.
void LogFromThread(const TZLVNBase* sender, const std::u16string& text, int32_t detail);

// The main window's handling of message 1145: writes the record's line with the logger's
// WriteFor (kind information) and answers 0; a first parameter other than 1 is not
// handled (nullopt). The window keeps its log list from repainting around this call.
std::optional<platform::LRESULT> HandleThreadLogMessage(platform::WPARAM wParam,
                                                        platform::LPARAM lParam);

// Text blocks: a separately allocated copy of a text that can be handed to another
// thread. A block belongs to whoever holds it last; the readers do not free it.
using TZLVNTextBlock = std::unique_ptr<uint8_t[]>;
// 8-bit text: bytes = length. An empty text gives no block and 0.
TZLVNTextBlock TextToBlock(std::string_view text, int32_t* bytes);
// UTF-16 text: bytes = 2 x characters. An empty text gives no block and 0.
TZLVNTextBlock WideTextToBlock(std::u16string_view text, int32_t* bytes);
// Empty for no block or a length of 0 or less; an odd last byte is ignored.
std::string BlockToText(const void* block, int32_t bytes);
std::u16string BlockToWideText(const void* block, int32_t bytes);
