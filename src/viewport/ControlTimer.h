#pragma once

#include <wx/timer.h>

class Control2DBase;

// The keyboard flight timer: while it runs, every tick (13 ms, on the thread that runs the event
// loop) lets the owner move the camera by the arrow keys held at that moment.
class ControlTimer : public wxTimer {
public:
    static constexpr int kIntervalMilliseconds = 13;

    void Notify() override;

    Control2DBase* owner = nullptr;  // set by Reset before the timer starts; not owned
};
