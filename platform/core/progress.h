// Where long operations report how far they got (the tool bar's progress bar in the program).
#pragma once

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // percent in 0..100
    virtual void SetProgress(int percent) = 0;
};
