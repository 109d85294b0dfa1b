/*
 * Asks the terminal driver how many written bytes remain unsent.
 */
#include "output_queue.h"

#include <sys/ioctl.h>

int TtyOutputQueue::Queued(int fd) {
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}
