// What the movie maker's model asks of the dialog above it: message boxes, the zoom pad's status text,
// the dialog caption and the preview of a picture being loaded. Every call has a harmless default, so
// the writer and the composer also run with no window at all.
#pragma once
#include <string_view>

#include "document/document_host.h"  // MessageBoxButtons, MessageBoxAnswer

class Plaxon;

class MovieHost {
  public:
    virtual ~MovieHost() = default;
    // Shows `text` (UTF-8) modally with the given buttons and returns the answer (a MessageBoxAnswer).
    virtual int MessageBox(std::string_view /*text*/, int buttons = kMbOk) {
        return buttons == kMbOk ? kIdOk : kIdCancel;
    }
    // The status text shown on the zoom pad control.
    virtual void SetStatusText(std::string_view /*text*/) {}
    virtual void SetCaption(std::string_view /*text*/) {}
    // Shows a picture just loaded for the movie, stretched over the preview area.
    virtual void ShowPreview(const Plaxon& /*picture*/) {}
    // The zoom pad must be drawn again (its mark moved).
    virtual void RedrawZoomPad() {}
};
