#pragma once
// The hand-over of a step from a worker thread to the UI thread.
//
// The UI thread is the thread of the application object. Workers never touch
// the front end themselves: they hand a step to the UI thread and wait until
// it has run. The UI thread runs such steps while it handles events, which it
// keeps doing inside the waiting loops of the operations (WaitUntilDone), so a
// worker's step runs while the operation that started the worker waits for it.

#include <functional>

// True on the UI thread (and everywhere when there is no application object).
bool IsUiThread();

// Runs `step` on the UI thread and returns when it has run. On the UI thread
// it runs at once. An exception thrown by the step is passed back to the
// caller. Without an application object there is no event loop to hand over
// to, and the step runs on the calling thread.
//
// A worker that hands over blocks until the UI thread handles events; the UI
// thread must therefore never wait for that worker without handling events.
void RunOnUiThread(const std::function<void()>& step);
