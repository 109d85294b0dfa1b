// What a serial port still holds of what was written to it: write() returns
// once the bytes are queued in the terminal driver, long before a slow line
// has sent them. Waiting for the queue to empty is how a raw exchange knows
// that its bytes have reached the board.
#pragma once

class OutputQueue {
public:
    virtual ~OutputQueue() = default;
    // Bytes written to the port and not yet sent; negative when the port
    // cannot tell.
    virtual int Queued(int fd) = 0;
};

// The terminal driver's output queue (TIOCOUTQ). A pseudo-terminal's is
// always empty.
class TtyOutputQueue final : public OutputQueue {
public:
    int Queued(int fd) override;
};
