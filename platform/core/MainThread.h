#pragma once
// Which thread is the main thread: the one that runs every window, handler,
// load and drawing, and serves the calls other threads hand to it.

// True on the main thread. Unless SetMainThread() says otherwise, the main
// thread is the process's initial thread (the one that ran main()).
bool IsMainThread();

// Makes the calling thread the main thread from now on.
void SetMainThread();
