// How a conversion reports progress to its front end and learns that it is to
// stop. The core passes the callback and its context down to every decoder
// untouched.
#pragma once

// Filled by the front end that runs the conversion; the core never reads or
// changes it. `frontEnd` is the front end's own record, opaque to everything
// below it (the desktop tool keeps its dialog and destination label there; the
// command-line tool has none); any front end stops a run by setting *running
// to 0.
struct CallbackContext {
    void* frontEnd;  // the front end's own record; may be null
    int* running;    // 0 means the run is to stop
};

// A call with `text` announces the full path of the output file about to be
// written (position and total 0; the result is ignored). A call without text
// comes before every LZ token: `position` is the bytes produced so far and
// `total` the stream's unpacked size, and a nonzero result stops the decoder
// with Cancelled. The byte LZ stream makes one more call after its last token,
// with position == total, whose result is ignored.
using ProgressCallback = int (*)(const char* text, int position, int total, CallbackContext* context);
