#pragma once
// The two questions asked before settings are changed while a sharing session runs: the
// session keeps what it started with until it is reconnected. The setup object asks them;
// without it (before start-up created it, after shut-down) they are asked the same way.

// True when no session runs, or when the user chose to continue.
bool WarnSharing();
// Tells that a change takes effect at the next connection; always true.
bool WarnReconnect();
