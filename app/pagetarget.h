// What shows the pages that the communication reads from the generator
// (BrivelCommunication::ReceivePage): a page holder, a window, and an optional
// owner that hears when the pages have arrived.
#pragma once

class MultiTTXTransmitPage;
class PageTarget;
namespace sv {
class Window;
}

class PageTargetOwner {
public:
    // The target has taken, and shows, the pages of a read.
    virtual void PagesArrived(PageTarget& target) = 0;

protected:
    ~PageTargetOwner() = default;
};

// The target must outlive the read it is given to (until the pages have arrived,
// or the read has failed or the connection has closed).
class PageTarget {
public:
    virtual ~PageTarget() = default;
    // Receives the pages of a read (emptied first); owned by the target.
    virtual MultiTTXTransmitPage& PageHolder() = 0;
    // The holder's pages have changed: show them.
    virtual void Update() = 0;
    // Hidden while a read is on its way and shown when its pages arrive; its text
    // is the caption ("Page" and the page number).
    virtual sv::Window& GetWindow() = 0;
    virtual PageTargetOwner* GetOwner() { return nullptr; }
};
