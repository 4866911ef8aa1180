#pragma once
// The order in which the program comes to life and goes away. Main thread only.
//
//   main module initialisation: options, logger, banner, skin, languages
//   start-up (last step of building the main window): language, skin layers, splash,
//     create the engine objects, load settings, attach the log sink, initialise, link,
//     translate
//   shut-down (the main window's close request): disconnect, save settings, destroy the
//     engine objects in reverse, detach the sink, free skin, languages, options, logger
#include <string>
#include <vector>

class TZLVNMainWindow;

// The seven banner lines written before anything else.
std::vector<std::u16string> BannerLines(const std::u16string& oemInfo);

// Creates the options object and the logger, writes the banner (queued until the sink is
// attached), creates the skin and the languages object.
void InitMainModule();

// True when the program runs; false when it is closing (language step refused, or an
// object failed to initialise: a close request has been posted).
bool RunStartupSequence(TZLVNMainWindow& window);
// Always completes; an exception of its object part passes on after the splash is gone.
void RunShutdownSequence(TZLVNMainWindow& window);
