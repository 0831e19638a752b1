#!/usr/bin/env python3
"""Times the scanner on a generated image and measures byte-exact recall:
a placed file counts when a find starts at its offset with its length."""
import bisect, json, os, shutil, subprocess, sys, tempfile, time

def scan(scanner, image, size, filt, out_path, folder=None):
    """Runs one scan (with a folder: a direct recovery into it) with its
    output into out_path; returns its time and the scanner's own peak
    resident size in MiB."""
    run = f"-1 -p {folder}//" if folder else "-v"
    lines = (f"{run} -o 0 -l {size} -b 512 -x {filt} -e disk -a /nonexistent//\n"
             f"-d {image}//\nq\n")
    with open(out_path, "wb") as out, tempfile.TemporaryFile() as inp:
        inp.write(lines.encode())
        inp.seek(0)
        t = time.monotonic()
        p = subprocess.Popen([scanner], stdin=inp, stdout=out)
        _, status, usage = os.wait4(p.pid, 0)
        dt = time.monotonic() - t
        p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit(f"scanner exit {p.returncode}")
    return dt, usage.ru_maxrss // 1024

def finds(out_path):
    found = {}
    with open(out_path, "rb") as out:
        for line in out.read().decode("latin-1").splitlines():
            f = line.split(",")
            if len(f) > 8 and f[0] == "Carvetell" and f[2] == "filefound":
                found.setdefault(int(f[1]), []).append((int(f[3]), f[5]))
    return found

def recall(manifest, found):
    per = {}
    for m in manifest:
        ok = any(length == m["length"] for length, _ in found.get(m["offset"], []))
        a = per.setdefault(m["ext"], [0, 0])
        a[0] += ok
        a[1] += 1
    return per

def past(manifest, fragments, found):
    """Finds starting in a fragment's span (up to the next intact file) that
    reach past that file's start."""
    starts = sorted(m["offset"] for m in manifest)
    at = sorted(found)
    n = 0
    for fr in fragments:
        i = bisect.bisect_right(starts, fr["offset"])
        if i == len(starts):
            continue
        nxt = starts[i]
        for k in range(bisect.bisect_left(at, fr["offset"]), bisect.bisect_left(at, nxt)):
            n += sum(at[k] + length > nxt for length, _ in found[at[k]])
    return n

def main():
    scanner, image = sys.argv[1], sys.argv[2]
    out = sys.argv[3] if len(sys.argv) > 3 else None
    result = {"image": image, "load": os.getloadavg()[0]}
    size = os.path.getsize(image)
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL)  # warm the cache
    t = time.monotonic()
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL)
    cat = time.monotonic() - t
    # The scans run before the manifest is read: a child's peak counts the
    # memory of this process at the fork, which must stay small.
    runs = []
    work = tempfile.mkdtemp(prefix="scan-", dir=os.path.dirname(image))
    try:
        for label, filt, direct in (("block-aligned", "11111", False),
                                    ("byte-granular", "111111", False),
                                    ("direct recovery", "11111", True)):
            path = os.path.join(work, label)
            folder = None
            if direct:
                folder = os.path.join(work, "recovered")
                os.mkdir(folder)
            dt, rss = scan(scanner, image, size, filt, path, folder)
            if folder:
                shutil.rmtree(folder)
            runs.append((label, dt, rss, path))
        manifest = json.load(open(image + ".json"))
        fragments = None
        if os.path.exists(image + ".fragments.json"):
            fragments = json.load(open(image + ".fragments.json"))
        mib = size / (1 << 20)
        print(f"image {mib:.0f} MiB, {len(manifest)} files; cat {cat:.3f} s ({mib / cat:.0f} MiB/s); "
              f"load average {result['load']:.1f}")
        result.update(mib=mib, files=len(manifest), cat=cat)
        for label, dt, rss, path in runs:
            found = finds(path)
            per = recall(manifest, found)
            exact = sum(a[0] for a in per.values())
            worst = min((a[0] / a[1] for a in per.values()), default=1.0)
            result[label] = {"time": dt, "rss": rss, "exact": exact, "worst_format": worst}
            print(f"{label}: {dt:.3f} s ({mib / dt:.0f} MiB/s, {dt / cat:.2f}x cat, peak {rss} MiB), "
                  f"{sum(len(v) for v in found.values())} finds, byte-exact {exact}/{len(manifest)} "
                  f"({100.0 * exact / max(1, len(manifest)):.1f}%)")
            misses = {e: a for e, a in sorted(per.items()) if a[0] < a[1]}
            if misses:
                print("  not exact: " + ", ".join(f"{e} {a[0]}/{a[1]}" for e, a in misses.items()))
            if fragments is not None:
                over = past(manifest, fragments, found)
                result[label]["past"] = over
                print(f"  finds in a fragment reaching past the next intact file: {over}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if out:
        with open(out, "w") as f:
            json.dump(result, f)

main()
