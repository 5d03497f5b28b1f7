# The fuzz run that scripts/fuzz.sh starts; what it does is said there.
#
# Stop signals are taken when the run is ready for them, never in between:
# fuzz.sh starts this with SIGINT, SIGTERM and SIGHUP blocked, and the main
# loop takes them, and the ends of its targets (SIGCHLD), with sigtimedwait.
# So a Ctrl+C that comes while Python starts, while a target is being
# started, or while a failure is being kept, is seen at the next turn of the
# loop, and nothing is half done when it is. Each target leads a process
# group of its own, which a Ctrl+C at the terminal does not reach: the run
# tells each target once (a second signal could catch the target's handler in
# the middle of the first, where a sanitizer's lock may hold it), and one that
# is writing a fault report not at all. The run
# does its own file work, so the Ctrl+C ends no helper of it either. Its
# output may be a pipe that the same Ctrl+C closes (fuzz.sh 0 | tee log): a
# write that fails is dropped, and the run goes on to stop and judge its
# targets.
import os
import re
import shutil
import signal
import sys
import tempfile
import time

STOPS = {signal.SIGINT: "INT", signal.SIGTERM: "TERM", signal.SIGHUP: "HUP"}
signal.pthread_sigmask(signal.SIG_BLOCK, list(STOPS) + [signal.SIGCHLD])

# What the logs say when a target found a fault, whatever its exit status: the
# first line of a sanitizer's or libFuzzer's report (for a deadly signal,
# AddressSanitizer's comes before its ERROR line).
FAULTS = re.compile(rb"runtime error:|Sanitizer:DEADLYSIGNAL|"
                    rb"ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)")
INTERRUPTED = b"libFuzzer: run interrupted"


def say(text, fd=1):
    data = (text + "\n").encode(errors="surrogateescape")
    try:
        while data:
            data = data[os.write(fd, data):]
    except OSError:
        pass


def usage():
    say("usage: scripts/fuzz.sh [RUNS]   (RUNS 0: until stopped; FUZZ_JOBS and FUZZ_TURN above 0, FUZZ_GRACE a number)", 2)
    return 2


def inputs_ran(log):
    """The inputs a turn ran: its final count, or, ended before it printed
    one, the count on its last progress line."""
    final = re.findall(rb"^stat::number_of_executed_units:[ \t]*([0-9]+)", log, re.M)
    if final:
        return int(final[-1])
    progress = re.findall(rb"^#([0-9]+)[ \t]", log, re.M)
    return int(progress[-1]) if progress else 0


class Run:
    def __init__(self, runs, jobs, turn, grace, folder, targets, scratch):
        self.runs, self.jobs, self.turn, self.grace = runs, jobs, turn, grace
        parent = os.path.dirname(folder) or "."
        self.failures = os.path.join(parent, "failures")
        self.grown = os.path.join(parent, "corpus")
        self.scratch = scratch
        self.keep_scratch = False
        names = [os.path.basename(t) for t in targets]
        self.turns = dict.fromkeys(names, 0)
        self.units = dict.fromkeys(names, 0)
        self.result = dict.fromkeys(names, "not started")
        self.killed = set()
        self.queue = list(targets)
        self.running = {}  # process number: target
        self.stopping = False
        self.deadline = None
        # Stop signals ignored when the run began (nohup, a background job)
        # stay ignored, by the run and by its targets.
        self.watched = [s for s in STOPS if signal.getsignal(s) != signal.SIG_IGN]
        # Ended targets must stay waitable.
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)

    def start(self, target):
        name = os.path.basename(target)
        work = os.path.join(self.scratch, name)
        artifacts = os.path.join(work, "artifacts")
        seeds = [f"fuzz/corpus/{name}"] if os.path.isdir(f"fuzz/corpus/{name}") else []
        self.turns[name] += 1
        # A long run's turn gets a seed of its own, so that it does not repeat
        # the last, and grows the corpus that the next long run starts from.
        if self.runs == 0:
            limit = [f"-max_total_time={self.turn}", f"-seed={self.turns[name]}"]
            corpus = os.path.join(self.grown, name)
        else:
            limit = [f"-runs={self.runs}", "-seed=1"]
            corpus = os.path.join(work, "corpus")
        try:
            shutil.rmtree(artifacts, ignore_errors=True)
            os.makedirs(artifacts)
            os.makedirs(corpus, exist_ok=True)
            log = os.open(os.path.join(work, "log"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o644)
        except OSError:
            self.result[name] = f"failed: cannot make {artifacts}, {corpus} or {work}/log"
            say(f"fuzz: {name} {self.result[name]}")
            return
        argv = [target, *limit, "-max_len=70000", "-print_final_stats=1", f"-artifact_prefix={artifacts}/", corpus, *seeds]
        try:
            # In a group of its own, with no signal blocked, and SIGPIPE as a
            # program expects it.
            pid = os.posix_spawn(target, argv, os.environ,
                                 file_actions=[(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
                                               (os.POSIX_SPAWN_DUP2, log, 1), (os.POSIX_SPAWN_DUP2, log, 2)],
                                 setpgroup=0, setsigmask=(), setsigdef=(signal.SIGPIPE, signal.SIGXFSZ))
        except OSError as e:
            # Judged as a shell judges a command it cannot run.
            os.write(log, f"fuzz: cannot run {target}: {e.strerror}\n".encode(errors="surrogateescape"))
            os.close(log)
            self.finish(target, 126)
            return
        os.close(log)
        self.running[pid] = target
        self.result[name] = "running"

    def keep(self, name, status):
        """Keeps a failed turn's log and the input that failed it beside what
        earlier runs kept, and says it is kept only once every step has held."""
        work = os.path.join(self.scratch, name)
        kept = os.path.join(self.failures, name)
        stamp = time.strftime("%Y%m%d-%H%M%S")
        log, i = f"log-{stamp}", 1
        while os.path.lexists(os.path.join(kept, log)):
            i += 1
            log = f"log-{stamp}-{i}"
        try:
            with open(os.path.join(work, "log"), "rb") as f:
                tail = f.read().splitlines()[-60:]
            say(b"\n".join(tail).decode(errors="surrogateescape"))
        except OSError:
            pass
        files, ok = [], True
        try:
            os.makedirs(kept, exist_ok=True)
            shutil.copyfile(os.path.join(work, "log"), os.path.join(kept, log))
            files.append(log)
            artifacts = os.path.join(work, "artifacts")
            for a in sorted(os.listdir(artifacts)):
                try:
                    shutil.move(os.path.join(artifacts, a), os.path.join(kept, a))
                    files.append(a)
                except OSError:
                    ok = False
        except OSError:
            ok = False
        if not ok:
            self.keep_scratch = True
            self.result[name] = f"failed (status {status}); keeping its log and input in {kept} failed: they are in {work}"
        elif len(files) > 1:
            self.result[name] = f"failed (status {status}); its log and failing input kept in {kept}: {' '.join(files)}"
        else:
            self.result[name] = f"failed (status {status}); its log kept in {kept}: {log}"
        say(f"fuzz: {name} {self.result[name]}")

    def log(self, name):
        """What the target's turn has written so far, or None if that cannot be read."""
        try:
            with open(os.path.join(self.scratch, name, "log"), "rb") as f:
                return f.read()
        except OSError:
            return None

    def finish(self, target, status):
        """Judges a turn that ended with status (128 + the signal that ended it)."""
        name = os.path.basename(target)
        log = self.log(name)
        # A log that cannot be read is judged as a fault: its turn is kept.
        if log is not None:
            self.units[name] += inputs_ran(log)
        if log is not None and not FAULTS.search(log):
            if status == 0:
                self.result[name] = "passed"
                if self.runs == 0:
                    self.queue.append(target)
                    say(f"fuzz: {name} turn {self.turns[name]} passed ({self.units[name]} inputs so far)")
                else:
                    say(f"fuzz: {name} passed")
                return
            # Interrupted, libFuzzer exits 72: someone is stopping the run.
            if not self.stopping and status == 72 and INTERRUPTED in log:
                self.stop("TERM")
            if self.stopping:
                self.result[name] = "stopped (killed)" if name in self.killed else "stopped"
                return
        self.keep(name, status)

    def reap(self):
        for pid in list(self.running):
            done, wstatus = os.waitpid(pid, os.WNOHANG)
            if done:
                code = os.waitstatus_to_exitcode(wstatus)
                self.finish(self.running.pop(pid), code if code >= 0 else 128 - code)

    def kill_running(self):
        """Ends at once the targets that have not stopped."""
        for pid, target in self.running.items():
            self.killed.add(os.path.basename(target))
            os.kill(pid, signal.SIGKILL)

    def stop(self, how):
        """Tells the targets to stop, but for those whose logs hold a fault
        report: told while it writes its report, libFuzzer would end the target
        before it writes the input that failed it, so it is let end on its own.
        Targets that have not ended after the grace time are killed: a
        sanitizer's lock held when the signal came can keep a target's own
        handler from ever ending it. A second Ctrl+C kills them at once; a stop
        signal sent twice (as timeout does) is still one stop."""
        if self.stopping:
            if how == "INT":
                self.kill_running()
            return
        self.stopping = True
        self.deadline = time.monotonic() + self.grace
        say(f"fuzz: stopping; targets not stopped in {self.grace} s are killed, or at once by Ctrl+C again", 2)
        for pid, target in self.running.items():
            log = self.log(os.path.basename(target))
            if log is None or not FAULTS.search(log):
                os.kill(pid, signal.SIGTERM)

    def take_stops(self):
        """Acts on the stop signals that have come."""
        while self.watched and (info := signal.sigtimedwait(self.watched, 0)) is not None:
            self.stop(STOPS[info.si_signo])

    def loop(self):
        while True:
            self.take_stops()
            self.reap()
            if self.deadline is not None and time.monotonic() >= self.deadline:
                self.deadline = None
                self.kill_running()
            while not self.stopping and len(self.running) < self.jobs and self.queue:
                self.start(self.queue.pop(0))
                self.take_stops()
            if not self.running:
                return
            waited = self.watched + [signal.SIGCHLD]
            if self.deadline is None:
                info = signal.sigwaitinfo(waited)
            else:
                info = signal.sigtimedwait(waited, max(0.0, self.deadline - time.monotonic()))
            if info is not None and info.si_signo in STOPS:
                self.stop(STOPS[info.si_signo])

    def end(self, elapsed):
        """Says what ran; the exit status."""
        failed = [f"{n} {r}" for n, r in self.result.items() if r.startswith("failed")]
        try:
            os.rmdir(self.failures)
        except OSError:
            pass
        if self.stopping:
            say(f"fuzz: stopped after {elapsed // 60} min {elapsed % 60} s; what ran:")
            for n in self.result:
                say("fuzz:   %-22s %3d turn(s), %12d inputs, %s" % (n, self.turns[n], self.units[n], self.result[n]))
            if failed:
                return 1
            # Stopping is how a long run ends; a short one stopped early did not pass.
            return 0 if self.runs == 0 else 130
        if failed:
            say("fuzz: failed:")
            for f in failed:
                say(f"fuzz:   {f}")
            return 1
        say("fuzz: all targets passed")
        return 0


def kept_failures(failures):
    """The targets' folders of failures that are not empty."""
    try:
        folders = [os.path.join(failures, n) for n in sorted(os.listdir(failures)) if n.startswith("fuzz_")]
        return [k for k in folders if os.path.isdir(k) and os.listdir(k)]
    except OSError:
        return []


def keep_descriptors():
    """Marks the descriptors above 2 that the run inherited (a lock that the
    script starting it holds on one, say) not to pass to its targets, which
    start with nothing open but their input and output. The run keeps them
    open: a lock meant to last through the run does."""
    for fd in map(int, os.listdir("/proc/self/fd")):
        if fd > 2:
            try:
                os.set_inheritable(fd, False)
            except OSError:
                pass  # the listing's own, closed by now


def main(argv):
    keep_descriptors()
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    env = os.environ
    settings = [argv[1] if len(argv) > 1 and argv[1] else "20000",
                env.get("FUZZ_JOBS") or str(len(os.sched_getaffinity(0))),
                env.get("FUZZ_TURN") or "600",
                env.get("FUZZ_GRACE") or "5"]
    if not all(re.fullmatch(r"[0-9]+", s) for s in settings):
        return usage()
    runs, jobs, turn, grace = map(int, settings)
    if jobs == 0 or turn == 0:
        return usage()
    folder = (env.get("FUZZ_TARGET_DIR") or "build/fuzz/fuzz").rstrip("/") or "/"
    try:
        names = sorted(n for n in os.listdir(folder) if n.startswith("fuzz_"))
    except OSError:
        names = []
    targets = [t for t in (f"{folder}/{n}" for n in names) if os.path.isfile(t) and os.access(t, os.X_OK)]
    if not targets:
        say(f"fuzz: no targets in {folder}; build them first (see scripts/test.sh)", 2)
        return 1

    # Failures that could not be kept stay in the scratch folder.
    try:
        scratch = tempfile.mkdtemp()
    except OSError as e:
        say(f"fuzz: cannot make a scratch folder: {e}", 2)
        return 1
    run = Run(runs, jobs, turn, grace, folder, targets, scratch)
    started = time.monotonic()
    try:
        kept = kept_failures(run.failures)
        if kept:
            say("fuzz: failures kept from earlier runs, until removed:")
            for k in kept:
                say(f"fuzz:   {k}")
        run.loop()
        return run.end(int(time.monotonic() - started))
    finally:
        # Only when the run itself failed are targets still running.
        for pid in run.running:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        if run.keep_scratch:
            say(f"fuzz: {scratch} is left for the failures that could not be kept", 2)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
