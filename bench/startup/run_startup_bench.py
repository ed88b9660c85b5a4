#!/usr/bin/env python3
"""Start-up of the installer bundle against a bare wizard, alternating, in one run.

    run_startup_bench.py BUILD_DIR [RUNS]

Each run starts the program with closewhenshown preloaded (it closes the wizard
once it has painted its window) and measures the wall time until the process ends
and its peak resident memory. Runs under Xvfb (started here, on a free display)
and under the offscreen platform, and prints both medians, their ratio and the
peak memory of each program.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time


def run_once(program, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%s ended with status %d" % (program, status))
    return elapsed, usage.ru_maxrss  # KiB


def measure(programs, env, runs):
    times = {name: [] for name in programs}
    peaks = {name: 0 for name in programs}
    for _ in range(runs):
        for name, program in programs.items():  # alternate, so drift hits both alike
            elapsed, peak = run_once(program, env)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
    return times, peaks


def report(title, times, peaks):
    installer = statistics.median(times["installer"])
    bare = statistics.median(times["bare wizard"])
    print("%s:" % title)
    for name in times:
        print("  %-12s median %7.1f ms   peak memory %6.1f MiB"
              % (name, statistics.median(times[name]) * 1000, peaks[name] / 1024))
    print("  ratio installer / bare wizard: %.2f" % (installer / bare))


def start_xvfb():
    for display in range(90, 110):
        if not os.path.exists("/tmp/.X11-unix/X%d" % display):
            server = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists("/tmp/.X11-unix/X%d" % display):
                    return server, ":%d" % display
                time.sleep(0.05)
            server.kill()
    sys.exit("no free display for Xvfb")


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    programs = {
        "installer": os.path.join(build, "Tessaline Installer.app/Contents/MacOS/installer"),
        "bare wizard": os.path.join(build, "bench/barewizard"),
    }
    env = dict(os.environ, LD_PRELOAD=os.path.join(build, "bench/libclosewhenshown.so"))
    env.pop("QT_QPA_PLATFORM", None)

    # A first run of each warms the file cache; it is not counted.
    offscreen = dict(env, QT_QPA_PLATFORM="offscreen")
    measure(programs, offscreen, 1)
    times, peaks = measure(programs, offscreen, runs)
    report("offscreen, %d runs each" % runs, times, peaks)

    if shutil.which("Xvfb"):
        server, display = start_xvfb()
        try:
            xcb = dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=display)
            measure(programs, xcb, 1)
            times, peaks = measure(programs, xcb, runs)
            report("Xvfb, %d runs each" % runs, times, peaks)
        finally:
            server.kill()


if __name__ == "__main__":
    main()
