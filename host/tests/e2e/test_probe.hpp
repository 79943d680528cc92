#pragma once

// The end-to-end tests' window into the page: compiled only into the test build of the program
// (the GTK backend calls it when SHELL_GTK_TEST_PROBE is defined), never into the program itself.
//
// The tests write one request per line to the program's standard input:
//   {"id": N, "js": "BODY", "page": false}
// BODY is the body of an async function run in the page: in a script world of the probe's own
// (it sees the page's document, not the page's script globals), or with "page": true in the
// page's own world. The answer is one line on the standard output:
//   probe {"id": N, "value": VALUE}     or     probe {"id": N, "error": "TEXT"}
// A script at document start, in the same world, records the pointer events the page sees in
// `probe.events`: [type, clientX, clientY, isTrusted, time], most recent last.
//
// The request {"id": N, "relay": true} answers with the durations, in microseconds, of the
// relay passes since the previous such request: the time from the end of one sleep of the
// shell's clock to the start of the next on the same thread (the relay thread is the only one
// that sleeps on it).

#include <chrono>

#include <webkit2/webkit2.h>

namespace shell::gtk {

void attach_test_probe(WebKitWebView* view, WebKitUserContentManager* content);

// The backend's sleep in the test build.
void timed_sleep(std::chrono::milliseconds duration);

}  // namespace shell::gtk
