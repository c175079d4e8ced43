#pragma once
// The hand-over of a step from an operation's thread to the UI thread.
//
// The UI thread is the thread of the application object. An operation runs
// on a thread of its own and never touches the front end itself: it hands a
// step to the UI thread and waits until it has run. The UI thread runs such
// steps in its event loop, which is free while operations run.

#include <functional>

// True on the UI thread (and everywhere when there is no application object).
bool IsUiThread();

// Runs `step` on the UI thread and returns when it has run. On the UI thread
// it runs at once. An exception thrown by the step is passed back to the
// caller. Without an application object there is no event loop to hand over
// to, and the step runs on the calling thread.
//
// A thread that hands over blocks until the UI thread handles events; the UI
// thread must therefore never wait for that thread without handling events.
void RunOnUiThread(const std::function<void()>& step);
