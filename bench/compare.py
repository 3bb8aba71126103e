#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Times multisum side by side with the usual tools and prints ratios.

Runs are interleaved (A B A B ...) so that drift in the machine's load hits
every command alike; each figure is a median, with the spread (min-max) of
the runs beside it. Ratios are multisum's median over the peer's median:
below 1.0 multisum is faster.

Everything runs pinned to one core (the last this process may use), so
that start-up figures do not depend on where the scheduler puts a run.
With --package the executable is the distribution's build (linked shared,
as packaging/debian/rules makes it), whose md5sum may take up to 1.10
times coreutils' time instead of 1.05.

With --also LABEL=PATH a second multisum executable (built against another
OpenSSL, say) runs interleaved with the first in the file and start-up parts,
on a line of its own below the first's, with its ratio to the first.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ALGORITHMS = [
    # command name, OpenSSL name, coreutils tool, openssl dgst flag, rhash flag, busybox applet
    ("md5sum", "MD5", "md5sum", "-md5", "--md5", "md5sum"),
    ("sha1sum", "SHA1", "sha1sum", "-sha1", "--sha1", "sha1sum"),
    ("sha256sum", "SHA256", "sha256sum", "-sha256", "--sha256", "sha256sum"),
    ("sha384sum", "SHA384", "sha384sum", "-sha384", "--sha384", None),
    ("sha512sum", "SHA512", "sha512sum", "-sha512", "--sha512", "sha512sum"),
    ("sha3sum224", "SHA3-224", None, "-sha3-224", "--sha3-224", None),
    ("sha3sum256", "SHA3-256", None, "-sha3-256", "--sha3-256", "sha3sum"),
    ("sha3sum384", "SHA3-384", None, "-sha3-384", "--sha3-384", None),
    ("sha3sum512", "SHA3-512", None, "-sha3-512", "--sha3-512", None),
]

# Targets: multisum's ratio must be at most this much.
COREUTILS_TARGET = {"sha256sum": 0.40, "sha1sum": 0.70, "sha384sum": 0.85, "sha512sum": 0.85,
                    "md5sum": 1.05}


def run_once(argv, cwd=None, source=None):
    """Runs argv once; returns (wall seconds, peak RSS in KiB). Standard output
    goes into a pipe that this process drains, as a user's pipeline would.
    `source`, if given, is a command whose output is piped into argv."""
    out_r, out_w = os.pipe()
    old_cwd = os.getcwd()
    if cwd:
        os.chdir(cwd)
    feeder = None
    try:
        start = time.perf_counter()
        if source:
            in_r, in_w = os.pipe()
            feeder = os.posix_spawnp(source[0], source, os.environ, file_actions=[
                (os.POSIX_SPAWN_DUP2, in_w, 1), (os.POSIX_SPAWN_CLOSE, in_r),
                (os.POSIX_SPAWN_CLOSE, out_r), (os.POSIX_SPAWN_CLOSE, out_w)])
            os.close(in_w)
            stdin_action = (os.POSIX_SPAWN_DUP2, in_r, 0)
        else:
            stdin_action = (os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0)
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
            stdin_action, (os.POSIX_SPAWN_DUP2, out_w, 1), (os.POSIX_SPAWN_CLOSE, out_r)])
        os.close(out_w)
        if source:
            os.close(in_r)
        while os.read(out_r, 1 << 16):
            pass
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.close(out_r)
        if cwd:
            os.chdir(old_cwd)
    if feeder:
        os.waitpid(feeder, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"command failed ({code}): {' '.join(argv[:4])}")
    if CPU_TIME:
        elapsed = usage.ru_utime + usage.ru_stime
    return elapsed, usage.ru_maxrss


def interleaved(commands, rounds, **kwargs):
    """commands: {label: argv}. Returns {label: [seconds...]} and peak RSS."""
    times = {label: [] for label in commands}
    rss = {label: 0 for label in commands}
    for _ in range(rounds):
        for label, argv in commands.items():
            t, r = run_once(argv, **kwargs)
            times[label].append(t)
            rss[label] = max(rss[label], r)
    return times, rss


def fmt(samples):
    med = statistics.median(samples)
    unit, scale = ("ms", 1e3) if med < 1 else ("s", 1)
    return f"{med * scale:8.3f} {unit} ({min(samples) * scale:.3f}-{max(samples) * scale:.3f})"


# In quick mode the inputs are too small for the targets to mean anything.
JUDGE = True
# Whether a run's figure is its processor time (user and system) instead of
# the time from its start to its end.
CPU_TIME = False


def verdict(ratio, target):
    if not JUDGE:
        return "not judged"
    return "ok" if ratio <= target else "MISSED"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--exe", required=True, help="the multisum executable")
    ap.add_argument("--bench-dir", required=True, help="build dir holding bench/bound_*")
    ap.add_argument("--quick", action="store_true", help="small sizes, few rounds")
    ap.add_argument("--file-mib", type=int, default=512, help="size of the big file (MiB)")
    ap.add_argument("--rounds", type=int, default=5, help="runs of each command (start-up: 60 times as many)")
    ap.add_argument("--cpu-time", action="store_true",
                    help="time each run by its processor time: on a loaded machine the pinned core is "
                         "shared, and the time a run waits for it is no part of the program's cost")
    ap.add_argument("--only", default="", help="comma list of: files,startup,small,text")
    ap.add_argument("--package", action="store_true",
                    help="--exe is the distribution's build: its own md5sum target")
    ap.add_argument("--also", metavar="LABEL=PATH",
                    help="a second multisum executable to time beside --exe (files, start-up)")
    args = ap.parse_args()
    also = None
    if args.also:
        label, sep, path = args.also.partition("=")
        if not sep or not label or not path or label in ("multisum", "read", "digest"):
            ap.error("--also wants LABEL=PATH, with a LABEL other than multisum")
        also = (label, os.path.abspath(path))

    if args.package:
        COREUTILS_TARGET["md5sum"] = 1.10
    cpu = max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {cpu})
    quick = args.quick
    global JUDGE, CPU_TIME
    JUDGE = not quick
    CPU_TIME = args.cpu_time
    big_mib = 16 if quick else args.file_mib
    text_mib = 32 if quick else 1024
    small_count = 500 if quick else 20000
    rounds = 1 if quick else args.rounds
    startup_rounds = 5 if quick else 60 * args.rounds
    only = set(filter(None, args.only.split(","))) or {"files", "startup", "small", "text"}

    exe = os.path.abspath(args.exe)
    bound_read = os.path.join(args.bench_dir, "bench", "bound_read")
    bound_digest = os.path.join(args.bench_dir, "bench", "bound_digest")
    have = {tool: shutil.which(tool) for tool in ("openssl", "rhash", "busybox", "sha256sum")}
    env_c = dict(os.environ, LC_ALL="C.UTF-8")
    os.environ.update(env_c)
    failures = []

    work = tempfile.mkdtemp(prefix="multisum-bench-")
    try:
        big = os.path.join(work, "big")
        with open(big, "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(big_mib):
                f.write(chunk)
        with open(big, "rb") as f:  # make sure it is cached
            while f.read(1 << 22):
                pass
        size = os.path.getsize(big)
        print(f"# machine: {os.cpu_count()} cores, every run on core {cpu}; {platform_line()}")
        print(f"# rounds: {rounds} (start-up: {startup_rounds}); figures are medians (min-max) of "
              + ("processor time (user + system)" if CPU_TIME else "the time from start to end"))
        if also:
            for label, path in (("multisum", exe), also):
                print(f"# {label}: {path} ({os.path.getsize(path) / 1e6:.1f} MB)")

        if "files" in only:
            print(f"\n## One {big_mib} MiB cached file, file mode")
            for name, ossl, core, dgst, rh, bb in ALGORITHMS:
                cmds = {"multisum": [exe, name, big], "read": [bound_read, big],
                        "digest": [bound_digest, name, str(size)]}
                if core:
                    cmds["coreutils"] = [core, big]
                if have["openssl"]:
                    cmds["openssl"] = ["openssl", "dgst", dgst, big]
                if have["rhash"]:
                    cmds["rhash"] = ["rhash", rh, big]
                if have["busybox"] and bb:
                    cmds["busybox"] = ["busybox", bb, big]
                if also:
                    cmds[also[0]] = [also[1], name, big]
                times, _ = interleaved(cmds, rounds)
                med = {k: statistics.median(v) for k, v in times.items()}
                bound = med["read"] + med["digest"]
                line = f"{name:11} multisum {fmt(times['multisum'])}  vs bound {med['multisum'] / bound:5.2f}"
                ok = med["multisum"] / bound <= 1.05
                if not ok:
                    failures.append(f"{name} vs bound")
                line += f" [{verdict(med['multisum'] / bound, 1.05)}]"
                for peer in ("coreutils", "openssl", "rhash", "busybox"):
                    if peer in med:
                        ratio = med["multisum"] / med[peer]
                        target = COREUTILS_TARGET.get(name) if peer == "coreutils" else (
                            1.0 if peer == "openssl" and (not args.package or not core) else None)
                        line += f"  {peer} {ratio:5.2f}"
                        if target:
                            line += f" [{verdict(ratio, target)} <= {target}]"
                            if ratio > target:
                                failures.append(f"{name} vs {peer}")
                print(line)
                if also:
                    print(f"{'':11} {also_line(also[0], times, med)}")

        if "startup" in only:
            empty = os.path.join(work, "empty")
            open(empty, "wb").close()
            for name in ("md5sum", "sha256sum"):
                print(f"\n## Start-up: {name} of an empty file")
                startup(name, exe, empty, startup_rounds, have, also, failures)

        if "small" in only:
            print(f"\n## {small_count} files of 1 KiB in one directory, sha256sum, into a pipe")
            small = os.path.join(work, "small")
            os.mkdir(small)
            for i in range(small_count):
                with open(os.path.join(small, f"f{i:06d}"), "wb") as f:
                    f.write(os.urandom(1024))
            names = sorted(os.listdir(small))
            cmds = {"multisum": [exe, "sha256sum", "*"], "coreutils": ["sha256sum"] + names}
            if have["openssl"]:
                cmds["openssl"] = ["openssl", "dgst", "-sha256"] + names
            if have["rhash"]:
                cmds["rhash"] = ["rhash", "--sha256"] + names
            if have["busybox"]:
                cmds["busybox"] = ["busybox", "sha256sum"] + names
            times, _ = interleaved(cmds, rounds, cwd=small)
            med = {k: statistics.median(v) for k, v in times.items()}
            ratio = med["multisum"] / med["coreutils"]
            if ratio > 0.75:
                failures.append("small files")
            line = f"multisum {fmt(times['multisum'])}  coreutils {ratio:5.2f} [{verdict(ratio, 0.75)} <= 0.75]"
            for peer in ("openssl", "rhash", "busybox"):
                if peer in med:
                    line += f"  {peer} {med['multisum'] / med[peer]:5.2f}"
            print(line)

        if "text" in only:
            print(f"\n## Text mode: {text_mib} MiB piped into sha256sum")
            copies = max(1, text_mib // big_mib)
            source = ["cat"] + [big] * copies
            cmds = {"multisum": [exe, "sha256sum"], "coreutils": ["sha256sum"]}
            times, _ = interleaved(cmds, rounds, source=source)
            med = {k: statistics.median(v) for k, v in times.items()}
            ratio = med["multisum"] / med["coreutils"]
            rss_mib = peak_rss_kib(cmds["multisum"], source, work) / 1024
            if ratio > 0.35:
                failures.append("text mode time")
            if rss_mib > 16:
                failures.append("text mode memory")
            print(f"multisum {fmt(times['multisum'])}  coreutils {ratio:5.2f} "
                  f"[{verdict(ratio, 0.35)} <= 0.35]  peak RSS {rss_mib:.1f} MiB "
                  f"[{verdict(rss_mib, 16)} <= 16]")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if quick:
        print("\n# quick mode: small inputs, targets not judged")
    else:
        print("\n# targets missed: " + (", ".join(failures) if failures else "none"))
    return 0


def startup(name, exe, empty, rounds, have, also, failures):
    """Times `multisum NAME EMPTY` beside coreutils' NAME (and busybox's)."""
    cmds = {"multisum": [exe, name, empty], "coreutils": [name, empty]}
    if have["busybox"]:
        cmds["busybox"] = ["busybox", name, empty]
    if also:
        cmds[also[0]] = [also[1], name, empty]
    times, _ = interleaved(cmds, rounds)
    med = {k: statistics.median(v) for k, v in times.items()}
    ratio = med["multisum"] / med["coreutils"]
    if ratio > 1.1:
        failures.append(f"{name} start-up")
    print(f"multisum {fmt(times['multisum'])}  coreutils {fmt(times['coreutils'])}  "
          f"ratio {ratio:5.2f} [{verdict(ratio, 1.1)} <= 1.1]"
          + (f"  busybox {med['multisum'] / med['busybox']:5.2f}" if "busybox" in med else ""))
    if also:
        print(also_line(also[0], times, med))


def also_line(label, times, med):
    """The second executable's figures: its time and its ratios to multisum
    and coreutils. No ratio to the bound, which was built with the first's
    libcrypto, and no verdict: the targets are multisum's own."""
    line = f"{label:8} {fmt(times[label])}  multisum {med[label] / med['multisum']:5.2f}"
    if "coreutils" in med:
        line += f"  coreutils {med[label] / med['coreutils']:5.2f}"
    return line


def peak_rss_kib(argv, source, work):
    """Peak resident memory of argv, measured by GNU time in a run of its own
    (a child's own figure from wait4 would include its parent's memory from
    before the exec)."""
    report = os.path.join(work, "rss")
    run_once(["/usr/bin/time", "-f", "%M", "-o", report] + argv, source=source)
    with open(report) as f:
        return int(f.read().split()[-1])


def platform_line():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


if __name__ == "__main__":
    sys.exit(main())
