"""Runs a program as a player does from a terminal window: typed into an interactive shell on a
terminal of its own. SIGUSR1 closes the terminal, as closing the window does. The program's
standard error goes to this one's; this one ends as the program did, which it learns by
adopting the program once the shell is gone.

    terminal.py PROGRAM [ARGUMENT...]"""

import ctypes
import os
import pty
import select
import shlex
import signal
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    command = " ".join(shlex.quote(a) for a in sys.argv[1:])
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("terminal.py: cannot adopt the program")
    os.dup2(2, 3, inheritable=True)
    shell, terminal = pty.fork()
    if shell == 0:
        os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"],
                   dict(os.environ, HISTFILE="", PS1="$ "))
    closing = []
    signal.signal(signal.SIGUSR1, lambda *_: closing.append(True))
    os.write(terminal, f"{command} 2>&3\n".encode())
    # What the terminal shows is read and dropped, so that nothing writing to it ever waits.
    while not closing:
        try:
            ready, _, _ = select.select([terminal], [], [], 0.1)
            if ready:
                os.read(terminal, 4096)
        except InterruptedError:
            pass
        except OSError:
            break
    os.close(terminal)
    program = None
    while True:
        try:
            pid, status = os.waitpid(-1, 0)
        except ChildProcessError:
            break
        if pid != shell:
            program = status
    if program is None:
        sys.exit("terminal.py: the program did not run")
    if os.WIFSIGNALED(program):
        signal.signal(os.WTERMSIG(program), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(program))
    sys.exit(os.WEXITSTATUS(program))


if __name__ == "__main__":
    main()
