#!/usr/bin/env python3
"""Times the scanner on a generated image and measures byte-exact recall:
a placed file counts when a find starts at its offset with its length."""
import json, os, resource, subprocess, sys, time

def scan(scanner, image, size, filt):
    lines = (f"-v -o 0 -l {size} -b 512 -x {filt} -e disk -a /nonexistent//\n"
             f"-d {image}//\nq\n")
    t = time.monotonic()
    p = subprocess.run([scanner], input=lines.encode(), stdout=subprocess.PIPE, check=True)
    dt = time.monotonic() - t
    found = {}
    for line in p.stdout.decode("latin-1").splitlines():
        f = line.split(",")
        if len(f) > 8 and f[0] == "Carvetell" and f[2] == "filefound":
            found.setdefault(int(f[1]), []).append((int(f[3]), f[5]))
    return dt, found

def recall(manifest, found):
    per = {}
    for m in manifest:
        ok = any(length == m["length"] for length, _ in found.get(m["offset"], []))
        a = per.setdefault(m["ext"], [0, 0])
        a[0] += ok
        a[1] += 1
    return per

def main():
    scanner, image = sys.argv[1], sys.argv[2]
    out = sys.argv[3] if len(sys.argv) > 3 else None
    result = {"image": image, "load": os.getloadavg()[0]}
    size = os.path.getsize(image)
    manifest = json.load(open(image + ".json"))
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL)  # warm the cache
    t = time.monotonic()
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL)
    cat = time.monotonic() - t
    mib = size / (1 << 20)
    print(f"image {mib:.0f} MiB, {len(manifest)} files; cat {cat:.3f} s ({mib / cat:.0f} MiB/s); "
          f"load average {os.getloadavg()[0]:.1f}")
    result.update(mib=mib, files=len(manifest), cat=cat)
    for label, filt in (("block-aligned", "11111"), ("byte-granular", "111111")):
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        dt, found = scan(scanner, image, size, filt)
        per = recall(manifest, found)
        exact = sum(a[0] for a in per.values())
        # Peak of the children so far: the scans come after cat, whose peak is small.
        rss = max(before, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss) // 1024
        worst = min((a[0] / a[1] for a in per.values()), default=1.0)
        result[label] = {"time": dt, "rss": rss, "exact": exact, "worst_format": worst}
        print(f"{label}: {dt:.3f} s ({mib / dt:.0f} MiB/s, {dt / cat:.2f}x cat, peak {rss} MiB), "
              f"{sum(len(v) for v in found.values())} finds, byte-exact {exact}/{len(manifest)} "
              f"({100.0 * exact / max(1, len(manifest)):.1f}%)")
        misses = {e: a for e, a in sorted(per.items()) if a[0] < a[1]}
        if misses:
            print("  not exact: " + ", ".join(f"{e} {a[0]}/{a[1]}" for e, a in misses.items()))
    if out:
        with open(out, "w") as f:
            json.dump(result, f)

main()
