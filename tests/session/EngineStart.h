#pragma once
// The session's engine objects started and destroyed the way the program does it, for
// the session tests and the crash-kill child: creation, settings, the log sink, recovery
// of what an earlier run left, then initialisation, all in start-up's order.
#include <optional>
#include <thread>
#include <vector>

#include "connmgr/ConnMgr.h"
#include "core/Logger.h"
#include "core/ThreadHandles.h"
#include "interfaces/Interfaces.h"
#include "monitor/KeepAlive.h"
#include "monitor/Power.h"
#include "platform/MessageLoop.h"
#include "platform/Platform.h"
#include "platform/Threads.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "sharing/RegistryRecovery.h"
#include "sharing/TCPIP.h"
#include "wifi/Wifi.h"

// Returns the stand-in main window that workers log through (1145), published as the
// main window handle.
inline platform::HWND StartSessionObjects(platform::MessageLoop& loop, TZLVNLogSink sink) {
    CreateOptions();
    CreateLogger();
    CreateThreadHandles();
    const platform::HWND window = loop.CreateWindowHandle(
        [](platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) -> std::optional<platform::LRESULT> {
            if (msg == WM_ZLVN_THREAD_LOG) return HandleThreadLogMessage(wParam, lParam);
            return std::nullopt;
        },
        u"Form", u"Zelvanet");
    SetMainWindowHandle(window);
    CreateRegistryRecorder();
    CreateConnMgr();
    CreateWifi();
    CreateInterfaces();
    CreateTCPIP();
    CreatePower();
    CreateKeepAlive();
    Options()->Load();
    Options()->GetOption(OptLogLevel)->SetInteger(3);
    Logger()->SetSink(std::move(sink));
    RegistryRecorder()->Init();
    RecoverRegistryAtStartup();
    if (ConnMgr()->Recorder) RollBackLeftovers(*ConnMgr()->Recorder, u"Left by an earlier run");
    ConnMgr()->Init();
    Wifi()->Init();
    Interfaces()->Init();
    TCPIP()->Init();
    KeepAlive()->Init();
    return window;
}

// The objects in reverse order; the caller then waits for the workers and takes down the
// window, the thread list, the logger and the options.
inline void DestroySessionObjects() {
    DestroyKeepAlive();
    DestroyPower();
    DestroyTCPIP();
    DestroyInterfaces();
    DestroyWifi();
    DestroyConnMgr();
    DestroyRegistryRecorder();
}

// The close of the program for a child process: the session stops, the objects go in
// reverse order once every worker ended, then the window and the rest.
inline void StopSessionObjects(platform::MessageLoop& loop, platform::HWND window) {
    while (!TCPIP()->ShutDown()) loop.ProcessMessages();
    DestroySessionObjects();
    const std::vector<platform::HANDLE> threads = ThreadHandles()->Handles;
    for (platform::HANDLE thread : threads)
        while (platform::Sys().threads->WaitForSingleObject(thread, 0) == platform::WAIT_TIMEOUT) {
            loop.ProcessMessages();
            std::this_thread::yield();
        }
    loop.ProcessMessages();
    SetMainWindowHandle(0);
    loop.DestroyWindowHandle(window);
    DestroyThreadHandles();
    DestroyLogger();
    DestroyOptions();
}
