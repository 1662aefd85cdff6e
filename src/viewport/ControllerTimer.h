#pragma once

#include <wx/timer.h>

class ViewportController;

// The keyboard flight timer: while it runs, every tick (13 ms, on the thread that runs the event
// loop) lets the owner move the camera by the arrow keys held at that moment.
class ControllerTimer : public wxTimer {
public:
    static constexpr int kIntervalMilliseconds = 13;

    void Notify() override;

    ViewportController* owner = nullptr;  // set by Reset before the timer starts; not owned
};
