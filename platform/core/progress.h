// Where long operations report how far they got (the tool bar's progress bar in the program).
#pragma once

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // percent in 0..100
    virtual void SetProgress(int percent) = 0;
    // True once the user asked the running operation to stop (Esc pressed while it reported progress).
    // Operations that can stop ask between rows and return at once; the others never ask.
    virtual bool StopRequested() const { return false; }
    // Forgets a stop asked for earlier; an operation that can stop calls it as it begins.
    virtual void ClearStopRequest() {}
};

// True while a long operation, from inside a progress report, lets waiting paint and timer events
// through: whatever runs then must not change the document or compose from its half-written buffers.
inline bool& ProgressEventsPassing() {
    static bool passing = false;
    return passing;
}
