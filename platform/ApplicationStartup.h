#pragma once

#include <QString>

namespace penwick::platform {

// True when a windowing system is reachable. Without one, Qt would abort at start-up;
// callers print `noDisplayMessage()` and leave cleanly instead.
bool hasDisplay();
QString noDisplayMessage(const QString& programName, const QString& command);

// Chromium switches and attributes the web views need; call before the QApplication exists.
void prepareWebEngine();

// Where OpenGL would draw on the processor (no graphics device to draw with, as in many virtual
// machines, or LIBGL_ALWAYS_SOFTWARE), the web views' scenes are drawn in software, and so are
// their pages. Drawn through such OpenGL, every change anywhere in a window, down to a blink of
// the caret, composes and sends the whole window again. Call once the QApplication exists,
// before the first web view; a choice made in the environment (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) stays.
void matchDrawingToTheGraphicsHardware();

// Large freed blocks stay with the process instead of going back to the system at once. Laying
// out a long paragraph allocates tens of bytes per character anew on every edit; fresh pages
// from the system cost more than the layout itself. Call before the QApplication exists.
void keepLargeFreedMemory();

// Threads share two heaps instead of taking one each as they first meet: each heap keeps what
// its threads freed (a preview's worth, tens of megabytes a thread, after a long document is
// put together and counted), and a machine with cores to spare runs more of them at once.
// Call before any thread but the first allocates.
void shareHeapsAmongThreads();

// Between these (counted, on the main thread), large blocks are mapped again, even where they
// are otherwise kept: a buffer that grows to tens of megabytes a piece at a time (a long text
// going into the view) then grows by remapping its pages, not by copying all of it each time
// it doubles, a stall of a few hundred milliseconds.
void beginMappedGrowth();
void endMappedGrowth();

// A write past the file-size limit fails with EFBIG and is reported as any failed write,
// instead of its signal ending the program with what was typed.
void reportWritesPastTheFileSizeLimit();

} // namespace penwick::platform
