/*
 * Switches DTR and RTS and turns the driver's modem-status flags into the link's own bits, all by
 * ioctl on the caller's descriptor.
 */
#include "modem_lines.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace {
void SetLine(int fd, int line, bool on) {
    int bits = line;
    // A pseudo-terminal answers ENOTTY: it has no lines to set.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}
}  // namespace

void TtyModemLines::SetDtr(int fd, bool on) { SetLine(fd, TIOCM_DTR, on); }

void TtyModemLines::SetRts(int fd, bool on) { SetLine(fd, TIOCM_RTS, on); }

uint32_t TtyModemLines::ReadStatus(int fd) {
    int bits = 0;
    // A failed query reads as 0, just like a port with all four status lines low; HasStatus tells
    // the two apart.
    if (ioctl(fd, TIOCMGET, &bits) != 0) return 0;
    uint32_t status = 0;
    if (bits & TIOCM_CTS) status |= kModemCts;
    if (bits & TIOCM_DSR) status |= kModemDsr;
    if (bits & TIOCM_RI) status |= kModemRing;
    if (bits & TIOCM_CD) status |= kModemCarrier;
    return status;
}

bool TtyModemLines::HasStatus(int fd) {
    int bits = 0;
    return ioctl(fd, TIOCMGET, &bits) == 0;
}
