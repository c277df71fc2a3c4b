#pragma once

// The ThreadSanitizer runtime's settings for a program of ours: include this in exactly one file of
// each executable (its main), which then defines the runtime's two hooks. The program and every
// test executable check alike, so a test that runs the program itself sees what the tests see.
//
// Debian's Qt (and glib, libstdc++ and the image and D-Bus libraries) are not built with
// ThreadSanitizer. What such a library reads and writes itself is invisible to the sanitizer, but
// the memory calls it makes (memcpy, malloc, new, delete) would still be checked, against its own
// other threads too, while the futex-based mutexes and semaphores with which Qt hands memory between
// its threads (its event queue, its thread pools, the end of a QThread) stay invisible: every Qt
// pool task or posted event would be reported. ignore_noninstrumented_modules drops the memory
// calls made by uninstrumented code and keeps everything else: our own accesses are all checked,
// and a lock, condition or thread start the library takes through the C library still counts.
// Our own hand-overs through Qt are marked for the sanitizer where they are made (platform/threads,
// QueuedCall.h), so no report with a Qt frame on its stack needs dropping: such a suppression
// would drop every race on a thread Qt started, since each of their stacks begins in Qt.
//
// libdbus (under Qt D-Bus, on its "QDBusConnection" thread and the caller's) keeps reference counts
// and flags in atomics built without the sanitizer; its lock-order report names two of its own
// locks, both taken inside libdbus on its thread, with no lock of ours involved. The HEVC decoder
// under libheif (libde265) likewise hands frames to its own worker threads through atomics built
// without the sanitizer, and so does its AV1 decoder (libdav1d), whose worker frees the picture
// buffer the decoding thread allocated. Only reports with a frame of those libraries are dropped;
// none of them runs our code on its threads.

extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libdbus-1.so.3\n"
           "deadlock:libdbus-1.so.3\n"
           "race:libde265.so.0\n"
           "race:libdav1d.so.6\n";
}
