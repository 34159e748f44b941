#!/usr/bin/env python3
"""What the real binary costs while the user is not dictating, measured inside the rig.

Run through scripts/bench_idle.sh, which builds the binary and starts the rig. Prints:
  - start to ready: spawn -> "Quillory is running in the menu bar" on standard output,
    cold (the page cache of every file the app maps evicted first) and warm, with medians;
  - idle CPU of the app and of the sound server over --seconds, with the sound server's
    own figure without the app measured first;
  - wake-ups per second (voluntary context switches, every thread of the process), with the
    threads that wake most;
  - PSS and RSS at the end of the idle period (/proc/<pid>/smaps_rollup);
  - with --presses: press -> first captured sample, as the app reports it for a stream it
    opens at the press (the modes that release the microphone while idle).
--mode picks the microphone mode stored in the preferences. Every line starts with "[idle]".
"""

import argparse
import json
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

READY_LINE = "Quillory is running in the menu bar"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def say(text):
    print(f"[idle] {text}", flush=True)


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def cpu_seconds(pid):
    """utime + stime of the whole process (threads that ended included), in seconds."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_switches(pid):
    """{thread id: (name, voluntary, involuntary)} for every live thread."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            status = dict(
                line.split(":\t", 1) for line in (task / "status").read_text().splitlines() if ":\t" in line
            )
            threads[task.name] = (
                status["Name"].strip(),
                int(status["voluntary_ctxt_switches"]),
                int(status["nonvoluntary_ctxt_switches"]),
            )
        except (FileNotFoundError, ProcessLookupError, KeyError):
            continue
    return threads


def memory_kb(pid):
    values = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[-1] == "kB":
            values[parts[0].rstrip(":")] = int(parts[1])
    return values


class Sample:
    def __init__(self, pid):
        self.time = time.monotonic()
        self.cpu = cpu_seconds(pid)
        self.threads = thread_switches(pid)


def wakeups(before, after):
    """Voluntary switches per second in total, and per thread name (summed), largest first."""
    seconds = after.time - before.time
    per_name = {}
    total = 0
    for tid, (name, voluntary, _) in after.threads.items():
        earlier = before.threads.get(tid, (name, 0, 0))[1]
        delta = voluntary - earlier
        total += delta
        per_name[name] = per_name.get(name, 0) + delta
    ranked = sorted(per_name.items(), key=lambda item: -item[1])
    return total / seconds, [(name, count / seconds) for name, count in ranked if count > 0]


def cpu_percent(before, after):
    return 100.0 * (after.cpu - before.cpu) / (after.time - before.time)


def sound_server_pid():
    pid_file = Path(os.environ["XDG_RUNTIME_DIR"]) / "pulse" / "pid"
    return int(pid_file.read_text().split()[0])


class App:
    """The real binary, its standard output read line by line with the time each arrived."""

    def __init__(self, binary, environment):
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [binary], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, bufsize=0
        )
        self.lines = []  # (seconds since spawn, text)
        self._pending = b""

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for _, line in self.lines:
                if text in line:
                    return True
            if self.process.poll() is not None and not self._read(0):
                return False
            self._read(max(0.0, deadline - time.monotonic()))
        return any(text in line for _, line in self.lines)

    def seconds_until(self, text):
        for at, line in self.lines:
            if text in line:
                return at
        return None

    def _read(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], min(timeout, 0.5))
        if not ready:
            return False
        chunk = os.read(self.process.stdout.fileno(), 65536)
        if not chunk:
            return False
        now = time.monotonic() - self.started
        self._pending += chunk
        *complete, self._pending = self._pending.split(b"\n")
        self.lines += [(now, line.decode(errors="replace")) for line in complete]
        return True

    def drain(self):
        while self._read(0):
            pass

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.drain()
        self.process.stdout.close()


def mapped_files(pid):
    files = set()
    for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
        parts = line.split(maxsplit=5)
        if len(parts) == 6 and parts[5].startswith("/") and not parts[5].endswith("(deleted)"):
            files.add(parts[5])
    return files


def evict(files):
    """Drops the page cache of each file (pages another process maps stay)."""
    for name in files:
        try:
            descriptor = os.open(name, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(descriptor)


# Between two measured presses in adaptive mode the idle time runs out, so each press opens.
ADAPTIVE_IDLE_RELEASE_S = 2
FIRST_SAMPLE = re.compile(r"first sample after ([0-9]+) ms")


def prepare_home(config_home, mode):
    """A user who has been through onboarding and stored a Groq key: the everyday start."""
    storage = config_home / "Quillory"
    storage.mkdir(parents=True, exist_ok=True)
    preferences = {"onboarded": True, "microphone_mode": mode}
    if mode == "adaptive":
        preferences["microphone_idle_release_s"] = ADAPTIVE_IDLE_RELEASE_S
    (storage / "preferences.json").write_text(json.dumps(preferences))
    subprocess.run(
        ["secret-tool", "store", "--label=Quillory bench key", "xdg:schema", "app.quillory.Quillory",
         "service", "app.quillory.Quillory", "account", "groq_key"],
        input=b"gsk_bench_key", check=True,
    )


def median_text(values, unit, digits=1):
    if not values:
        return "n/a"
    return f"{statistics.median(values):.{digits}f} {unit} (runs: {', '.join(f'{v:.{digits}f}' for v in values)})"


def measure_start(binary, environment, evict_first, files):
    if evict_first:
        evict(files)
    app = App(binary, environment)
    try:
        if not app.wait_for(READY_LINE, 60):
            app.stop()
            raise SystemExit("the app did not become ready:\n" + "\n".join(line for _, line in app.lines))
        return app.seconds_until(READY_LINE) * 1000.0, app
    except BaseException:
        app.stop()
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("--seconds", type=float, default=60, help="length of each idle measurement")
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--baseline-seconds", type=float, default=20, help="sound server without the app")
    parser.add_argument("--settle", type=float, default=12,
                        help="wait after ready before measuring idle (the start-up hint shows for ~9 s)")
    parser.add_argument("--cold", type=int, default=3, help="cold starts")
    parser.add_argument("--warm", type=int, default=7, help="warm starts")
    parser.add_argument("--trace", action="store_true", help="print each start-up line with its time")
    parser.add_argument("--microphone", choices=["monitor", "source"], default="monitor",
                        help="monitor: the rig's null-sink monitor (a monitor never batches); "
                             "source: a device-like source of the server (module-sine-source), as a real microphone")
    parser.add_argument("--mode", choices=["keep_ready", "release_when_idle", "adaptive"], default="keep_ready",
                        help="the microphone mode stored in the preferences")
    parser.add_argument("--presses", type=int, default=0,
                        help="hotkey presses after the idle runs, timing press -> first captured sample")
    options = parser.parse_args()

    if not os.environ.get("QUILLORY_RIG"):
        raise SystemExit("run me through scripts/bench_idle.sh (inside tests/rig/rig.sh)")
    config_home = Path(os.environ["XDG_CONFIG_HOME"])
    prepare_home(config_home, options.mode)
    if options.microphone == "source":
        subprocess.run(["pactl", "load-module", "module-sine-source", "source_name=bench_mic", "rate=48000"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["pactl", "set-default-source", "bench_mic"], check=True)
    environment = dict(os.environ)
    pulse = sound_server_pid()
    say(f"binary {options.binary}; microphone: {options.microphone}; mode: {options.mode}; "
        f"load average at start {load_average()}; {os.cpu_count()} cores")

    # The sound server on its own.
    before = Sample(pulse)
    time.sleep(options.baseline_seconds)
    after = Sample(pulse)
    pulse_alone = cpu_percent(before, after)
    say(f"sound server without the app: {pulse_alone:.2f} % CPU, "
        f"{wakeups(before, after)[0]:.1f} wake-ups/s over {options.baseline_seconds:.0f} s")

    # Start-up. A first run learns which files the app maps, so that cold runs can evict them.
    first_ms, app = measure_start(options.binary, environment, False, set())
    files = mapped_files(app.process.pid)
    if "Loaded Groq API key from credentials" not in "\n".join(line for _, line in app.lines):
        say("warning: the app found no stored key")
    app.stop()
    cold, warm = [], []
    for _ in range(options.cold):
        milliseconds, app = measure_start(options.binary, environment, True, files)
        app.stop()
        cold.append(milliseconds)
    for index in range(options.warm):
        milliseconds, app = measure_start(options.binary, environment, False, files)
        if options.trace and index == options.warm - 1:
            for at, line in app.lines:
                say(f"  {at * 1000:7.1f} ms  {line}")
        app.stop()
        warm.append(milliseconds)
    say(f"start to ready, cold: {median_text(cold, 'ms', 0)}")
    say(f"start to ready, warm: {median_text(warm, 'ms', 0)}  (load {load_average()})")

    # Idle.
    app_cpu, server_cpu, app_wakeups, server_wakeups, pss, rss = [], [], [], [], [], []
    for run in range(options.idle_runs):
        _, app = measure_start(options.binary, environment, False, files)
        try:
            time.sleep(options.settle)
            app.drain()
            pid = app.process.pid
            app_before, server_before = Sample(pid), Sample(pulse)
            time.sleep(options.seconds)
            app_after, server_after = Sample(pid), Sample(pulse)
            memory = memory_kb(pid)
            app.drain()
        finally:
            app.stop()
        total, ranked = wakeups(app_before, app_after)
        app_cpu.append(cpu_percent(app_before, app_after))
        server_cpu.append(cpu_percent(server_before, server_after))
        app_wakeups.append(total)
        server_wakeups.append(wakeups(server_before, server_after)[0])
        pss.append(memory.get("Pss", 0) / 1024)
        rss.append(memory.get("Rss", 0) / 1024)
        threads = ", ".join(f"{name} {rate:.1f}" for name, rate in ranked[:6])
        say(f"idle run {run + 1}: app {app_cpu[-1]:.2f} % CPU, {total:.1f} wake-ups/s ({threads}); "
            f"sound server {server_cpu[-1]:.2f} % CPU, {server_wakeups[-1]:.1f} wake-ups/s; "
            f"PSS {pss[-1]:.1f} MB (anon {memory.get('Pss_Anon', 0) / 1024:.1f}, "
            f"file {memory.get('Pss_File', 0) / 1024:.1f}), RSS {rss[-1]:.1f} MB; load {load_average()}")

    say(f"idle CPU, app: {median_text(app_cpu, '%', 2)}")
    say(f"idle CPU, sound server with the app: {median_text(server_cpu, '%', 2)}; "
        f"on our stream ~{statistics.median(server_cpu) - pulse_alone:.2f} %")
    say(f"wake-ups/s, app: {median_text(app_wakeups, '/s')}")
    say(f"wake-ups/s, sound server: {median_text(server_wakeups, '/s')}")
    say(f"PSS: {median_text(pss, 'MB')}")
    say(f"RSS: {median_text(rss, 'MB')}")
    if options.presses > 0:
        measure_presses(options, environment, files)
    say(f"load average at end {load_average()}")


def measure_presses(options, environment, files):
    """Holds the Menu key (the Globe stand-in) for 1.2 s, --presses times, and reads the app's
    report of each stream it opened at a press. Uploads go nowhere (a refused local port)."""
    environment = dict(environment, QUILLORY_GROQ_API_URL="http://127.0.0.1:9")
    _, app = measure_start(options.binary, environment, False, files)
    delays = []
    try:
        time.sleep(options.settle)
        for _ in range(options.presses):
            subprocess.run(["xdotool", "keydown", "135"], check=True)
            time.sleep(1.2)
            subprocess.run(["xdotool", "keyup", "135"], check=True)
            time.sleep(ADAPTIVE_IDLE_RELEASE_S + 1.5)
        app.drain()
    finally:
        app.stop()
    for _, line in app.lines:
        found = FIRST_SAMPLE.search(line)
        if found:
            delays.append(float(found.group(1)))
    if delays:
        say(f"press -> first captured sample: {median_text(delays, 'ms', 0)}")
    else:
        say("press -> first captured sample: none reported (the stream was open at every press: the recording "
            "began with the second before it)")


if __name__ == "__main__":
    sys.exit(main())
